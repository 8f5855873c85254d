#pragma once
// The two qualities segments are encoded at, and the encoder settings each stands for.
#include "tovi/media/hevc_writer.h"

#include <array>
#include <optional>
#include <string_view>

namespace tovi::video {

enum class Compression { faster, smaller };

inline constexpr std::array<Compression, 2> allCompressions{Compression::faster,
                                                            Compression::smaller};

std::string_view rawValue(Compression compression);
// Exact, case-sensitive match of a raw value.
std::optional<Compression> compressionFromRaw(std::string_view raw);
// The quality between 0 and 1 each compression is named by (lower is smaller and coarser).
float qualityValue(Compression compression);

// The HEVC settings of every segment: libx265 without reordering or lookahead; the compression
// picks the preset and the constant rate factor (calibrated with bench/media).
struct HevcSettings {
  // Pictures from one key frame to the next, at most: a picture read at random decodes at most
  // this many (about 5 ms each at 1080p). Far below the 300 s a segment spans at the expected
  // 1 picture a second: a key frame every 300 pictures made a warm random read 5 times slower
  // for 40 % less storage.
  static constexpr int keyFrameInterval = 10;
  static media::EncoderSettings encoderSettings(Compression compression);
};

}  // namespace tovi::video
