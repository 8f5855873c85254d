#include "tovi/capture/capture_service.h"
#include "tovi/log/log.h"
#include "tovi/runtime/manual_clock.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_future.hpp>

#include <unistd.h>

#include <cmath>
#include <future>
#include <thread>

using namespace tovi::capture;
using namespace std::chrono_literals;

namespace {

template <class T>
T runOn(asio::thread_pool& pool, asio::awaitable<T> op) {
  auto f = asio::co_spawn(pool, std::move(op), asio::use_future);
  if (f.wait_for(60s) != std::future_status::ready) std::abort();
  return f.get();
}

template <class C>
bool eventually(C condition) {
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct FakeScreen;

struct FakeStream : ScreenStream {
  FakeScreen* screen;
  ContentFilter filter;
  StreamConfiguration configuration;
  std::shared_ptr<CaptureOutput> output;
  FakeStream(FakeScreen* s, ContentFilter f, StreamConfiguration c,
             std::shared_ptr<CaptureOutput> o)
      : screen(s), filter(std::move(f)), configuration(c), output(std::move(o)) {}
  void startCapture(Completion done) override;
  void stopCapture(Completion done) override;
  void updateContentFilter(ContentFilter f, Completion done) override;
  void updateConfiguration(StreamConfiguration c, Completion done) override;
};

struct FakeScreen : ScreenCapture {
  std::mutex mutex;
  ShareableContent content{{{1, 1920, 1080}, {2, 3024, 1964}}, {}};
  std::exception_ptr contentError, startError, filterError;
  std::optional<DisplayId> active;
  std::size_t displayCount = 1;
  bool holdStart = false;
  Completion heldStart;
  std::vector<FakeStream*> streams;  // owned by the service
  int startCalls = 0;
  int stopCalls = 0;
  int stops() {
    std::lock_guard lock(mutex);
    return stopCalls;
  }
  std::function<void()> screenChanged;

  bool preflightAccess() override { return true; }
  void shareableContent(
      std::function<void(std::optional<ShareableContent>, std::exception_ptr)> done) override {
    std::unique_lock lock(mutex);
    if (contentError) {
      auto e = contentError;
      lock.unlock();
      done(std::nullopt, e);
      return;
    }
    auto c = content;
    lock.unlock();
    done(c, nullptr);
  }
  std::unique_ptr<ScreenStream> makeStream(ContentFilter f, StreamConfiguration c,
                                           std::shared_ptr<CaptureOutput> o) override {
    auto s = std::make_unique<FakeStream>(this, std::move(f), c, std::move(o));
    std::lock_guard lock(mutex);
    streams.push_back(s.get());
    return s;
  }
  std::optional<DisplayId> activeDisplay() override {
    std::lock_guard lock(mutex);
    return active;
  }
  DisplayId displayUnderPointer() override { return 1; }
  std::optional<std::pair<int, int>> displayPixelSize(DisplayId id) override {
    std::lock_guard lock(mutex);
    for (auto& d : content.displays)
      if (d.displayID == id) return std::pair{d.width, d.height};
    return std::nullopt;
  }
  std::optional<std::size_t> activeDisplayCount() override {
    std::lock_guard lock(mutex);
    return displayCount;
  }
  std::shared_ptr<void> observeScreenParameters(std::function<void()> changed) override {
    std::lock_guard lock(mutex);
    screenChanged = std::move(changed);
    return std::make_shared<int>(0);
  }
  std::size_t made() {
    std::lock_guard lock(mutex);
    return streams.size();
  }
  FakeStream* last() {
    std::lock_guard lock(mutex);
    return streams.empty() ? nullptr : streams.back();
  }
  int starts() {
    std::lock_guard lock(mutex);
    return startCalls;
  }
};

void FakeStream::startCapture(Completion done) {
  std::unique_lock lock(screen->mutex);
  ++screen->startCalls;
  if (screen->startError) {
    auto e = screen->startError;
    lock.unlock();
    done(e);
    return;
  }
  if (screen->holdStart) {
    screen->heldStart = std::move(done);
    return;
  }
  lock.unlock();
  done(nullptr);
}
void FakeStream::stopCapture(Completion done) {
  {
    std::lock_guard lock(screen->mutex);
    ++screen->stopCalls;
  }
  done(nullptr);
}
void FakeStream::updateContentFilter(ContentFilter f, Completion done) {
  std::unique_lock lock(screen->mutex);
  auto e = screen->filterError;
  lock.unlock();
  if (!e) filter = std::move(f);
  done(e);
}
void FakeStream::updateConfiguration(StreamConfiguration c, Completion done) {
  configuration = c;
  done(nullptr);
}

class CaptureServiceTest : public ::testing::Test {
 protected:
  asio::thread_pool pool{2};
  tovi::runtime::ManualClock clock;
  std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
  std::shared_ptr<CaptureService> service;

  void make(CaptureServiceConfiguration c = {}) {
    service = CaptureService::make(screen, std::move(c), clock, pool);
  }
  CaptureServiceState state() { return runOn(pool, service->state()); }
  void start() { runOn(pool, service->start()); }
  // Advances the clock once something sleeps on it, then lets the woken work settle.
  void advance(std::chrono::milliseconds d) {
    state();
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() > 0; }));
    clock.advance(d);
    state();
  }
  void TearDown() override {
    if (service) runOn(pool, service->stop());
    service.reset();
    pool.join();
  }
  static std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(CaptureError::streamFailed(text));
  }
};

}  // namespace

TEST(CaptureValues, ErrorsIntervalsAndSizes) {
  EXPECT_STREQ(CaptureError::streamFailed("boom").what(), "Screen capture failed: boom");
  EXPECT_STREQ(CaptureError::permissionDenied().what(), "Screen Recording permission is missing.");
  EXPECT_STREQ(CaptureError::noDisplay().what(), "No display is available for capture.");
  EXPECT_STREQ(CaptureError::stopped().what(), "The capture service is stopped.");
  EXPECT_EQ(CaptureError::streamFailed("a"), CaptureError::streamFailed("a"));
  EXPECT_FALSE(CaptureError::streamFailed("a") == CaptureError::streamFailed("b"));

  EXPECT_EQ(CaptureServiceConfiguration(0).captureInterval, 0.1);
  EXPECT_EQ(CaptureServiceConfiguration(std::nan("")).captureInterval, 0.1);
  EXPECT_EQ(CaptureServiceConfiguration(0.25).captureInterval, 0.25);

  struct {
    int w, h, ew, eh;
  } sizes[] = {{5120, 2880, 2560, 1440},
               {3024, 1964, 2560, 1662},
               {3440, 1440, 2560, 1072},
               {1512, 982, 1512, 982},
               {1, 1, 1, 2},
               {1920, 1080, 1920, 1080}};
  for (auto s : sizes)
    EXPECT_EQ(CaptureService::captureSize(s.w, s.h), (std::pair{s.ew, s.eh})) << s.w << "x" << s.h;
}

TEST(CaptureOutputTest, DropsSamplesItMustNotDeliver) {
  SecureInput secure;
  std::vector<std::pair<DisplayId, std::uint64_t>> got;
  CaptureOutput out(
      7, 3,
      [&](CapturedFrame f, std::uint64_t g) {
        got.push_back({f.displayID, g});
      },
      nullptr, secure);
  auto bgra = std::make_shared<tovi::pixels::PixelBuffer>(4, 4);
  auto yuv = std::make_shared<tovi::pixels::PixelBuffer>(4, 4, tovi::pixels::k420v);
  tovi::log::Capture logs("CaptureOutput");
  out.deliver({bgra, true});
  out.deliver({bgra, false});
  out.deliver({nullptr, true});
  out.deliver({yuv, true});
  out.deliver({yuv, true});
  secure.setActive(true);
  out.deliver({bgra, true});
  secure.setActive(false);
  out.detach();
  out.deliver({bgra, true});
  out.attach(9, 4);
  out.deliver({bgra, true});
  EXPECT_EQ(got, (std::vector<std::pair<DisplayId, std::uint64_t>>{{7, 3}, {9, 4}}));
  EXPECT_EQ(logs.count("Received a non-BGRA frame"), 2);

  CapturedFrame frame{bgra, {}, 7};
  bgra->row(0)[0] = 42;
  auto copy = frame.deepCopy();
  bgra->row(0)[0] = 0;
  EXPECT_NE(copy.pixelBuffer, frame.pixelBuffer);
  EXPECT_EQ(copy.pixelBuffer->row(0)[0], 42);
  CapturedFrame other{yuv, {}, 7};
  EXPECT_EQ(other.deepCopy().pixelBuffer, yuv);  // no copy of another format: the frame itself
}

TEST_F(CaptureServiceTest, StartsDeliversAndStops) {
  make(CaptureServiceConfiguration(2.0, {"org.example.Secret"}));
  screen->content.applications = {
      {std::int32_t(::getpid()), "app.tovi.Tovi"}, {77, "org.example.Secret"}, {78, "xterm"}};
  screen->active = 2;
  auto frames = service->takeFrames();
  start();
  auto* s = screen->last();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->filter.displayID, 2u);
  ASSERT_EQ(s->filter.excludedApplications.size(), 2u);
  EXPECT_EQ(s->filter.excludedApplications[1].processID, 77);
  EXPECT_EQ(s->configuration.width, 2560);
  EXPECT_EQ(s->configuration.height, 1662);
  EXPECT_EQ(s->configuration.minimumFrameInterval, 2.0);
  for (int i = 0; i < 3; ++i)
    s->output->deliver({std::make_shared<tovi::pixels::PixelBuffer>(2, 2), true});
  state();
  auto first = runOn(pool, frames.next());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->displayID, 2u);
  runOn(pool, service->stop());
  runOn(pool, service->stop());
  EXPECT_EQ(screen->stops(), 1);
  EXPECT_TRUE(runOn(pool, frames.next()));   // the newest of the other two...
  EXPECT_FALSE(runOn(pool, frames.next()));  // ...then the end
  EXPECT_THROW(start(), CaptureError);
}

TEST_F(CaptureServiceTest, RestartsBackOffAndResetOnSuccess) {
  make();
  start();
  tovi::log::Capture logs("CaptureService");
  screen->startError = failure("no");
  screen->last()->output->streamStopped(failure("gone"));
  ASSERT_TRUE(eventually([&] { return state().restartPending; }));
  EXPECT_EQ(logs.count("Screen capture stopped: Screen capture failed: gone"), 1);
  int attempts = screen->starts();
  for (int delay : {1, 2, 4, 8, 16, 30, 30}) {
    advance(std::chrono::milliseconds(delay * 1000 - 1));
    EXPECT_EQ(screen->starts(), attempts) << "too early for the " << delay << " s wait";
    advance(1ms);
    ASSERT_TRUE(eventually([&] { return screen->starts() == attempts + 1; })) << delay;
    attempts = screen->starts();
  }
  EXPECT_EQ(logs.count("Capture restart failed: Screen capture failed: no"), 7);
  screen->startError = nullptr;
  advance(30s);
  ASSERT_TRUE(eventually([&] { return state().running; }));
  EXPECT_EQ(state().restartAttempts, 0);
  screen->last()->output->streamStopped(failure("again"));
  ASSERT_TRUE(eventually([&] { return state().restartPending; }));
  attempts = screen->starts();
  advance(1s);  // a committed start made the next wait 1 s again
  EXPECT_TRUE(eventually([&] { return screen->starts() == attempts + 1 && state().running; }));
}

TEST_F(CaptureServiceTest, StreamThatDiesWhileStartingIsRestarted) {
  for (bool duringRestart : {false, true}) {
    SCOPED_TRACE(duringRestart ? "restart" : "first start");
    screen = std::make_shared<FakeScreen>();
    if (service) runOn(pool, service->stop());
    make();
    if (duringRestart) {
      start();
      screen->holdStart = true;
      screen->last()->output->streamStopped(failure("gone"));
      ASSERT_TRUE(eventually([&] { return state().restartPending; }));
      advance(1s);
    } else {
      screen->holdStart = true;
      asio::co_spawn(pool, service->start(), asio::detached);
    }
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(screen->mutex);
      return bool(screen->heldStart);
    }));
    FakeStream* dying = screen->last();
    const std::size_t made = screen->made();
    dying->output->streamStopped(failure("died while starting"));
    Completion held;
    {
      std::lock_guard lock(screen->mutex);
      held = std::move(screen->heldStart);
      screen->holdStart = false;
    }
    held(nullptr);
    ASSERT_TRUE(eventually([&] { return state().restartPending; }));
    EXPECT_FALSE(state().running);
    const int before = screen->starts();
    advance(duringRestart ? 2s : 1s);
    EXPECT_TRUE(eventually([&] { return state().running && screen->starts() == before + 1; }));
    EXPECT_EQ(screen->made(), made + 1);
  }
}

TEST_F(CaptureServiceTest, NoticesOfReplacedStreamsAreIgnored) {
  make();
  start();
  auto oldOutput = screen->last()->output;
  oldOutput->streamStopped(failure("gone"));
  ASSERT_TRUE(eventually([&] { return state().restartPending; }));
  advance(1s);
  ASSERT_TRUE(eventually([&] { return state().running && screen->made() == 2; }));
  oldOutput->streamStopped(failure("late notice"));
  state();
  EXPECT_TRUE(state().running);
  EXPECT_FALSE(state().restartPending);
}

TEST_F(CaptureServiceTest, FailedInPlaceUpdateOnOneDisplayRestartsTheStream) {
  make(CaptureServiceConfiguration(2.0));
  start();
  screen->filterError = failure("refused");
  tovi::log::Capture logs("CaptureService");
  runOn(pool, service->updateContentFilter({"org.example.Secret"}));
  EXPECT_EQ(logs.count("Updating capture failed: Screen capture failed: refused"), 1);
  EXPECT_TRUE(state().restartPending);
  EXPECT_FALSE(state().running);
  EXPECT_EQ(screen->stops(), 1);
  screen->filterError = nullptr;
  advance(1s);
  ASSERT_TRUE(eventually([&] { return state().running && screen->made() == 2; }));
  EXPECT_TRUE(screen->last()->output->isAttached());
  EXPECT_EQ(screen->last()->filter.excludedBundleIDs,
            (std::set<std::string>{"org.example.Secret"}));
  EXPECT_EQ(state().appliedRevision, state().desiredRevision);
}

TEST_F(CaptureServiceTest, PendingRevisionIsRetriedOnOneDisplay) {
  make();
  start();
  screen->contentError = failure("busy");
  runOn(pool, service->updateContentFilter({"org.example.Secret"}));
  EXPECT_NE(state().appliedRevision, state().desiredRevision);
  EXPECT_TRUE(screen->last()->output->isAttached());
  screen->contentError = nullptr;
  advance(1s);
  EXPECT_TRUE(eventually([&] { return state().appliedRevision == state().desiredRevision; }));
  EXPECT_EQ(screen->last()->filter.excludedBundleIDs,
            (std::set<std::string>{"org.example.Secret"}));
}

TEST_F(CaptureServiceTest, IntervalWrittenAfterConstructionIsFloored) {
  make();
  start();
  for (double written : {0.0, -1.0, std::nan(""), 0.05, 0.5}) {
    CaptureServiceConfiguration c(2.0);
    c.captureInterval = written;
    runOn(pool, service->apply(c));
    EXPECT_EQ(screen->last()->configuration.minimumFrameInterval,
              std::isnan(written) || written < 0.1 ? 0.1 : written)
        << written;
  }
}

TEST_F(CaptureServiceTest, FollowsTheActiveDisplayByUpdatesOnly) {
  make();
  screen->displayCount = 2;
  screen->active = 1;
  start();
  auto* s = screen->last();
  EXPECT_EQ(s->filter.displayID, 1u);
  const auto generation = state().captureGeneration;
  screen->active = 2;
  advance(1s);
  ASSERT_TRUE(eventually([&] { return state().displayID == DisplayId(2); }));
  EXPECT_EQ(screen->last(), s);  // moved in place, not restarted
  EXPECT_EQ(s->configuration.width, 2560);
  // Frames of the replaced generation never arrive.
  auto frames = service->takeFrames();
  EXPECT_GT(state().captureGeneration, generation);
  s->output->attach(1, generation);
  s->output->deliver({std::make_shared<tovi::pixels::PixelBuffer>(2, 2), true});
  state();
  runOn(pool, service->stop());
  EXPECT_FALSE(runOn(pool, frames.next()));
}

TEST_F(CaptureServiceTest, SleepStopsAndWakeRestartsAfterOneSecond) {
  make();
  tovi::log::Capture logs("CaptureService");
  runOn(pool, service->setSystemActive(false));
  start();  // asleep: no stream, no failure
  EXPECT_FALSE(state().running);
  EXPECT_EQ(screen->starts(), 0);
  runOn(pool, service->setSystemActive(true));
  runOn(pool, service->setSystemActive(true));
  EXPECT_EQ(logs.count("Capture resuming after wake"), 1);
  advance(1s);
  ASSERT_TRUE(eventually([&] { return state().running; }));
  const int paused = logs.count("Capture paused for sleep or lock");
  runOn(pool, service->setSystemActive(false));
  runOn(pool, service->setSystemActive(false));
  EXPECT_EQ(logs.count("Capture paused for sleep or lock"), paused + 1);
  EXPECT_EQ(screen->stops(), 1);
  EXPECT_FALSE(state().running);
}
