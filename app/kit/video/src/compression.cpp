#include "tovi/video/compression.h"

namespace tovi::video {

std::string_view rawValue(Compression compression) {
  return compression == Compression::faster ? "faster" : "smaller";
}

std::optional<Compression> compressionFromRaw(std::string_view raw) {
  for (const Compression c : allCompressions)
    if (rawValue(c) == raw) return c;
  return std::nullopt;
}

float qualityValue(Compression compression) {
  return compression == Compression::faster ? 0.6f : 0.45f;
}

media::EncoderSettings HevcSettings::encoderSettings(Compression compression) {
  // Calibrated on a scripted desktop session at 1080p (bench/media): `faster` spends little time
  // per picture, `smaller` spends more to keep an hour of ordinary work small.
  switch (compression) {
    case Compression::faster: return {"superfast", 24, keyFrameInterval};
    case Compression::smaller: return {"fast", 28, keyFrameInterval};
  }
  return {};
}

}  // namespace tovi::video
