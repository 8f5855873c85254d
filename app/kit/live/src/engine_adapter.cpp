#include "tovi/live/engine_adapter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "tovi/live/conversions.h"
#include "tovi/log/log.h"

namespace tovi::live {

namespace {

std::atomic<bool> invalidThumbnailReported{false};

void reportInvalidThumbnail(std::int64_t width, std::int64_t height, std::size_t bytes) {
  if (invalidThumbnailReported.exchange(true)) return;
  static const log::Category adapterLog{"EngineAdapter"};
  adapterLog.error("Thumbnail " + std::to_string(width) + "x" + std::to_string(height) +
                   " carries " + std::to_string(bytes) +
                   " luma bytes, so nothing was compared; this is a capture bug");
}

}  // namespace

std::int64_t EngineAdapter::milliseconds(WallTime at) {
  const std::int64_t ns = at.time_since_epoch().count();
  const std::int64_t whole = ns / 1'000'000;  // toward zero
  const std::int64_t rest = ns % 1'000'000;   // same sign as ns
  if (rest >= 500'000) return whole + 1;
  if (rest <= -500'000) return whole - 1;
  return whole;
}

std::uint16_t EngineAdapter::unit(double v) {
  if (!std::isfinite(v) || v < 0) return 0;  // -0.0 is not below 0 and gives 0 below
  return static_cast<std::uint16_t>(std::round(std::min(v, 1.0) * 10000.0));
}

app::FfiTextLine EngineAdapter::line(const RecognizedLine& l) {
  const QRectF& box = l.box;
  const std::uint16_t x = unit(box.x());
  const std::uint16_t y = unit(box.y());
  app::FfiTextLine out;
  out.text = l.text.toStdString();
  out.x = x;
  out.y = y;
  out.w = std::min<std::uint16_t>(10000 - x, unit(box.width()));
  out.h = std::min<std::uint16_t>(10000 - y, unit(box.height()));
  out.source = l.source == TextSource::accessibility ? app::FfiLineSource::accessibility
                                                     : app::FfiLineSource::ocr;
  return out;
}

KeepVerdict EngineAdapter::evaluate(const Thumbnail& thumbnail, WallTime at, bool focusChanged) {
  app::FfiThumbnail ffi;
  ffi.width = FfiConversions::saturated32(thumbnail.width);
  ffi.height = FfiConversions::saturated32(thumbnail.height);
  ffi.luma = thumbnail.luma;
  const app::FfiKeepDecision decision = engine_->evaluateFrame(ffi, milliseconds(at), focusChanged);
  if (decision.reason == app::FfiKeepReason::invalidThumbnail) {
    reportInvalidThumbnail(thumbnail.width, thumbnail.height, thumbnail.luma.size());
  }
  return KeepVerdict{decision.keep, decision.changeRatio};
}

std::int64_t EngineAdapter::beginSegment(const QString& relativePath, WallTime startedAt,
                                         std::int64_t width, std::int64_t height) {
  return engine_->beginSegment(relativePath.toStdString(), milliseconds(startedAt),
                               FfiConversions::saturated32(width),
                               FfiConversions::saturated32(height));
}

void EngineAdapter::finishSegment(std::int64_t id, WallTime endedAt, std::int64_t bytes) {
  engine_->finishSegment(id, milliseconds(endedAt),
                         static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)));
}

std::int64_t EngineAdapter::recordFrame(const RecordedFrame& frame) {
  app::FfiNewFrame ffi;
  ffi.capturedAtMs = milliseconds(frame.capturedAt);
  ffi.segmentId = frame.segmentID;
  ffi.ptsMs = frame.ptsMilliseconds;
  ffi.bundleId = frame.bundleID.toStdString();
  ffi.appName = frame.appName.toStdString();
  ffi.windowTitle = FfiConversions::utf8(frame.windowTitle);
  if (frame.url) ffi.url = frame.url->toString(QUrl::FullyEncoded).toStdString();
  ffi.changeRatio = frame.changeRatio;
  ffi.lines.reserve(frame.lines.size());
  for (const auto& l : frame.lines) ffi.lines.push_back(line(l));
  return engine_->recordFrame(ffi);
}

std::int64_t EngineAdapter::beginSpan(const QString& bundleID, const QString& appName,
                                      const std::optional<QString>& windowTitle,
                                      const std::optional<QUrl>& url, WallTime at) {
  std::optional<std::string> address;
  if (url) address = url->toString(QUrl::FullyEncoded).toStdString();
  return engine_->beginSpan(bundleID.toStdString(), appName.toStdString(),
                            FfiConversions::utf8(windowTitle), address, milliseconds(at));
}

void EngineAdapter::endSpan(std::int64_t id, WallTime at) {
  engine_->endSpan(id, milliseconds(at));
}

bool EngineAdapter::compactIndex() { return engine_->compactIndex(); }

}  // namespace tovi::live
