#include "tovi/recording/recorder_factory.h"

#include "tovi/capture/x11_screen_capture.h"
#include "tovi/context/accessibility_text.h"
#include "tovi/context/x11_focus_source.h"
#include "tovi/live/engine_adapter.h"
#include "tovi/log/log.h"
#include "tovi/recording/recorder.h"
#include "tovi/session/desktop_session.h"
#include "tovi/text/text_recognizer.h"
#include "tovi/x11/display.h"

namespace tovi::recording {
namespace {

const log::Category factoryLog{"Recorder"};

asio::awaitable<context::AccessibilityReading> readWindow(
    std::shared_ptr<context::AccessibilityTextReader> reader, std::shared_ptr<x11::Display> display,
    context::FocusContext focus, capture::DisplayId displayID) {
  QRectF bounds;
  for (const auto& m : display->monitors()) {
    if (m.id == displayID) bounds = QRectF(m.bounds.x, m.bounds.y, m.bounds.width, m.bounds.height);
  }
  if (bounds.isEmpty()) co_return context::AccessibilityReading::empty();
  auto op = reader->read(focus.bundleID, focus.processID, bounds);
  co_return co_await std::move(op);
}

}  // namespace

live::RecorderFactory desktopRecorderFactory() {
  return [](const QString& dataDirectory, std::shared_ptr<live::EngineAdapter> adapter,
            const live::RecorderConfiguration& configuration) -> std::shared_ptr<live::Recorder> {
    RecorderParts parts;
    parts.dataDirectory = dataDirectory.toStdString();
    parts.keepEvaluator = adapter;
    parts.memoryWriter = adapter;
    std::shared_ptr<x11::Display> display;
    try {
      display = x11::Display::open();
    } catch (const std::exception& e) {
      factoryLog.error(std::string("The X display is not reachable: ") + e.what());
    }
    if (display) {
      auto screen = std::make_shared<capture::X11ScreenCapture>(display);
      parts.preflight = [screen] { return screen->preflightAccess(); };
      std::set<std::string> excluded;
      for (const auto& id : configuration.excludedBundleIDs) excluded.insert(id.toStdString());
      parts.capture = capture::CaptureService::make(
          screen, capture::CaptureServiceConfiguration(configuration.captureInterval, excluded));
      parts.focusTracker = context::FocusTracker::make(
          std::make_shared<context::X11FocusSource>(display), configuration.idleThreshold);
      parts.secureInput = [] { return context::FocusTracker::isSecureInputActive(); };
      auto reader = std::make_shared<context::AccessibilityTextReader>();
      parts.readAccessibility = [reader, display](context::FocusContext focus,
                                                  capture::DisplayId id) {
        return readWindow(reader, display, std::move(focus), id);
      };
    } else {
      parts.preflight = [] { return false; };
    }
    parts.segmentWriter = video::SegmentWriter::create(
        parts.dataDirectory,
        configuration.compression == live::Compression::faster ? video::Compression::faster
                                                               : video::Compression::smaller,
        configuration.segmentDuration);
    parts.activity = std::make_shared<context::SystemActivityMonitor>(
        std::make_shared<session::DesktopSession>(session::DesktopSession::defaults()));
    parts.textReading = TextReading::over(std::make_shared<text::TextRecognizer>());
    return Recorder::make(std::move(parts), configuration);
  };
}

}  // namespace tovi::recording
