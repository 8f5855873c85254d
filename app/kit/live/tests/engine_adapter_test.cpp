// The adapter against the real engine: the keep question and the frame it stores.
#include <gtest/gtest.h>

#include "service_fixture.h"
#include "tovi/log/log.h"

namespace tovi::live::test {
namespace {

TEST(EngineAdapter, AMalformedThumbnailIsSkippedAndReportedOncePerProcess) {
  ServiceFixture f;
  EngineAdapter first(f.engine);
  EngineAdapter second(f.engine);
  log::Capture log("EngineAdapter");
  Thumbnail bad;
  bad.width = 160;
  bad.height = 90;
  bad.luma.assign(100, 7);
  EXPECT_FALSE(first.evaluate(bad, wall(f.now), true).keep);
  bad.width = -4;  // reaches the engine as 0
  EXPECT_FALSE(second.evaluate(bad, wall(f.now), true).keep);
  EXPECT_EQ(log.entries().size(), 1u);
  EXPECT_TRUE(log.contains(
      "Thumbnail 160x90 carries 100 luma bytes, so nothing was compared; this is a capture bug"));

  Thumbnail good;
  good.width = 160;
  good.height = 90;
  good.luma.assign(160 * 90, 7);
  EXPECT_TRUE(first.evaluate(good, wall(f.now), true).keep);  // the first frame is kept
}

TEST(EngineAdapter, StoresTheFrameInTheEnginesUnits) {
  ServiceFixture f;
  EngineAdapter a(f.engine);
  const std::int64_t segment =
      a.beginSegment(QStringLiteral("segments/a.mp4"), wall(f.now), -1, 1080);
  RecordedFrame frame;
  frame.capturedAt =
      WallTime(std::chrono::nanoseconds(f.now.toMSecsSinceEpoch() * 1'000'000 + 500'000));
  frame.segmentID = segment;
  frame.ptsMilliseconds = 0;
  frame.bundleID = QStringLiteral("org.example.browser");
  frame.appName = QStringLiteral("Browser");
  frame.url = QUrl(QStringLiteral("https://example.org/a b"));
  frame.lines.push_back(
      RecognizedLine{QStringLiteral("hello"), QRectF(0.25, 0, 0.9, 0.5), TextSource::ocr, true});
  const std::int64_t id = a.recordFrame(frame);
  a.finishSegment(segment, wall(f.now.addSecs(1)), -10);
  const auto stored = f.engine->moment(id, "UTC");
  EXPECT_EQ(stored.stamp.capturedAtMs,
            f.now.toMSecsSinceEpoch() + 1);  // half a millisecond rounds up
  EXPECT_EQ(stored.url, "https://example.org/a%20b");
  ASSERT_EQ(stored.lines.size(), 1u);
  EXPECT_EQ(stored.lines[0].w, 7500);
  EXPECT_FALSE(stored.windowTitle);
}

}  // namespace
}  // namespace tovi::live::test
