#include "tovi/capture/x11_screen_capture.h"

#include <pthread.h>
#include <unistd.h>

#include "tovi/runtime/cpu_meter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace tovi::capture {

namespace {

class X11Stream final : public ScreenStream {
 public:
  X11Stream(std::shared_ptr<X11ScreenCapture> owner, ContentFilter filter,
            StreamConfiguration configuration, std::shared_ptr<CaptureOutput> output)
      : owner_(std::move(owner)),
        filter_(std::move(filter)),
        configuration_(configuration),
        output_(std::move(output)) {}
  ~X11Stream() override { halt(); }

  void startCapture(Completion done) override {
    {
      std::lock_guard lock(mutex_);
      if (thread_.joinable()) {
        done(std::make_exception_ptr(CaptureError::streamFailed("the stream is already running")));
        return;
      }
      stopRequested_ = false;
      thread_ = std::thread([this] { run(); });
    }
    done(nullptr);
  }

  void stopCapture(Completion done) override {
    halt();
    done(nullptr);
  }

  void updateContentFilter(ContentFilter filter, Completion done) override {
    {
      std::lock_guard lock(mutex_);
      filter_ = std::move(filter);
    }
    done(nullptr);
  }

  void updateConfiguration(StreamConfiguration configuration, Completion done) override {
    {
      std::lock_guard lock(mutex_);
      configuration_ = configuration;
    }
    wake_.notify_all();
    done(nullptr);
  }

 private:
  void halt() {
    std::thread t;
    {
      std::lock_guard lock(mutex_);
      stopRequested_ = true;
      t = std::move(thread_);
    }
    wake_.notify_all();
    if (t.joinable() && t.get_id() != std::this_thread::get_id())
      t.join();
    else if (t.joinable())
      t.detach();
  }

  void run() {
    pthread_setname_np(pthread_self(), "tovi-capture");
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      ContentFilter filter;
      StreamConfiguration configuration;
      {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, next, [&] { return stopRequested_; });
        if (stopRequested_) return;
        filter = filter_;
        configuration = configuration_;
      }
      const auto began = std::chrono::steady_clock::now();
      const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(
              flooredCaptureInterval(configuration.minimumFrameInterval)));
      next = began + interval;
      pixels::PixelBufferRef picture;
      try {
        picture = owner_->grabOnce(filter, configuration);
      } catch (...) {
        {
          std::lock_guard lock(mutex_);
          if (stopRequested_) return;
        }
        output_->streamStopped(std::current_exception());
        return;
      }
      if (picture) output_->deliver(Sample{std::move(picture), true});
    }
  }

  std::shared_ptr<X11ScreenCapture> owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;
  std::thread thread_;
  ContentFilter filter_;
  StreamConfiguration configuration_;
  std::shared_ptr<CaptureOutput> output_;
};

}  // namespace

X11ScreenCapture::X11ScreenCapture(std::shared_ptr<x11::Display> display)
    : display_(std::move(display)), grabber_(display_) {}

bool X11ScreenCapture::preflightAccess() {
  return true;
}  // a connected X client may read the screen

void X11ScreenCapture::shareableContent(
    std::function<void(std::optional<ShareableContent>, std::exception_ptr)> done) {
  ShareableContent content;
  try {
    for (const auto& m : display_->monitors())
      content.displays.push_back({m.id, m.bounds.width, m.bounds.height});
    std::unordered_set<std::int32_t> seen;
    for (const auto& w : display_->stacking()) {
      if (w.overrideRedirect || w.pid <= 0 || !seen.insert(w.pid).second) continue;
      content.applications.push_back({w.pid, display_->identify(w.client).id});
    }
  } catch (...) {
    done(std::nullopt, std::current_exception());
    return;
  }
  done(std::move(content), nullptr);
}

std::unique_ptr<ScreenStream> X11ScreenCapture::makeStream(ContentFilter filter,
                                                           StreamConfiguration configuration,
                                                           std::shared_ptr<CaptureOutput> output) {
  if (!output) throw CaptureError::streamFailed("a stream needs an output");
  return std::make_unique<X11Stream>(shared_from_this(), std::move(filter), configuration,
                                     std::move(output));
}

std::optional<DisplayId> X11ScreenCapture::activeDisplay() { return display_->activeMonitor(); }

DisplayId X11ScreenCapture::displayUnderPointer() {
  return display_->monitorUnderPointer().value_or(0);
}

std::optional<std::pair<int, int>> X11ScreenCapture::displayPixelSize(DisplayId id) {
  for (const auto& m : display_->monitors())
    if (m.id == id) return std::pair{m.bounds.width, m.bounds.height};
  return std::nullopt;
}

std::optional<std::size_t> X11ScreenCapture::activeDisplayCount() {
  return display_->monitors().size();
}

std::shared_ptr<void> X11ScreenCapture::observeScreenParameters(std::function<void()> changed) {
  auto sub = std::make_shared<x11::Display::Subscription>(
      display_->subscribe([changed = std::move(changed)](const x11::Event& e) {
        if (e.kind == x11::EventKind::monitorsChanged) changed();
      }));
  return sub;
}

pixels::PixelBufferRef X11ScreenCapture::grabOnce(const ContentFilter& filter,
                                                  const StreamConfiguration& configuration) {
  const runtime::CpuMeter::Measure cpu(runtime::CpuStage::grab);
  std::optional<x11::Rect> area;
  for (const auto& m : display_->monitors())
    if (m.id == filter.displayID) area = m.bounds;
  if (!area) throw CaptureError::streamFailed("the display is gone");

  const auto before = display_->stacking();
  // Excluded: every window of an excluded process (Tovi's own among them), and of processes whose
  // application id is excluded, popups included.
  std::unordered_set<std::int32_t> pids{std::int32_t(::getpid())};
  for (const auto& app : filter.excludedApplications) pids.insert(app.processID);
  std::vector<bool> excluded(before.size(), false);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& w = before[i];
    if (w.overrideRedirect || filter.excludedBundleIDs.empty()) continue;
    if (filter.excludedBundleIDs.count(display_->identify(w.client).id)) {
      excluded[i] = true;
      if (w.pid > 0) pids.insert(w.pid);
    }
  }
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i].pid > 0 && pids.count(before[i].pid)) excluded[i] = true;
  const auto hidden = x11::visibleParts(before, excluded);

  auto picture = grabber_.grab(*area, configuration.width, configuration.height, pool_);
  if (display_->stacking() != before) {
    ++dropped_;
    return nullptr;
  }
  x11::paintBlack(*picture, *area, hidden);
  return picture;
}

}  // namespace tovi::capture
