#include "tovi/capture/captured_frame.h"

#include "tovi/log/log.h"

#include <cmath>

namespace tovi::capture {
namespace {
std::string messageFor(CaptureError::Kind kind, const std::string& text) {
  switch (kind) {
    case CaptureError::Kind::streamFailed: return "Screen capture failed: " + text;
    case CaptureError::Kind::permissionDenied: return "Screen Recording permission is missing.";
    case CaptureError::Kind::noDisplay: return "No display is available for capture.";
    case CaptureError::Kind::stopped: return "The capture service is stopped.";
  }
  return {};
}
}  // namespace

CaptureError::CaptureError(Kind kind, std::string text)
    : std::runtime_error(messageFor(kind, text)), kind_(kind), text_(std::move(text)) {}

double flooredCaptureInterval(double seconds) {
  if (std::isnan(seconds) || seconds < kMinimumCaptureInterval) return kMinimumCaptureInterval;
  return seconds;
}

pixels::PixelBufferRef CapturedFrame::copy(const pixels::PixelBuffer* source) {
  if (!source || source->format() != pixels::kBGRA) return nullptr;
  return pixels::copyOf(*source);
}

CapturedFrame CapturedFrame::deepCopy() const {
  auto copied = copy(pixelBuffer.get());
  if (!copied) return *this;
  return {std::move(copied), capturedAt, displayID};
}

SecureInput& SecureInput::shared() {
  static SecureInput flag;
  return flag;
}

CaptureOutput::CaptureOutput(DisplayId displayID, std::uint64_t generation, FrameHandler onFrame,
                             StopHandler onStop, const SecureInput& secureInput)
    : source_(Source{displayID, generation}),
      onFrame_(std::move(onFrame)),
      onStop_(std::move(onStop)),
      secureInput_(secureInput) {}

void CaptureOutput::attach(DisplayId displayID, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  source_ = Source{displayID, generation};
}

void CaptureOutput::detach() {
  std::lock_guard lock(mutex_);
  source_.reset();
}

bool CaptureOutput::isAttached() const {
  std::lock_guard lock(mutex_);
  return source_.has_value();
}

void CaptureOutput::deliver(const Sample& sample) {
  if (secureInput_.isActive()) return;
  std::optional<Source> source;
  {
    std::lock_guard lock(mutex_);
    source = source_;
  }
  if (!source || !sample.complete || !sample.buffer) return;
  if (sample.buffer->format() != pixels::kBGRA) {
    static const log::Category category{"CaptureOutput"};
    category.error("Received a non-BGRA frame");
    return;
  }
  if (onFrame_)
    onFrame_(CapturedFrame{sample.buffer, std::chrono::system_clock::now(), source->displayID},
             source->generation);
}

void CaptureOutput::streamStopped(std::exception_ptr error) {
  if (onStop_) onStop_(std::move(error));
}

}  // namespace tovi::capture
