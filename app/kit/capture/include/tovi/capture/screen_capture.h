#pragma once
// What the capture service needs of the screen: the displays and applications that can be
// captured, and streams of one display without some applications. The X11 implementation is
// X11ScreenCapture; tests supply their own.
#include "tovi/capture/captured_frame.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovi::capture {

struct ShareableDisplay {
  DisplayId displayID = 0;
  int width = 0;  // pixels
  int height = 0;
};

struct ShareableApplication {
  std::int32_t processID = 0;
  std::string bundleIdentifier;  // the desktop-entry id, or its fallback
};

struct ShareableContent {
  std::vector<ShareableDisplay> displays;
  std::vector<ShareableApplication> applications;
};

struct ContentFilter {
  DisplayId displayID = 0;
  std::vector<ShareableApplication> excludedApplications;
  // Also left out: windows of applications with these ids that start after the filter was made.
  std::set<std::string> excludedBundleIDs;
};

struct StreamConfiguration {
  int width = 0;
  int height = 0;
  std::uint32_t pixelFormat = pixels::kBGRA;
  bool showsCursor = false;
  int queueDepth = 3;
  double minimumFrameInterval = 2.0;  // seconds
};

using Completion = std::function<void(std::exception_ptr)>;  // null: success

// One running capture. Its samples and its stop notice go to the CaptureOutput it was made with,
// from the stream's own thread. Completions may come on any thread.
class ScreenStream {
 public:
  virtual ~ScreenStream() = default;
  virtual void startCapture(Completion done) = 0;
  virtual void stopCapture(Completion done) = 0;
  virtual void updateContentFilter(ContentFilter filter, Completion done) = 0;
  virtual void updateConfiguration(StreamConfiguration configuration, Completion done) = 0;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Whether the screen may be captured at all; never asks the user.
  virtual bool preflightAccess() = 0;
  virtual void shareableContent(
      std::function<void(std::optional<ShareableContent>, std::exception_ptr)> done) = 0;
  // Throws when the output cannot be added.
  virtual std::unique_ptr<ScreenStream> makeStream(ContentFilter filter,
                                                   StreamConfiguration configuration,
                                                   std::shared_ptr<CaptureOutput> output) = 0;
  // The display holding the largest part of the focused window; nothing when unknown.
  virtual std::optional<DisplayId> activeDisplay() = 0;
  virtual DisplayId displayUnderPointer() = 0;
  // Pixel size of a display; nothing when it is gone.
  virtual std::optional<std::pair<int, int>> displayPixelSize(DisplayId display) = 0;
  virtual std::optional<std::size_t> activeDisplayCount() = 0;
  // Calls `changed` (from any thread) whenever displays are added, removed or resized, until the
  // returned token is destroyed.
  virtual std::shared_ptr<void> observeScreenParameters(std::function<void()> changed) = 0;
};

}  // namespace tovi::capture
