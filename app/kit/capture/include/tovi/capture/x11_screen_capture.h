#pragma once
// Screen capture on an X11 display: streams grab the chosen monitor at the set interval with
// MIT-SHM, paint the visible parts of excluded applications' windows (and Tovi's own) black, and
// drop a grab during which the stacking of windows changed.
#include "tovi/capture/screen_capture.h"
#include "tovi/x11/display.h"
#include "tovi/x11/grabber.h"

#include <atomic>
#include <memory>

namespace tovi::capture {

class X11ScreenCapture final : public ScreenCapture,
                               public std::enable_shared_from_this<X11ScreenCapture> {
 public:
  explicit X11ScreenCapture(std::shared_ptr<x11::Display> display);

  bool preflightAccess() override;
  void shareableContent(
      std::function<void(std::optional<ShareableContent>, std::exception_ptr)> done) override;
  std::unique_ptr<ScreenStream> makeStream(ContentFilter filter, StreamConfiguration configuration,
                                           std::shared_ptr<CaptureOutput> output) override;
  std::optional<DisplayId> activeDisplay() override;
  DisplayId displayUnderPointer() override;
  std::optional<std::pair<int, int>> displayPixelSize(DisplayId display) override;
  std::optional<std::size_t> activeDisplayCount() override;
  std::shared_ptr<void> observeScreenParameters(std::function<void()> changed) override;

  // Grabs dropped because windows moved during them (for tests and diagnostics).
  std::uint64_t droppedGrabs() const noexcept { return dropped_.load(); }

  // One grab of `filter`'s display at `configuration`'s size, excluded windows painted black;
  // nothing when the stacking changed during the grab. Throws x11::X11Error.
  pixels::PixelBufferRef grabOnce(const ContentFilter& filter,
                                  const StreamConfiguration& configuration);

 private:
  std::shared_ptr<x11::Display> display_;
  x11::Grabber grabber_;
  pixels::PixelBufferPool pool_{6};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace tovi::capture
