// The recorder's pause timing, its statuses around a failed start and its keep gates.
#include "tovi/recording/recorder.h"
#include "tovi/health/recording_health.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <future>
#include <thread>

#include "fake_writer.h"
#include "recording_test_util.h"
#include "tovi/log/log.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/runtime/pool.h"

namespace tovi::recording::test {
namespace {

using namespace std::chrono_literals;
using Kind = model::RecorderStatus::Kind;

// Logs each evaluation's focusChanged flag in order and returns `keep` with 0.5 as the verdict's
// second field. A test can then count the evaluations and check whether each followed a focus
// change.
struct FakeEvaluator final : live::KeepEvaluator {
  std::vector<bool> focusChanges;
  bool keep = true;
  live::KeepVerdict evaluate(const live::Thumbnail&, live::WallTime, bool focusChanged) override {
    focusChanges.push_back(focusChanged);
    return {keep, 0.5f};
  }
};

// Builds a recorder from fakes: a manual clock for its timers, a wall time the test moves by hand,
// the fake writer and evaluator, and a preflight that reads `permitted`. The state stream is taken
// at construction, so even the first publication can be drained.
struct Fixture {
  runtime::ManualClock clock;
  // Held in a shared atomic so the wallNow lambda keeps it alive and reads it safely from the
  // recorder's threads while the test changes it.
  std::shared_ptr<std::atomic<qint64>> nowMs =
      std::make_shared<std::atomic<qint64>>(1'700'000'000'000);
  std::shared_ptr<FakeWriter> writer = std::make_shared<FakeWriter>();
  std::shared_ptr<FakeEvaluator> evaluator = std::make_shared<FakeEvaluator>();
  bool permitted = true;
  std::shared_ptr<Recorder> recorder;
  std::optional<runtime::Stream<live::RecorderState>> states;

  explicit Fixture(std::shared_ptr<video::SegmentWriter> segments = nullptr,
                   std::function<void(RecorderParts&)> more = {}) {
    RecorderParts parts;
    parts.keepEvaluator = evaluator;
    parts.memoryWriter = writer;
    parts.segmentWriter = std::move(segments);
    parts.clock = &clock;
    // Reads `permitted` on every call, so setting it later changes the outcome of the next start.
    parts.preflight = [this] { return permitted; };
    parts.wallNow = [n = nowMs] { return QDateTime::fromMSecsSinceEpoch(n->load(), Qt::UTC); };
    // Lets a test swap readers, the focus tracker or waits before the recorder is made.
    if (more) more(parts);
    recorder = Recorder::make(std::move(parts), {});
    states.emplace(recorder->takeStates());
  }
  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs->load(), Qt::UTC); }
  Kind kind() { return run(recorder->currentState()).status.kind(); }
  // Moves both clocks on once the resume timer sleeps.
  void pass(std::chrono::seconds s) {
    // Waits until the timer is registered on the manual clock, so the advance reaches it. The wall
    // time moves first, so the recorder sees the new date when the timer fires.
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() > 0; }));
    *nowMs += std::chrono::milliseconds(s).count();
    clock.advance(s);
  }
  // Asks with a token that is already stopped, so the loop ends when next yields nothing. Only
  // states already published are returned, and the call never blocks.
  std::vector<live::RecorderState> drain() {
    std::vector<live::RecorderState> out;
    std::stop_source stop;
    stop.request_stop();
    while (auto s = run(states->next(stop.get_token()))) out.push_back(*s);
    return out;
  }
};

TEST(Recorder, ANewRecorderHasPublishedOneStoppedState) {
  Fixture f;
  const auto states = f.drain();
  ASSERT_EQ(states.size(), 1u);
  // The one initial publication equals a default-constructed state.
  EXPECT_EQ(states[0], live::RecorderState{});
}

TEST(Recorder, ATimedPauseResumesAtItsDateAndTheSecondPauseWins) {
  Fixture f;
  run(f.recorder->start());
  EXPECT_EQ(f.kind(), Kind::recording);
  // Clears the start's publications, so the count below covers only the pause.
  f.drain();
  run(f.recorder->pause(f.now().addSecs(60)));
  EXPECT_EQ(f.drain().size(), 1u);  // one publication
  // A second pause before the first fires resets the resume date to 120 s from the same now. At 60
  // s it stays paused, and at 120 s it records.
  run(f.recorder->pause(f.now().addSecs(120)));
  f.pass(60s);
  EXPECT_EQ(f.kind(), Kind::paused);  // the first pause's timer was replaced
  f.pass(60s);
  EXPECT_TRUE(eventually([&] { return f.kind() == Kind::recording; }));

  run(f.recorder->pause(f.now().addSecs(-5)));  // a past date resumes at once
  EXPECT_TRUE(eventually([&] { return f.kind() == Kind::recording; }));
}

TEST(Recorder, TheTimerFiringWhileLockedWaitsForTheUnlock) {
  Fixture f;
  run(f.recorder->start());
  run(f.recorder->pause(f.now().addSecs(30)));
  // With system activity off, the timer firing at 30 s does not resume. The recorder resumes only
  // once activity comes back.
  run(f.recorder->systemActivityChanged(false));
  f.pass(30s);
  // No sleeper left means the timer has fired rather than still pending.
  EXPECT_TRUE(eventually([&] { return f.clock.sleeperCount() == 0; }));
  const auto paused = run(f.recorder->currentState()).status;
  EXPECT_EQ(paused.kind(), Kind::paused);
  run(f.recorder->systemActivityChanged(true));
  EXPECT_EQ(f.kind(), Kind::recording);
}

TEST(Recorder, PauseAndResumeNeverTurnAFailedStartIntoRecording) {
  Fixture f;
  // Preflight refuses, so start ends in needsPermission. Pause and resume must leave that status
  // alone.
  f.permitted = false;
  run(f.recorder->start());
  EXPECT_EQ(f.kind(), Kind::needsPermission);
  run(f.recorder->pause(std::nullopt));
  run(f.recorder->resume());
  EXPECT_EQ(f.kind(), Kind::needsPermission);
  f.permitted = true;  // a later start goes ahead
  run(f.recorder->start());
  EXPECT_EQ(f.kind(), Kind::recording);
  run(f.recorder->stop());
  // Resume after stop does not restart the recorder.
  run(f.recorder->resume());
  EXPECT_EQ(f.kind(), Kind::stopped);
}

// The search index is merged while the user is away (idle, or the session locked), and only
// then; a step never starts once the user is back.
TEST(Recorder, MergesTheSearchIndexWhileTheUserIsAway) {
  Fixture f;
  // Three units of merge work, taken one per compactIndex call.
  f.writer->indexWork = 3;
  run(f.recorder->start());
  const auto at = f.now();
  // Real time passes so a background step could run if allowed. None may run while the user is
  // present.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(f.writer->indexSteps, 0) << "the user is there";
  // Once idle, steps run until compactIndex returns false. With 3 units the third call returns
  // false, which makes 3 steps.
  run(f.recorder->focusEvent(context::FocusIdle{at}));
  EXPECT_TRUE(eventually([&] { return f.writer->indexWork == 0; }));
  EXPECT_EQ(f.writer->indexSteps, 3);

  run(f.recorder->focusEvent(context::FocusResumed{at}));
  // Work added after the user came back must be left alone.
  f.writer->indexWork = 2;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(f.writer->indexSteps, 3) << "the user is back";
  // An inactive session counts as away: two more steps, 5 in all.
  run(f.recorder->systemActivityChanged(false));
  EXPECT_TRUE(eventually([&] { return f.writer->indexWork == 0; }));
  EXPECT_EQ(f.writer->indexSteps, 5);

  run(f.recorder->systemActivityChanged(true));
  // Idle with no work left, a single step runs, sees 0 and returns false, which makes 6 steps.
  run(f.recorder->focusEvent(context::FocusIdle{at}));
  EXPECT_TRUE(eventually([&] { return f.writer->indexSteps == 6; })) << "one step finds nothing";
  run(f.recorder->stop());
  // After stop, new work is not touched even though no user activity is reported.
  f.writer->indexWork = 4;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(f.writer->indexSteps, 6) << "a stopped recorder merges nothing";
}

// Every byte is the capture second modulo 256. A time that is a whole multiple of 256 s gives an
// all-zero frame, and one 2 s later fills with 2.
capture::CapturedFrame frame(qint64 ms) {
  capture::CapturedFrame f;
  f.pixelBuffer = std::make_shared<pixels::PixelBuffer>(128, 72);
  std::fill_n(f.pixelBuffer->data(), f.pixelBuffer->bytesPerRow() * 72,
              std::uint8_t(ms / 1000 % 256));
  f.capturedAt = capture::WallTime(std::chrono::milliseconds(ms));
  f.displayID = 1;
  return f;
}

// Uses the bundle id as the app name as well and stamps a fixed instant.
context::FocusContext focusOf(const char* bundle, const char* title) {
  context::FocusContext c;
  c.bundleID = QString::fromUtf8(bundle);
  c.appName = c.bundleID;
  c.windowTitle = QString::fromUtf8(title);
  c.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  return c;
}

TEST(Recorder, KeepsOnlyFramesThatPassEveryGate) {
  const auto dir = std::filesystem::temp_directory_path() / "tovi-recorder-gates";
  std::filesystem::remove_all(dir);
  // A real segment writer in a fresh temporary directory, so beginSegment and finishSegment reach
  // the fake memory writer.
  Fixture f(video::SegmentWriter::create(dir, video::Compression::faster, 300));
  live::RecorderConfiguration c;
  c.excludedBundleIDs = {QStringLiteral("org.example.secret")};
  run(f.recorder->apply(c));
  run(f.recorder->start());

  struct Case {
    const char* name;
    const char* bundle;
    const char* title;
    bool kept;
  };
  // Each case changes focus and then ingests one frame 2 s after the last. The kept count must
  // rise only where `kept` is true. The recorder's own bundle is refused without being in the
  // exclusion list.
  const Case cases[] = {
      {"an allowed application", "org.example.editor", "a", true},
      {"an excluded application", "org.example.secret", "a", false},
      {"Tovi itself", "app.tovi.Tovi", "a", false},
      {"another window", "org.example.editor", "b", true},
  };
  qint64 ms = 1'700'000'000'000;
  std::int64_t kept = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    run(f.recorder->focusEvent(context::FocusChanged{focusOf(k.bundle, k.title)}));
    run(f.recorder->ingest(frame(ms += 2000)));
    kept += k.kept;
    EXPECT_EQ(run(f.recorder->currentState()).framesKept, kept);
  }
  // While paused, a frame counts as seen but not kept: 4+1 = 5 seen, 2 kept.
  run(f.recorder->pause(std::nullopt));
  run(f.recorder->ingest(frame(ms += 2000)));
  run(f.recorder->stop());
  const auto state = run(f.recorder->currentState());
  EXPECT_EQ(state.framesSeen, 5);
  EXPECT_EQ(state.framesKept, 2);
  ASSERT_EQ(f.writer->frames.size(), 2u);
  EXPECT_EQ(f.writer->frames[1].windowTitle, QStringLiteral("b"));
  // The evaluator was called twice, and each call saw a focus change.
  EXPECT_EQ(f.evaluator->focusChanges, (std::vector<bool>{true, true}));
  // The segment was registered and finished with its file's size.
  const auto count = [&](const std::string& prefix) {
    return std::count_if(f.writer->calls.begin(), f.writer->calls.end(),
                         [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  };
  // The segment path handed to the writer starts with "segments/".
  EXPECT_EQ(count("beginSegment segments/"), 1);
  EXPECT_EQ(count("finishSegment"), 1);
  // Spans: the editor, ended at the excluded application; none for it or for Tovi; the editor's
  // other window until the pause.
  EXPECT_EQ(count("beginSpan"), 2);
  EXPECT_EQ(count("endSpan"), 2);
  // Nothing the recorder started keeps it alive once stopped.
  std::weak_ptr<Recorder> gone = f.recorder;
  f.recorder.reset();
  EXPECT_TRUE(eventually([&] { return gone.expired(); }));
  std::filesystem::remove_all(dir);
}

// A compositor that keeps windows from the grab gives entirely black frames: none is kept, and
// the problem is told until a frame with something on it comes again.
TEST(Recorder, EntirelyBlackFramesAreNotKeptAndAreReported) {
  const auto dir = std::filesystem::temp_directory_path() / "tovi-recorder-black";
  std::filesystem::remove_all(dir);
  Fixture f(video::SegmentWriter::create(dir, video::Compression::faster, 300));
  run(f.recorder->start());
  run(f.recorder->focusEvent(context::FocusChanged{focusOf("org.example.editor", "a")}));
  auto& health = health::RecordingHealth::shared();
  // RecordingHealth is one shared object, so the problem is cleared first to keep earlier tests
  // from leaking into this one.
  health.resolve(health::Problem::blackFrames);
  const qint64 black = 1'700'000'000'000;  // fills every byte with 0
  run(f.recorder->ingest(frame(black)));
  EXPECT_EQ(run(f.recorder->currentState()).framesKept, 0);
  EXPECT_TRUE(health.current().contains(health::Problem::blackFrames));
  // A frame filled with 2 is not black: it is kept and clears the reported problem.
  run(f.recorder->ingest(frame(black + 2000)));
  EXPECT_EQ(run(f.recorder->currentState()).framesKept, 1);
  EXPECT_FALSE(health.current().contains(health::Problem::blackFrames));
  run(f.recorder->stop());
  std::filesystem::remove_all(dir);
}

// Black is a fault only while a window that would be recorded is in front: an empty desktop, Tovi
// itself or an excluded application in front keeps nothing and tells nothing.
TEST(Recorder, BlackFramesWithNoRecordedWindowInFrontAreNotReported) {
  const auto dir = std::filesystem::temp_directory_path() / "tovi-recorder-black-empty";
  std::filesystem::remove_all(dir);
  Fixture f(video::SegmentWriter::create(dir, video::Compression::faster, 300));
  live::RecorderConfiguration c;
  c.excludedBundleIDs = {QStringLiteral("org.example.secret")};
  run(f.recorder->apply(c));
  run(f.recorder->start());
  // A focus with no bundle id stands for an empty desktop.
  context::FocusContext empty;
  empty.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
  const context::FocusContext cases[] = {empty, focusOf("app.tovi.Tovi", "Tovi"),
                                         focusOf("org.example.secret", "a")};
  auto& health = health::RecordingHealth::shared();
  health.resolve(health::Problem::blackFrames);
  const qint64 black = 1'700'000'000'000;  // fills every byte with 0
  for (const auto& focus : cases) {
    SCOPED_TRACE(focus.bundleID.toStdString());
    run(f.recorder->focusEvent(context::FocusChanged{focus}));
    run(f.recorder->ingest(frame(black)));
    EXPECT_EQ(run(f.recorder->currentState()).framesKept, 0);
    EXPECT_FALSE(health.current().contains(health::Problem::blackFrames));
  }
  run(f.recorder->stop());
  std::filesystem::remove_all(dir);
}

// Reads that wait until the test lets them go.
struct Gates {
  std::mutex mutex;
  std::vector<std::shared_ptr<runtime::OneShot<bool>>> open;
  std::size_t count() {
    std::lock_guard lock(mutex);
    return open.size();
  }
  bool released = false;
  std::shared_ptr<runtime::OneShot<bool>> add() {
    auto g = std::make_shared<runtime::OneShot<bool>>();
    std::lock_guard lock(mutex);
    open.push_back(g);
    // After release, new gates resolve at once, so later reads do not hang.
    if (released) g->resolve(true);
    return g;
  }
  void release() {  // this gate and every later one
    std::lock_guard lock(mutex);
    released = true;
    for (auto& g : open) g->resolve(true);
  }
  // The shared pointer is moved into wait, which keeps the one-shot alive for as long as it is
  // awaited.
  static asio::awaitable<void> wait(std::shared_ptr<runtime::OneShot<bool>> g) {
    auto w = runtime::OneShot<bool>::wait(std::move(g));
    co_await std::move(w);
  }
};

TEST(Recorder, AFrameStuckHandingOverItsTextIsReportedOnceAfter30Seconds) {
  const auto dir = std::filesystem::temp_directory_path() / "tovi-recorder-watchdog";
  std::filesystem::remove_all(dir);
  auto reads = std::make_shared<Gates>();
  auto windows = std::make_shared<Gates>();
  Fixture f(video::SegmentWriter::create(dir, video::Compression::faster, 300),
            [&](RecorderParts& parts) {
              // Five minutes is far beyond any advance in this test, so window text never times
              // out and the hand-over stays stuck.
              parts.accessibilityWait = std::chrono::minutes(5);  // window text that holds on
              parts.textReading.read = [reads](text::TextFrame, std::optional<std::vector<QRectF>>,
                                               ReadPriority) -> asio::awaitable<OCRQueue::Lines> {
                co_await Gates::wait(reads->add());
                co_return OCRQueue::Lines{};
              };
              parts.textReading.warmUp = []() -> asio::awaitable<double> { co_return 1.0; };
              parts.readAccessibility =
                  [windows](context::FocusContext,
                            capture::DisplayId) -> asio::awaitable<context::AccessibilityReading> {
                co_await Gates::wait(windows->add());
                co_return context::AccessibilityReading{};
              };
            });
  run(f.recorder->start());
  run(f.recorder->focusEvent(context::FocusChanged{focusOf("org.example.editor", "a")}));
  log::Capture log("Recorder");
  qint64 ms = 1'700'000'000'000;
  run(f.recorder->ingest(frame(ms += 2000)));  // read, and held there
  ASSERT_TRUE(eventually([&] { return reads->count() == 1; }));
  run(f.recorder->ingest(frame(ms += 2000)));  // waits for that read
  // The third displaces the second, whose storing waits for its window text: the hand-over hangs.
  auto third = asio::co_spawn(runtime::processPool(), f.recorder->ingest(frame(ms += 2000)),
                              asio::use_future);
  // One window-text read has started per ingested frame.
  ASSERT_TRUE(eventually([&] { return windows->count() == 3; }));
  ASSERT_TRUE(eventually([&] { return f.clock.sleeperCount() >= 2; }));  // watchdog, read limit
  // 29 s is just short of the 30 s watchdog, so nothing is logged yet. One more second crosses it.
  f.clock.advance(29s);
  EXPECT_FALSE(log.contains("A captured frame is still"));
  f.clock.advance(1s);
  EXPECT_TRUE(eventually([&] {
    return log.contains(
        "A captured frame is still queueing text after 30 s; nothing new is recorded until it "
        "finishes");
  }));
  // Opening both kinds of gates lets the stuck hand-over and the third ingest finish.
  windows->release();
  reads->release();
  ASSERT_EQ(third.wait_for(20s), std::future_status::ready);
  run(f.recorder->stop());
  // Reported only once, though the hang lasted past 30 s.
  EXPECT_EQ(log.count("A captured frame is still"), 1);
  EXPECT_EQ(f.writer->frames.size(), 3u);  // the displaced one without text
  std::filesystem::remove_all(dir);
}

// Text reads that answer at once with one line.
void readAtOnce(RecorderParts& parts) {
  parts.textReading.read = [](text::TextFrame, std::optional<std::vector<QRectF>>,
                              ReadPriority) -> asio::awaitable<OCRQueue::Lines> {
    co_return OCRQueue::Lines{{QStringLiteral("read from the screen"), QRectF(0, 0, 0.5, 0.1),
                               text::TextSource::ocr, true}};
  };
  parts.textReading.warmUp = []() -> asio::awaitable<double> { co_return 1.0; };
}

TEST(Recorder, WindowTextThatDoesNotComeDelaysAFrameAtMostTheAccessibilityWait) {
  const auto dir = std::filesystem::temp_directory_path() / "tovi-recorder-window-wait";
  std::filesystem::remove_all(dir);
  auto windows = std::make_shared<Gates>();
  auto reads = std::make_shared<std::atomic<std::size_t>>(0);
  Fixture f(video::SegmentWriter::create(dir, video::Compression::faster, 300),
            [&](RecorderParts& parts) {
              // Takes readAtOnce's warm-up, then replaces its read with one that also counts
              // calls.
              readAtOnce(parts);
              parts.textReading.read = [reads](text::TextFrame, std::optional<std::vector<QRectF>>,
                                               ReadPriority) -> asio::awaitable<OCRQueue::Lines> {
                ++*reads;
                co_return OCRQueue::Lines{{QStringLiteral("read from the screen"),
                                           QRectF(0, 0, 0.5, 0.1), text::TextSource::ocr, true}};
              };
              parts.readAccessibility =
                  [windows](context::FocusContext,
                            capture::DisplayId) -> asio::awaitable<context::AccessibilityReading> {
                co_await Gates::wait(windows->add());
                co_return context::AccessibilityReading{};
              };
            });
  run(f.recorder->start());
  run(f.recorder->focusEvent(context::FocusChanged{focusOf("org.example.editor", "a")}));
  log::Capture log("Recorder");
  qint64 ms = 1'700'000'000'000;
  // Two frames in turn. Each waits out the full accessibility wait, because its window read never
  // resolves.
  for (std::size_t i = 1; i <= 2; ++i) {
    run(f.recorder->ingest(frame(ms += 2000)));
    ASSERT_TRUE(eventually([&] { return windows->count() == i && reads->load() == i; }));
    // The read's own limit goes when the read ends; then only the wait for the window's text
    // is left on the clock.
    std::this_thread::sleep_for(50ms);
    // Exactly one sleeper confirms that the read's limit is gone and only the window-text wait
    // remains.
    ASSERT_TRUE(eventually([&] { return f.clock.sleeperCount() == 1; }));
    // One millisecond short of kAccessibilityWait the frame is still unstored. The last
    // millisecond releases it with the OCR line only.
    f.clock.advance(kAccessibilityWait - std::chrono::milliseconds(1));
    EXPECT_EQ(f.writer->frames.size(), i - 1);  // still waiting
    f.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(eventually([&] { return f.writer->frames.size() == i; }));
    ASSERT_EQ(f.writer->frames.back().lines.size(), 1u);  // the screen's text only
    EXPECT_EQ(f.writer->frames.back().lines[0].text, QStringLiteral("read from the screen"));
  }
  // Said once, when it starts.
  EXPECT_EQ(log.count("The focused window's text did not come within 2 s"), 1);
  windows->release();
  run(f.recorder->stop());
  std::filesystem::remove_all(dir);
}

// A focus source whose first stop holds on until the test lets it go, as the accessibility
// thread may.
struct StuckFocus final : context::FocusSource {
  std::promise<void> release;
  std::shared_future<void> releasedFuture = release.get_future().share();
  std::atomic<int> stops{0};
  void start(std::function<void()>, std::function<void()>) override {}
  void stop() override {
    // The post-increment lets only the call that finds 0 wait.
    if (stops++ == 0) releasedFuture.wait();
  }
  std::optional<context::FrontmostApp> frontmost() override {
    return context::FrontmostApp{4242, QStringLiteral("org.example.editor"),
                                 QStringLiteral("Editor"), QStringLiteral("a")};
  }
  void watch(std::int32_t) override {}
  std::optional<QUrl> pageAddress(std::int32_t) override { return std::nullopt; }
  std::optional<std::chrono::milliseconds> idleTime() override { return std::nullopt; }
};

TEST(Recorder, StopStoresEveryKeptFrameWithinItsLimitThoughTextAndTheTrackerHoldOn) {
  const auto dir = std::filesystem::temp_directory_path() / "tovi-recorder-stop-limit";
  std::filesystem::remove_all(dir);
  auto reads = std::make_shared<Gates>();
  auto source = std::make_shared<StuckFocus>();
  runtime::ManualClock trackerClock;
  Fixture f(video::SegmentWriter::create(dir, video::Compression::faster, 300),
            [&](RecorderParts& parts) {
              parts.textReading.read = [reads](text::TextFrame, std::optional<std::vector<QRectF>>,
                                               ReadPriority) -> asio::awaitable<OCRQueue::Lines> {
                co_await Gates::wait(reads->add());
                co_return OCRQueue::Lines{};
              };
              parts.textReading.warmUp = []() -> asio::awaitable<double> { co_return 1.0; };
              // The tracker gets its own manual clock that is never advanced, so only the source's
              // stuck stop holds it.
              parts.focusTracker = context::FocusTracker::make(source, 120, trackerClock);
            });
  run(f.recorder->start());
  run(f.recorder->focusEvent(context::FocusChanged{focusOf("org.example.editor", "a")}));
  qint64 ms = 1'700'000'000'000;
  run(f.recorder->ingest(frame(ms += 2000)));  // read, and held there
  ASSERT_TRUE(eventually([&] { return reads->count() == 1; }));
  run(f.recorder->ingest(frame(ms += 2000)));  // waits for that read
  // Both frames count as kept though neither is stored yet, because storing waits for the held
  // read.
  EXPECT_TRUE(f.writer->frames.empty());
  ASSERT_EQ(run(f.recorder->currentState()).framesKept, 2);

  log::Capture log("Recorder");
  // Stop runs on the pool, so the test can drive the clocks while it waits.
  auto stopping = asio::co_spawn(runtime::processPool(), f.recorder->stop(), asio::use_future);
  // The tracker's stop does not come: the recorder goes on after the accessibility wait.
  ASSERT_TRUE(eventually([&] { return source->stops.load() == 1; }));
  ASSERT_TRUE(eventually([&] { return f.clock.sleeperCount() >= 2; }));  // read limit, wait
  // Advancing by the accessibility wait lets stop go on past the stuck tracker.
  f.clock.advance(kAccessibilityWait);
  ASSERT_TRUE(
      eventually([&] { return log.contains("The focus tracker did not stop within 2 s"); }));
  // The text does not come either: at the stop's limit both frames are stored without it and
  // the segment is finished.
  ASSERT_TRUE(eventually([&] { return f.clock.sleeperCount() >= 2; }));  // read limit, drain
  // stopTextLimit bounds how long stop waits for text. Past it, the two frames are stored with no
  // lines.
  f.clock.advance(Recorder::stopTextLimit);
  ASSERT_EQ(stopping.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(f.writer->frames.size(), 2u);
  for (const auto& stored : f.writer->frames) EXPECT_TRUE(stored.lines.empty());
  EXPECT_TRUE(std::any_of(f.writer->calls.begin(), f.writer->calls.end(),
                          [](const auto& c) { return c.rfind("finishSegment", 0) == 0; }));
  EXPECT_TRUE(log.contains("2 kept frames are stored without their text"));
  // Opened only after the checks, so the held read and the tracker's thread can finish before the
  // test returns.
  reads->release();
  source->release.set_value();
  // The read held back behind the first one now runs: let it end before the fixture's clock,
  // which the text queue reads, goes away.
  ASSERT_TRUE(eventually([&] { return reads->count() >= 2; }));
  // Real time for the second read to complete, since `eventually` only saw it start.
  std::this_thread::sleep_for(500ms);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tovi::recording::test
