/*
 * Checks that raw names round-trip exactly and case-sensitively, the two quality values, and that
 * smaller uses a higher CRF and a different preset than faster, with the same key frame interval.
 */
#include "tovi/video/compression.h"

#include <gtest/gtest.h>

namespace tovi::video {
namespace {

TEST(CompressionTest, RawValuesMatchExactly) {
  EXPECT_EQ(compressionFromRaw("faster"), Compression::faster);
  EXPECT_EQ(compressionFromRaw("smaller"), Compression::smaller);
  // Case, empty, padded and prefix-only strings must all be rejected.
  for (const char* other : {"Smaller", "FASTER", "", " smaller", "small"})
    EXPECT_FALSE(compressionFromRaw(other)) << other;
  for (const Compression c : allCompressions) EXPECT_EQ(compressionFromRaw(rawValue(c)), c);
  EXPECT_FLOAT_EQ(qualityValue(Compression::faster), 0.6f);
  EXPECT_FLOAT_EQ(qualityValue(Compression::smaller), 0.45f);
}

TEST(CompressionTest, SmallerSpendsMoreTimeForFewerBytes) {
  const auto faster = HevcSettings::encoderSettings(Compression::faster);
  const auto smaller = HevcSettings::encoderSettings(Compression::smaller);
  EXPECT_GT(smaller.crf, faster.crf);
  EXPECT_NE(smaller.preset, faster.preset);
  EXPECT_EQ(faster.keyFrameInterval, HevcSettings::keyFrameInterval);
  EXPECT_EQ(smaller.keyFrameInterval, HevcSettings::keyFrameInterval);
}

}  // namespace
}  // namespace tovi::video
