/*
 * Keeps one atomic nanosecond counter per stage in a process-wide meter; a Measure reads the
 * thread's CPU clock at construction and adds the difference once in stop(), which its destructor
 * calls again.
 */
#include "tovi/runtime/cpu_meter.h"

#include <time.h>

namespace tovi::runtime {

std::string_view nameOf(CpuStage stage) {
  switch (stage) {
    case CpuStage::grab: return "grab";
    case CpuStage::thumbnail: return "thumbnail";
    case CpuStage::keepDecision: return "keep decision";
    case CpuStage::encode: return "HEVC encode";
    case CpuStage::textRead: return "text read";
    case CpuStage::accessibilityRead: return "accessibility read";
    case CpuStage::store: return "store";
    case CpuStage::preview: return "preview compression";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

std::chrono::nanoseconds threadCpuTime() noexcept {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

std::chrono::nanoseconds threadCpuTime(int threadID) noexcept {
  // The kernel's CPU clock of one thread: what pthread_getcpuclockid() builds for a pthread.
  const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(threadID) << 3) | 6);
  timespec t{};
  // A failed read, as for a thread that has exited, yields zero.
  if (clock_gettime(clock, &t) != 0) return {};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

CpuMeter& CpuMeter::process() {
  static CpuMeter meter;
  return meter;
}

void CpuMeter::add(CpuStage stage, std::chrono::nanoseconds time) noexcept {
  // Relaxed order is enough, because each counter is only summed and read on its own and orders no
  // other data.
  nanoseconds_[static_cast<std::size_t>(stage)].fetch_add(time.count(), std::memory_order_relaxed);
}

std::chrono::nanoseconds CpuMeter::total(CpuStage stage) const noexcept {
  return std::chrono::nanoseconds(
      nanoseconds_[static_cast<std::size_t>(stage)].load(std::memory_order_relaxed));
}

void CpuMeter::Measure::stop() noexcept {
  // Clearing meter_ makes any later stop, such as the destructor's after an explicit one, add
  // nothing.
  if (!meter_) return;
  meter_->add(stage_, threadCpuTime() - start_);
  meter_ = nullptr;
}

}  // namespace tovi::runtime
