#include "tovi/recording/recorder_factory.h"

#include "tovi/capture/x11_screen_capture.h"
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

std::vector<live::RecognizedLine> converted(const std::vector<text::RecognizedLine>& lines) {
  std::vector<live::RecognizedLine> out;
  out.reserve(lines.size());
  for (const auto& l : lines) {
    out.push_back({l.text, l.box,
                   l.source == text::TextSource::accessibility ? live::TextSource::accessibility
                                                               : live::TextSource::ocr,
                   l.boxIsExact});
  }
  return out;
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
    auto recognizer = std::make_shared<text::TextRecognizer>();
    parts.readText =
        [recognizer](
            capture::CapturedFrame frame) -> asio::awaitable<std::vector<live::RecognizedLine>> {
      const pixels::PixelBuffer& b = *frame.pixelBuffer;
      text::TextFrame t{ocr::BgraView{b.data(), b.width(), b.height(),
                                      static_cast<std::ptrdiff_t>(b.bytesPerRow())},
                        frame.pixelBuffer};
      auto op = recognizer->recognizeText(std::move(t));
      const auto lines = co_await std::move(op);
      co_return converted(lines);
    };
    return Recorder::make(std::move(parts), configuration);
  };
}

}  // namespace tovi::recording
