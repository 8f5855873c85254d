#pragma once
// Processor time spent in the stages of recording, summed over every thread that ran them. A
// measure reads the calling thread's own CPU clock when it starts and when it ends, so time the
// thread spent waiting, and work other threads did meanwhile, are not counted.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovi::runtime {

enum class CpuStage {
  grab,               // taking the picture from the screen
  thumbnail,          // the luma thumbnail of the keep decision
  keepDecision,       // the store's keep question
  encode,             // the HEVC encoder, colour conversion included
  textRead,           // text recognition: signatures, plans, picture preparation, the engine
  accessibilityRead,  // the focused window's accessibility text
  store,              // the frame's row, text and spans in the store
  preview,            // the recent previews of stored frames
};
inline constexpr std::size_t kCpuStageCount = 8;

std::string_view nameOf(CpuStage stage);

// The calling thread's CPU time so far.
std::chrono::nanoseconds threadCpuTime() noexcept;
// The CPU time so far of another thread of this process (by its kernel id); 0 when it is gone.
std::chrono::nanoseconds threadCpuTime(int threadID) noexcept;

class CpuMeter {
 public:
  // The meter of the process, which the recording's stages report to.
  static CpuMeter& process();

  void add(CpuStage stage, std::chrono::nanoseconds time) noexcept;
  std::chrono::nanoseconds total(CpuStage stage) const noexcept;

  // Counts the calling thread's CPU time from here to its end (or to stop()) to `stage`.
  class Measure {
   public:
    explicit Measure(CpuStage stage, CpuMeter& meter = process()) noexcept
        : meter_(&meter), stage_(stage), start_(threadCpuTime()) {}
    ~Measure() { stop(); }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    void stop() noexcept;

   private:
    CpuMeter* meter_;
    CpuStage stage_;
    std::chrono::nanoseconds start_;
  };

 private:
  std::array<std::atomic<std::int64_t>, kCpuStageCount> nanoseconds_{};
};

}  // namespace tovi::runtime
