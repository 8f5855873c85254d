// The text queue: its backlog before warm-up, the waiting slot, the read priorities, re-reading
// only changed tiles, failure and stuck-read pauses, erase and drain.
#include "tovi/recording/text_queue.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include "recording_test_util.h"
#include "tovi/log/log.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/runtime/pool.h"

namespace tovi::recording::test {
namespace {

using namespace std::chrono_literals;
using Lines = OCRQueue::Lines;

// A read the test answers by hand: with lines, or with a failure.
struct Answer {
  Lines lines;
  // A failing answer makes the read throw "no text model", which the queue logs as a failed read.
  bool fails = false;
};

// Each read records a Call holding its own OneShot and suspends until the test resolves it. The
// mutex is needed because reads run on pool threads while the test thread inspects the calls.
struct FakeRecognizer {
  struct Call {
    std::optional<std::vector<QRectF>> regions;
    ReadPriority priority;
    std::shared_ptr<runtime::OneShot<Answer>> answer;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  // The test resolves this with the warm-up time in milliseconds, and the queue logs that number.
  std::shared_ptr<runtime::OneShot<double>> warm = std::make_shared<runtime::OneShot<double>>();

  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
  Call call(std::size_t i) {
    std::lock_guard lock(mutex);
    return calls.at(i);
  }
  // Waits up to 20 s for the i-th read to be started by the queue, so an answer may be given
  // before the queue has reached that read.
  void answer(std::size_t i, Answer a) {
    ASSERT_TRUE(eventually([&] { return count() > i; }));
    call(i).answer->resolve(std::move(a));
  }

  // Takes the recognizer as a shared_ptr, so the coroutine frame keeps it alive while the read is
  // suspended.
  static asio::awaitable<Lines> read(std::shared_ptr<FakeRecognizer> self,
                                     std::optional<std::vector<QRectF>> regions,
                                     ReadPriority priority) {
    auto shot = std::make_shared<runtime::OneShot<Answer>>();
    {
      std::lock_guard lock(self->mutex);
      self->calls.push_back({std::move(regions), priority, shot});
    }
    auto wait = runtime::OneShot<Answer>::wait(std::move(shot));
    Answer a = co_await std::move(wait);
    if (a.fails) throw std::runtime_error("no text model");
    co_return a.lines;
  }
  static asio::awaitable<double> warmUp(std::shared_ptr<runtime::OneShot<double>> warm) {
    auto wait = runtime::OneShot<double>::wait(std::move(warm));
    co_return co_await std::move(wait);
  }
};

struct Stored {
  std::uint64_t id;
  Lines lines;
};

// Completions run on pool threads, so stored frames are collected under a shared mutex. The
// completion lambda shares ownership of both.
struct Fixture {
  runtime::ManualClock clock;
  std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
  std::shared_ptr<OCRQueue> queue;
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<Stored>> stored = std::make_shared<std::vector<Stored>>();

  // A given reading replaces the fake recognizer; the fake is still built but then goes unused.
  explicit Fixture(std::optional<TextReading> reading = std::nullopt) {
    TextReading fake;
    fake.read = [r = recognizer](text::TextFrame, std::optional<std::vector<QRectF>> regions,
                                 ReadPriority priority) {
      return FakeRecognizer::read(r, std::move(regions), priority);
    };
    fake.warmUp = [w = recognizer->warm] { return FakeRecognizer::warmUp(w); };
    queue = OCRQueue::make(reading.value_or(fake), {&clock, {}});
  }
  // Resolves the warm-up with 12 ms, then waits until the backlog admitted before it has drained.
  void warm() {
    recognizer->warm->resolve(12);
    run(queue->warmUp());
    run(queue->finishPending());
  }
  // Every frame that gets stored passes through here, with text or without it.
  OCRQueue::Completion completion() {
    return [m = mutex, s = stored](QueuedFrame f, Lines lines) -> asio::awaitable<void> {
      std::lock_guard lock(*m);
      s->push_back({f.id, std::move(lines)});
      co_return;
    };
  }
  void enqueue(QueuedFrame frame) { run(queue->enqueue(std::move(frame), completion())); }
  std::vector<std::uint64_t> storedIDs() {
    std::lock_guard lock(*mutex);
    std::vector<std::uint64_t> ids;
    for (const auto& s : *stored) ids.push_back(s.id);
    return ids;
  }
  Lines linesOf(std::uint64_t id) {
    std::lock_guard lock(*mutex);
    for (const auto& s : *stored)
      if (s.id == id) return s.lines;
    return {};
  }
  TextQueueMetrics metrics() { return run(queue->metrics()); }
};

// Fills bytesPerRow × height bytes with one shade. Different shades give different content, so the
// queue treats those frames as changed screens.
pixels::PixelBufferRef picture(int width, int height, std::uint8_t shade = 0) {
  auto b = std::make_shared<pixels::PixelBuffer>(width, height);
  std::fill_n(b->data(), b->bytesPerRow() * std::size_t(height), shade);
  return b;
}

// All capture times share a base of 1,700,000,000,000 ms plus `ms`, the same base the erase test's
// `at` uses for its ranges.
QueuedFrame frameOf(std::uint64_t id, pixels::PixelBufferRef pixels, qint64 ms = 0) {
  QueuedFrame f;
  f.id = id;
  f.frame.pixelBuffer = std::move(pixels);
  f.frame.capturedAt = capture::WallTime(std::chrono::milliseconds(1'700'000'000'000 + ms));
  return f;
}

text::RecognizedLine line(const char* s, QRectF box) {
  return {QString::fromUtf8(s), box, text::TextSource::ocr, true};
}

TEST(TextQueue, BeforeWarmUpTheBacklogIsBoundedInBytes) {
  // 16,000-byte rows: 6000 rows are exactly the limit, 2500 rows 40,000,000 bytes.
  {
    // The limit is 6000 × 16,000 = 96,000,000 bytes. The 6001-row picture is 96,016,000 bytes,
    // over the limit on its own.
    const auto limit = picture(4000, 6000);
    const auto above = picture(4000, 6001);
    Fixture f;
    log::Capture log("OCRQueue");
    f.enqueue(frameOf(2, limit));
    EXPECT_TRUE(f.storedIDs().empty());  // it entered
    f.enqueue(frameOf(3, above));
    EXPECT_EQ(f.storedIDs(), (std::vector<std::uint64_t>{3}));  // given up at once
    EXPECT_EQ(log.count("OCR backlog reached its byte limit; storing a frame without text"), 1);
    // The warm-up and the answer to frame 2's read let finishPending end with nothing left
    // running.
    f.recognizer->warm->resolve(1);
    f.recognizer->answer(0, {});
    run(f.queue->finishPending());
  }
  Fixture f;
  // Each frame is 40,000,000 bytes. Two fit (80,000,000), but the third would make 120,000,000, so
  // the oldest, frame 2, is pushed out.
  f.enqueue(frameOf(2, picture(4000, 2500, 1)));
  f.enqueue(frameOf(3, picture(4000, 2500, 2)));
  f.enqueue(frameOf(4, picture(4000, 2500, 3)));
  EXPECT_EQ(f.storedIDs(), (std::vector<std::uint64_t>{2}));  // pushed out, without text
  EXPECT_TRUE(f.linesOf(2).empty());
  // The warm-up drains the backlog oldest first.
  log::Capture log("OCRQueue");
  f.recognizer->warm->resolve(12);
  // Calls 0 and 1 belong to frames 3 and 4, in that order, because the backlog drains oldest
  // first.
  f.recognizer->answer(0, {{line("three", QRectF(0, 0, 1, 0.1))}});
  f.recognizer->answer(1, {{line("four", QRectF(0, 0, 1, 0.1))}});
  run(f.queue->finishPending());
  EXPECT_EQ(f.storedIDs(), (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(f.linesOf(4).at(0).text, QStringLiteral("four"));
  EXPECT_TRUE(log.contains("Text recognition is warm after 12 ms; draining 2 queued frames"));
  EXPECT_EQ(f.metrics().warmUpMilliseconds, 12.0);
}

// Frame 2 starts a read at once, frame 3 waits in the single slot, and frame 4 displaces it. The
// read for frame 4 starts only after frame 2's read is answered, so its priority depends on how
// long after the displacement that happens: 29 s gives the raised utility priority, 31 s falls
// back to background.
TEST(TextQueue, ANewerFrameDisplacesTheWaitingOneAndRaisesThePriorityFor30Seconds) {
  struct Case {
    std::chrono::seconds later;
    ReadPriority priority;
  } cases[] = {{29s, ReadPriority::utility}, {31s, ReadPriority::background}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later.count());
    Fixture f;
    f.warm();
    f.enqueue(frameOf(2, picture(64, 32, 1)));
    f.enqueue(frameOf(3, picture(64, 32, 2)));
    EXPECT_TRUE(f.storedIDs().empty());
    f.enqueue(frameOf(4, picture(64, 32, 3)));
    EXPECT_EQ(f.storedIDs(), (std::vector<std::uint64_t>{3}));  // before the admission returned
    f.clock.advance(c.later);
    f.recognizer->answer(0, {});
    f.recognizer->answer(1, {});
    run(f.queue->finishPending());
    EXPECT_EQ(f.storedIDs(), (std::vector<std::uint64_t>{3, 2, 4}));
    EXPECT_EQ(f.recognizer->call(0).priority, ReadPriority::background);
    EXPECT_EQ(f.recognizer->call(1).priority, c.priority);
    // jobs counts finished reads: frames 2 and 4, but not displaced frame 3.
    EXPECT_EQ(f.metrics().jobs, 2);  // the displaced frame went through no completion step
  }
}

// A picture of the same size is compared with the last one by tiles. Only changed tiles are sent
// as regions, and lines outside them are carried over.
TEST(TextQueue, ReadsOnlyTheTilesThatChanged) {
  Fixture f;
  f.warm();
  log::Capture log("OCRQueue");
  const auto first = picture(256, 128, 10);
  f.enqueue(frameOf(2, first));
  const Lines whole = {line("top", QRectF(0, 0, 0.5, 0.1)),
                       line("bottom", QRectF(0, 0.8, 0.5, 0.1))};
  f.recognizer->answer(0, {whole});
  run(f.queue->finishPending());
  EXPECT_FALSE(f.recognizer->call(0).regions);  // the first read covers the whole frame

  // Identical pixels mean no read at all; the previous lines are reused as they are.
  f.enqueue(frameOf(3, first));  // the same picture: nothing is read
  run(f.queue->finishPending());
  EXPECT_EQ(f.recognizer->count(), 1u);
  EXPECT_EQ(f.linesOf(3), whole);
  EXPECT_TRUE(log.contains("Read 0 regions in 0 ms, 2 lines"));

  // The bottom rows change: only they are read, the top line is kept.
  auto changed = picture(256, 128, 10);
  // Overwrites rows 112 to 127, the last eighth of the 128-row picture, so only tiles at the
  // bottom differ.
  std::fill_n(changed->row(112), changed->bytesPerRow() * 16, std::uint8_t(200));
  f.enqueue(frameOf(4, changed));
  f.recognizer->answer(1, {{line("new", QRectF(0, 0.9, 0.5, 0.05))}});
  run(f.queue->finishPending());
  ASSERT_TRUE(f.recognizer->call(1).regions);
  EXPECT_EQ(f.recognizer->call(1).regions->size(), 1u);
  const Lines merged = f.linesOf(4);
  // Two lines remain: the kept "top" and the freshly read "new" in place of the old bottom line.
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].text, QStringLiteral("top"));
  EXPECT_EQ(merged[1].text, QStringLiteral("new"));

  // With a different size there is nothing to compare tiles against, so the whole frame is read.
  f.enqueue(frameOf(5, picture(128, 128, 10)));  // another size: read whole
  f.recognizer->answer(2, {});
  run(f.queue->finishPending());
  EXPECT_FALSE(f.recognizer->call(2).regions);
}

// Content read earlier is remembered beyond the most recent frame, so returning to the editor
// reuses its lines without a read.
TEST(TextQueue, AScreenShownAgainIsNotReadAgain) {
  Fixture f;
  f.warm();
  const auto editor = picture(256, 128, 10);
  const auto terminal = picture(256, 128, 90);
  const Lines editorText = {line("editor", QRectF(0, 0, 0.5, 0.1))};
  f.enqueue(frameOf(2, editor));
  f.recognizer->answer(0, {editorText});
  run(f.queue->finishPending());
  f.enqueue(frameOf(3, terminal));
  f.recognizer->answer(1, {{line("terminal", QRectF(0, 0.5, 0.5, 0.1))}});
  run(f.queue->finishPending());
  EXPECT_FALSE(f.recognizer->call(1).regions);  // nothing of it was known: read whole
  f.enqueue(frameOf(4, editor));                // switched back
  run(f.queue->finishPending());
  EXPECT_EQ(f.recognizer->count(), 2u);
  EXPECT_EQ(f.linesOf(4), editorText);
}

TEST(TextQueue, ThreeFailuresInARowPauseReadingForAMinute) {
  Fixture f;
  f.warm();
  log::Capture log("OCRQueue");
  std::uint64_t id = 1;
  std::size_t call = 0;
  // Each read's outcome; every admission before the last pause starts a read.
  const auto readAll = [&](std::initializer_list<bool> failures) {
    for (const bool fails : failures) {
      f.enqueue(frameOf(++id, picture(64, 32, std::uint8_t(call))));
      f.recognizer->answer(call++, {{}, fails});
      run(f.queue->finishPending());
    }
  };
  // True only when the frame was stored at once: no new job finished and no new read started.
  const auto givenUpAtOnce = [&] {
    const auto jobs = f.metrics().jobs;
    f.enqueue(frameOf(++id, picture(64, 32, 0)));
    return f.storedIDs().back() == id && f.metrics().jobs == jobs && f.recognizer->count() == call;
  };
  // A success resets the run of failures, so four failures here cause no pause. The fifth failure
  // comes next, and with it 5 failure messages are logged.
  readAll({true, true, false, true, true});  // two, a success, then two: no pause
  readAll({true});                           // the third in a row
  EXPECT_TRUE(givenUpAtOnce());
  EXPECT_EQ(log.count("Pausing text recognition for 60 s after repeated failures"), 1);
  EXPECT_EQ(log.count("Text recognition failed: no text model"), 5);
  f.clock.advance(60s);
  // After the 60 s pause, three new failures in a row pause reading again, but the pause message
  // is logged only the first time.
  readAll({true, true, true});  // a second pause, without a second message
  EXPECT_TRUE(givenUpAtOnce());
  EXPECT_EQ(log.count("Pausing text recognition for 60 s after repeated failures"), 1);
}

TEST(TextQueue, StuckReadsPauseReadingLongerEachTimeAndTheSixthSwitchesItOff) {
  ::setenv("TOVI_TEST_STUCK_TEXT_RECOGNITION", "1", 1);
  auto reading = TextReading::over(std::make_shared<text::TextRecognizer>());
  ::unsetenv("TOVI_TEST_STUCK_TEXT_RECOGNITION");
  // The warm-up returns 5 ms at once, so warm() does not wait on the real recognizer.
  reading.warmUp = []() -> asio::awaitable<double> { co_return 5.0; };
  Fixture f(reading);
  f.warm();
  log::Capture log("OCRQueue");
  // The pause after each stuck read, in seconds: doubling from 300 to 2400, then 3600.
  const std::int64_t pauses[] = {300, 600, 1200, 2400, 3600};
  std::uint64_t id = 1;
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const std::size_t before = f.storedIDs().size();
    f.enqueue(frameOf(++id, picture(64, 32, std::uint8_t(n))));
    // Waiting for a sleeper makes sure the read's 60 s limit is armed before the clock moves;
    // advancing earlier would leave the limit unexpired.
    ASSERT_TRUE(eventually([&] { return f.clock.sleeperCount() > 0; }));  // the read's limit
    f.clock.advance(60s);
    ASSERT_TRUE(eventually([&] { return f.storedIDs().size() == before + 1; }));
    EXPECT_TRUE(f.linesOf(id).empty());
    if (n == 6) break;
    EXPECT_EQ(log.count("Text recognition did not finish in 60 s; pausing it for " +
                        std::to_string(pauses[n - 1]) + " s"),
              1);
    // While paused a frame is stored without text at once.
    f.enqueue(frameOf(++id, picture(64, 32, 0)));
    EXPECT_EQ(f.storedIDs().back(), id);
    // Advancing by exactly this pause ends it, so the next round's frame starts a read again.
    f.clock.advance(std::chrono::seconds(pauses[n - 1]));
  }
  EXPECT_TRUE(
      log.contains("Text recognition did not finish in 60 s, 6 times; no more text is read until "
                   "Tovi restarts"));
  run(f.queue->finishPending());
  const auto metrics = f.metrics();
  f.enqueue(frameOf(++id, picture(64, 32, 7)));  // off: no read, no count
  EXPECT_EQ(f.storedIDs().back(), id);
  EXPECT_EQ(f.metrics().jobs, metrics.jobs);
  EXPECT_EQ(f.metrics().milliseconds, 0);  // timed-out reads count 0 ms
}

// A range of a single instant covers frame 2, whose read is already running. The read still counts
// as a job (jobs is 2), but its line is neither stored nor counted (lines is 1).
TEST(TextQueue, AnErasedRunningReadIsCountedButNotStoredAndTheNextJobStarts) {
  Fixture f;
  f.warm();
  f.enqueue(frameOf(2, picture(64, 32, 1), 0));
  f.enqueue(frameOf(3, picture(64, 32, 2), 2000));
  const auto at = [](qint64 ms) {
    return capture::WallTime(std::chrono::milliseconds(1'700'000'000'000 + ms));
  };
  run(f.queue->discardPending(CaptureRange{at(0), at(0)}));
  f.recognizer->answer(0, {{line("erased", QRectF(0, 0, 1, 0.1))}});
  f.recognizer->answer(1, {{line("kept", QRectF(0, 0, 1, 0.1))}});
  run(f.queue->finishPending());
  EXPECT_EQ(f.storedIDs(), (std::vector<std::uint64_t>{3}));
  const auto m = f.metrics();
  EXPECT_EQ(m.jobs, 2);
  EXPECT_EQ(m.lines, 1);

  // A waiting frame inside the range is forgotten without being stored.
  f.enqueue(frameOf(4, picture(64, 32, 3), 4000));
  f.enqueue(frameOf(5, picture(64, 32, 4), 6000));
  run(f.queue->discardPending(CaptureRange{at(6000), at(7000)}));
  f.recognizer->answer(2, {});
  run(f.queue->finishPending());
  EXPECT_EQ(f.storedIDs(), (std::vector<std::uint64_t>{3, 4}));
}

}  // namespace
}  // namespace tovi::recording::test
