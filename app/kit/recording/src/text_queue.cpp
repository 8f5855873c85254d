#include "tovi/recording/text_queue.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "tovi/health/recording_health.h"
#include "tovi/log/log.h"
#include "tovi/runtime/deadline.h"
#include "tovi/runtime/pool.h"

namespace tovi::recording {
namespace {

const log::Category queueLog{"OCRQueue"};

ocr::BgraView viewOf(const pixels::PixelBuffer& b) {
  return ocr::BgraView{b.data(), b.width(), b.height(),
                       static_cast<std::ptrdiff_t>(b.bytesPerRow())};
}

std::int64_t bytesOf(const QueuedFrame& frame) {
  const auto& b = frame.frame.pixelBuffer;
  if (!b) return 0;
  return static_cast<std::int64_t>(b->bytesPerRow()) * b->height();
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

asio::awaitable<TextReading::Lines> readWith(std::shared_ptr<text::TextRecognizer> recognizer,
                                             text::TextFrame frame,
                                             std::optional<std::vector<QRectF>> regions) {
  auto op = recognizer->recognizeText(std::move(frame), std::move(regions));
  co_return co_await std::move(op);
}

}  // namespace

TextReading TextReading::over(std::shared_ptr<text::TextRecognizer> recognizer) {
  TextReading reading;
  reading.read = [recognizer](text::TextFrame frame, std::optional<std::vector<QRectF>> regions,
                              ReadPriority) {
    return readWith(recognizer, std::move(frame), std::move(regions));
  };
  reading.warmUp = [] { return text::TextRecognizer::warmUp(); };
  return reading;
}

std::chrono::seconds OCRQueue::stuckPause(std::int64_t n) {
  std::int64_t seconds = 300;
  for (std::int64_t i = 1; i < n && seconds < 3600; ++i) seconds *= 2;
  return std::chrono::seconds(std::min<std::int64_t>(seconds, 3600));
}

// ---- Task ends ----

void OCRQueue::TaskEnd::end() {
  std::vector<std::shared_ptr<runtime::OneShot<bool>>> waiters;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    waiters.swap(waiters_);
  }
  for (auto& w : waiters) w->resolve(true);
}

asio::awaitable<void> OCRQueue::TaskEnd::wait(std::shared_ptr<TaskEnd> self) {
  auto waiter = std::make_shared<runtime::OneShot<bool>>();
  {
    std::lock_guard lock(self->mutex_);
    if (self->ended_) co_return;
    self->waiters_.push_back(waiter);
  }
  self.reset();
  auto wait = runtime::OneShot<bool>::wait(std::move(waiter));
  co_await std::move(wait);
}

// ---- Construction and public operations ----

std::shared_ptr<OCRQueue> OCRQueue::make(TextReading reading, Options options) {
  return std::make_shared<OCRQueue>(std::move(reading), std::move(options));
}

OCRQueue::OCRQueue(TextReading reading, Options options)
    : reading_(std::move(reading)), options_(std::move(options)) {
  // A new queue reads again.
  health::RecordingHealth::shared().resolve(health::Problem::textRecognitionOff);
}

asio::awaitable<void> OCRQueue::warmUp() {
  auto op = [](std::shared_ptr<OCRQueue> q) -> asio::awaitable<void> {
    q->startWarmUp();
    co_return;
  }(shared_from_this());
  co_await onStrand(std::move(op));
}

asio::awaitable<void> OCRQueue::enqueue(QueuedFrame frame, Completion completion) {
  Job job;
  job.bytes = bytesOf(frame);
  job.frame = std::move(frame);
  job.completion = std::move(completion);
  auto op = [](std::shared_ptr<OCRQueue> q, Job j) -> asio::awaitable<void> {
    co_await q->doEnqueue(std::move(j));
  }(shared_from_this(), std::move(job));
  co_await onStrand(std::move(op));
}

asio::awaitable<void> OCRQueue::finishPending() {
  auto op = [](std::shared_ptr<OCRQueue> q) -> asio::awaitable<void> {
    co_await q->doFinishPending();
  }(shared_from_this());
  co_await onStrand(std::move(op));
}

asio::awaitable<void> OCRQueue::discardPending(CaptureRange range) {
  auto op = [](std::shared_ptr<OCRQueue> q, CaptureRange r) -> asio::awaitable<void> {
    const auto inside = [&](const Job& j) { return r.contains(j.frame.frame.capturedAt); };
    std::erase_if(q->backlog_, inside);
    if (q->pending_ && inside(*q->pending_)) q->pending_.reset();
    if (q->active_ && inside(*q->active_)) q->suppressedID_ = q->active_->frame.id;
    co_return;
  }(shared_from_this(), range);
  co_await onStrand(std::move(op));
}

asio::awaitable<TextQueueMetrics> OCRQueue::metrics() {
  auto op = [](std::shared_ptr<OCRQueue> q) -> asio::awaitable<TextQueueMetrics> {
    co_return TextQueueMetrics{q->jobs_, q->lines_, q->milliseconds_, q->warmUpMilliseconds_};
  }(shared_from_this());
  co_return co_await onStrand(std::move(op));
}

bool OCRQueue::isPaused() const { return pausedUntil_ && options_.clock->now() < *pausedUntil_; }

// ---- Admission ----

asio::awaitable<void> OCRQueue::doEnqueue(Job job) {
  if (isOff() || isPaused()) {
    auto done = job.completion(std::move(job.frame), {});
    co_await std::move(done);
    co_return;
  }
  if (isWarm_ && (active_ || !backlog_.empty())) {
    std::optional<Job> displaced = std::move(pending_);
    pending_ = std::move(job);
    if (!displaced) co_return;
    lastDrop_ = options_.clock->now();
    queueLog.debug("A waiting frame was stored without text; reading at utility priority");
    auto done = displaced->completion(std::move(displaced->frame), {});
    co_await std::move(done);
    co_return;
  }
  if (isWarm_) {
    start(std::move(job));
    co_return;
  }
  startWarmUp();
  co_await admitToBacklog(std::move(job));
}

asio::awaitable<void> OCRQueue::admitToBacklog(Job job) {
  if (job.bytes > backlogLimit) {
    logBacklogDrop();
    auto done = job.completion(std::move(job.frame), {});
    co_await std::move(done);
    co_return;
  }
  std::int64_t total = 0;
  for (const Job& j : backlog_) total += j.bytes;
  std::vector<Job> aside;
  while (!backlog_.empty() && total + job.bytes > backlogLimit) {
    total -= backlog_.front().bytes;
    aside.push_back(std::move(backlog_.front()));
    backlog_.pop_front();
  }
  backlog_.push_back(std::move(job));
  if (aside.empty()) co_return;
  logBacklogDrop();
  for (Job& j : aside) {
    auto done = j.completion(std::move(j.frame), {});
    co_await std::move(done);
  }
}

void OCRQueue::logBacklogDrop() {
  if (loggedBacklogDrop_) return;
  loggedBacklogDrop_ = true;
  queueLog.debug("OCR backlog reached its byte limit; storing a frame without text");
}

// ---- Warm-up ----

void OCRQueue::startWarmUp() {
  if (isWarm_ || warmUpTask_) return;
  warmUpTask_ = std::make_shared<TaskEnd>();
  asio::co_spawn(strand(), warmUpTask(weak_from_this(), reading_.warmUp, warmUpTask_),
                 asio::detached);
}

asio::awaitable<void> OCRQueue::warmUpTask(std::weak_ptr<OCRQueue> weak,
                                           std::function<asio::awaitable<double>()> warm,
                                           std::shared_ptr<TaskEnd> end) {
  double milliseconds = 0;
  if (warm) {
    try {
      auto op = warm();
      warm = nullptr;  // nothing of the recognizer is held while waiting
      milliseconds = co_await std::move(op);
    } catch (const std::exception& e) {
      queueLog.error(std::string("Text recognition warm-up failed: ") + e.what());
    }
  }
  if (auto self = weak.lock()) {
    co_await asio::post(self->strand(), asio::use_awaitable);
    self->finishWarmUp(milliseconds);
  }
  end->end();
}

void OCRQueue::finishWarmUp(double milliseconds) {
  isWarm_ = true;
  warmUpMilliseconds_ = milliseconds;
  warmUpTask_.reset();
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.0f", milliseconds);
  queueLog.notice(std::string("Text recognition is warm after ") + duration + " ms; draining " +
                  std::to_string(backlog_.size()) + " queued frames");
  advance();
}

// ---- Reading ----

void OCRQueue::advance() {
  if (!isWarm_ || active_) return;
  if (!backlog_.empty()) {
    Job job = std::move(backlog_.front());
    backlog_.pop_front();
    start(std::move(job));
    return;
  }
  if (pending_) {
    Job job = std::move(*pending_);
    pending_.reset();
    start(std::move(job));
  }
}

void OCRQueue::start(Job job) {
  const std::uint64_t id = job.frame.id;
  capture::CapturedFrame frame = job.frame.frame;
  active_ = std::move(job);
  task_ = std::make_shared<TaskEnd>();
  if (isOff() || isPaused()) {
    asio::co_spawn(strand(), completeWithoutRead(shared_from_this(), id, task_), asio::detached);
    return;
  }
  std::optional<text::TileSignature> signature;
  if (frame.pixelBuffer) signature = text::TileSignature::make(viewOf(*frame.pixelBuffer));
  std::optional<text::ReadPlan> plan;
  if (signature && baseline_) {
    if (const auto changed = signature->changedTiles(baseline_->signature)) {
      plan = text::ReadPlan::make(*changed, *signature, baseline_->lines);
    }
  }
  const auto now = options_.clock->now();
  const ReadPriority priority = lastDrop_ && now - *lastDrop_ < utilityWindow
                                    ? ReadPriority::utility
                                    : ReadPriority::background;
  asio::co_spawn(strand(),
                 readTask(weak_from_this(), id, std::move(frame), std::move(signature),
                          std::move(plan), priority, task_),
                 asio::detached);
}

asio::awaitable<void> OCRQueue::completeWithoutRead(std::shared_ptr<OCRQueue> self,
                                                    std::uint64_t id,
                                                    std::shared_ptr<TaskEnd> end) {
  auto op = self->complete(id, {}, std::nullopt, 0);
  co_await std::move(op);
  end->end();
}

asio::awaitable<void> OCRQueue::readTask(std::weak_ptr<OCRQueue> weak, std::uint64_t id,
                                         capture::CapturedFrame frame,
                                         std::optional<text::TileSignature> signature,
                                         std::optional<text::ReadPlan> plan, ReadPriority priority,
                                         std::shared_ptr<TaskEnd> end) {
  auto self = weak.lock();
  if (!self) {
    end->end();
    co_return;
  }
  runtime::Clock& clock = *self->options_.clock;
  const auto started = clock.now();
  std::optional<std::vector<QRectF>> regions;
  if (plan) regions = plan->readRects();

  std::optional<Lines> lines;
  std::exception_ptr failure;
  if (plan && plan->regions.empty()) {
    lines.emplace();  // nothing changed: nothing to read
  } else if (!frame.pixelBuffer || !self->reading_.read) {
    failure = std::make_exception_ptr(std::runtime_error("the frame carries no picture"));
  } else {
    const auto buffer = frame.pixelBuffer;
    text::TextFrame textFrame{viewOf(*buffer), buffer};
    auto read = [r = self->reading_.read, textFrame, regions, priority] {
      return r(textFrame, regions, priority);
    };
    try {
      runtime::Deadline deadline(clock);
      auto op = deadline.run(readLimit, std::move(read));
      std::optional<Lines> outcome = co_await std::move(op);
      if (outcome) lines = std::move(*outcome);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  const double elapsed = std::chrono::duration<double, std::milli>(clock.now() - started).count();
  co_await asio::post(self->strand(), asio::use_awaitable);

  if (failure) {
    self->noteRecognitionFinished(true);
    queueLog.error("Text recognition failed: " + describe(failure));
    auto op = self->complete(id, {}, std::nullopt, elapsed);
    co_await std::move(op);
  } else if (lines) {
    self->noteRecognitionFinished(false);
    auto op = self->complete(id, std::move(*lines), Reading{std::move(signature), std::move(plan)},
                             elapsed);
    co_await std::move(op);
  } else {
    self->stuckRead();
    auto op = self->complete(id, {}, std::nullopt, 0);
    co_await std::move(op);
  }
  end->end();
}

void OCRQueue::stuckRead() {
  baseline_.reset();
  consecutiveFailures_ = 0;
  ++stuckReads_;
  const std::string limit = std::to_string(readLimit.count());
  if (isOff()) {
    queueLog.error("Text recognition did not finish in " + limit + " s, " +
                   std::to_string(stuckReads_) +
                   " times; no more text is read until Tovi restarts");
    health::RecordingHealth::shared().report(
        health::Problem::textRecognitionOff,
        "text recognition did not finish in " + limit + " s, " + std::to_string(stuckReads_) +
            " times: frames are stored without their recognized text");
    return;
  }
  const auto pause = stuckPause(stuckReads_);
  pausedUntil_ = runtime::Clock::after(options_.clock->now(), pause);
  queueLog.error("Text recognition did not finish in " + limit + " s; pausing it for " +
                 std::to_string(pause.count()) + " s");
}

void OCRQueue::noteRecognitionFinished(bool failed) {
  if (!failed) {
    consecutiveFailures_ = 0;
    pausedUntil_.reset();
    loggedPause_ = false;
    return;
  }
  if (++consecutiveFailures_ < failuresBeforePause) return;
  consecutiveFailures_ = 0;
  pausedUntil_ = runtime::Clock::after(options_.clock->now(), failurePause);
  if (loggedPause_) return;
  loggedPause_ = true;
  queueLog.notice("Pausing text recognition for " + std::to_string(failurePause.count()) +
                  " s after repeated failures");
}

asio::awaitable<void> OCRQueue::complete(std::uint64_t id, Lines lines,
                                         std::optional<Reading> reading,
                                         double elapsedMilliseconds) {
  if (!active_ || active_->frame.id != id) co_return;
  Lines text = frameText(std::move(lines), reading);
  const std::string how = reading && reading->plan
                              ? std::to_string(reading->plan->regions.size()) + " regions"
                              : std::string("whole frame");
  queueLog.debug("Read " + how + " in " +
                 std::to_string(static_cast<std::int64_t>(elapsedMilliseconds)) + " ms, " +
                 std::to_string(text.size()) + " lines");
  ++jobs_;
  milliseconds_ += elapsedMilliseconds;
  const bool suppressed = suppressedID_ == id;
  if (!suppressed) {
    lines_ += static_cast<std::int64_t>(text.size());
    if (options_.observer) {
      text::OCRMeasurement m;
      m.capturedAt =
          QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             active_->frame.frame.capturedAt.time_since_epoch())
                                             .count(),
                                         Qt::UTC);
      m.lineCount = static_cast<std::int64_t>(text.size());
      m.milliseconds = elapsedMilliseconds;
      options_.observer(m);
    }
    // A copy: the job stays active (and the next read waits) until the frame is stored.
    Job job = *active_;
    auto done = job.completion(std::move(job.frame), std::move(text));
    co_await std::move(done);
  }
  active_.reset();
  task_.reset();
  suppressedID_.reset();
  advance();
}

OCRQueue::Lines OCRQueue::frameText(Lines lines, const std::optional<Reading>& reading) {
  if (!reading) {
    baseline_.reset();
    return lines;
  }
  Lines text;
  if (reading->plan && baseline_) {
    text = reading->plan->merge(baseline_->lines, lines);
  } else {
    text = std::move(lines);
  }
  if (reading->signature) {
    baseline_ = Baseline{*reading->signature, text};
  } else {
    baseline_.reset();
  }
  return text;
}

// ---- Drain ----

asio::awaitable<void> OCRQueue::doFinishPending() {
  for (;;) {
    std::shared_ptr<TaskEnd> awaited = warmUpTask_ ? warmUpTask_ : task_;
    if (awaited) {
      auto wait = TaskEnd::wait(std::move(awaited));
      co_await std::move(wait);
      co_await asio::post(strand(), asio::use_awaitable);
      // A task that ended without clearing its handle (its frame was no longer active).
      if (task_ && !active_) task_.reset();
      continue;
    }
    if (!active_ && !pending_ && backlog_.empty()) co_return;
    co_await asio::post(strand(), asio::use_awaitable);
  }
}

}  // namespace tovi::recording
