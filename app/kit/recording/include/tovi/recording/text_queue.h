#pragma once
// The recorder's text recognition queue: one read at a time, only the tiles whose text no earlier
// read established (what changed since the previous read, less what was read before on the same
// pixels), every read bounded in time, and a recognizer that is cold, failing or stuck
// costing the recording a bounded amount of memory and no frame.
#include <QtCore/QRectF>
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tovi/recording/recording_memory.h"
#include "tovi/runtime/actor.h"
#include "tovi/runtime/clock.h"
#include "tovi/runtime/one_shot.h"
#include "tovi/text/read_plan.h"
#include "tovi/text/recognized_line.h"
#include "tovi/text/text_recognizer.h"
#include "tovi/text/tile_signature.h"
#include "tovi/text/tile_text_cache.h"

namespace tovi::recording {

// Reads that start within 30 s of a displaced frame run at utility priority, others at
// background priority.
enum class ReadPriority { background, utility };

// How the queue reads text: a read of a frame (the whole frame when `regions` is absent), and the
// process's one warm-up, which yields its duration in milliseconds.
struct TextReading {
  using Lines = std::vector<text::RecognizedLine>;
  std::function<asio::awaitable<Lines>(text::TextFrame, std::optional<std::vector<QRectF>>,
                                       ReadPriority)>
      read;
  std::function<asio::awaitable<double>()> warmUp;

  // Reads with `recognizer` (both priorities run on the recognizer's low-priority threads) and
  // warms up through the process's shared warm-up.
  static TextReading over(std::shared_ptr<text::TextRecognizer> recognizer);
};

struct TextQueueMetrics {
  std::int64_t jobs = 0;
  std::int64_t lines = 0;
  double milliseconds = 0;
  std::optional<double> warmUpMilliseconds;
  std::int64_t peakBytes = 0;  // the most pixel bytes the queue held at once
  std::int64_t wholeReads = 0;
  std::int64_t partialReads = 0;  // the rest of the jobs read nothing new
  double readArea = 0;            // frames' worth of pixels handed to the recognizer
  friend bool operator==(const TextQueueMetrics&, const TextQueueMetrics&) = default;
};

class OCRQueue final : public runtime::Actor, public std::enable_shared_from_this<OCRQueue> {
 public:
  using Lines = std::vector<text::RecognizedLine>;
  // Stores the frame with its lines; called at most once per frame, never for a frame erased
  // while queued. It must not fail.
  using Completion = std::function<asio::awaitable<void>(QueuedFrame, Lines)>;

  static constexpr std::int64_t backlogLimit = 96'000'000;  // bytes of pixels before warm-up
  static constexpr std::chrono::seconds readLimit{60};
  static constexpr std::chrono::seconds failurePause{60};
  static constexpr std::int64_t failuresBeforePause = 3;
  static constexpr std::int64_t stuckReadsBeforeOff = 5;  // the next stuck read switches it off
  static constexpr std::chrono::seconds utilityWindow{30};
  // The pause after the n-th stuck read: 300 s doubling, at most 3600 s.
  static std::chrono::seconds stuckPause(std::int64_t n);

  struct Options {
    runtime::Clock* clock = &runtime::processClock();
    text::OCRMeasurementObserver observer;
  };

  static std::shared_ptr<OCRQueue> make(TextReading reading, Options options);
  OCRQueue(TextReading reading, Options options);

  // Starts the warm-up unless the queue is warm or warming.
  asio::awaitable<void> warmUp();
  // Admits one frame; returns once it started, waits or was given up, after every completion it
  // called on the way (a frame given up, displaced or pushed out of the backlog) has returned.
  asio::awaitable<void> enqueue(QueuedFrame frame, Completion completion);
  // Returns once no warm-up and no read is in flight and nothing waits.
  asio::awaitable<void> finishPending();
  // Forgets the waiting frames captured in the range without completing them, and throws away
  // the result of a running read of such a frame.
  asio::awaitable<void> discardPending(CaptureRange range);
  asio::awaitable<TextQueueMetrics> metrics();

 private:
  struct Job {
    QueuedFrame frame;
    std::int64_t bytes = 0;
    Completion completion;
  };
  // How a job's lines were read; absent when nothing was read.
  struct Reading {
    std::optional<text::TileSignature> signature;
    std::optional<text::ReadPlan> plan;  // none: the whole frame
    Lines known;                         // the lines already known on the frame
  };
  // The end of a task, awaited by any number of callers.
  class TaskEnd {
   public:
    void end();
    static asio::awaitable<void> wait(std::shared_ptr<TaskEnd> self);

   private:
    std::mutex mutex_;
    bool ended_ = false;
    std::vector<std::shared_ptr<runtime::OneShot<bool>>> waiters_;
  };

  asio::awaitable<void> doEnqueue(Job job);
  asio::awaitable<void> admitToBacklog(Job job);
  asio::awaitable<void> doFinishPending();
  void doDiscardPending(CaptureRange range);
  void startWarmUp();
  void finishWarmUp(double milliseconds);
  void logBacklogDrop();
  void advance();
  void start(Job job);
  void stuckRead();
  void noteRecognitionFinished(bool failed);
  asio::awaitable<void> complete(std::uint64_t id, Lines lines, std::optional<Reading> reading,
                                 double elapsedMilliseconds);
  Lines frameText(Lines lines, const std::optional<Reading>& reading);
  void forgetText();
  bool isOff() const { return stuckReads_ > stuckReadsBeforeOff; }
  void notePeak();
  bool isPaused() const;

  static asio::awaitable<void> warmUpTask(std::weak_ptr<OCRQueue> weak,
                                          std::function<asio::awaitable<double>()> warm,
                                          std::shared_ptr<TaskEnd> end);
  static asio::awaitable<void> completeWithoutRead(std::shared_ptr<OCRQueue> self, std::uint64_t id,
                                                   std::shared_ptr<TaskEnd> end);
  static asio::awaitable<void> readTask(std::weak_ptr<OCRQueue> weak, std::uint64_t id,
                                        capture::CapturedFrame frame, Reading reading,
                                        ReadPriority priority, std::shared_ptr<TaskEnd> end);

  TextReading reading_;
  Options options_;
  std::optional<Job> active_;
  std::optional<Job> pending_;
  std::deque<Job> backlog_;
  std::shared_ptr<TaskEnd> task_;
  std::shared_ptr<TaskEnd> warmUpTask_;
  bool isWarm_ = false;
  std::optional<double> warmUpMilliseconds_;
  bool loggedBacklogDrop_ = false;
  bool loggedPause_ = false;
  std::int64_t consecutiveFailures_ = 0;
  std::int64_t stuckReads_ = 0;
  std::optional<runtime::Clock::time_point> pausedUntil_;
  std::optional<std::uint64_t> suppressedID_;
  std::int64_t jobs_ = 0;
  std::int64_t lines_ = 0;
  double milliseconds_ = 0;
  // What earlier reads found, tile by tile, and the text of the latest read frame.
  text::TileTextCache tileText_;
  Lines previousText_;
  std::optional<runtime::Clock::time_point> lastDrop_;
  std::int64_t peakBytes_ = 0;
  std::int64_t wholeReads_ = 0;
  std::int64_t partialReads_ = 0;
  double readArea_ = 0;
};

}  // namespace tovi::recording
