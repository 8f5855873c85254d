// The adapter's units and the conversions of engine records into model values.
#include "tovi/live/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "live_test_support.h"
#include "tovi/live/engine_adapter.h"

namespace tovi::live {
namespace {

using namespace std::chrono;
using FC = FfiConversions;

TEST(EngineAdapterUnits, DatesRoundHalfAwayFromZero) {
  struct Case {
    std::int64_t ns;
    std::int64_t ms;
  } cases[] = {{2'062'500'000, 2063},
               {-2'062'500'000, -2063},
               {2'062'499'999, 2062},
               {-2'062'499'999, -2062},
               {0, 0},
               {999'999, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(EngineAdapter::milliseconds(WallTime(nanoseconds(c.ns))), c.ms) << c.ns;
  }
}

TEST(EngineAdapterUnits, LineBoxesStayInsideTheFrame) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    QRectF box;
    std::uint16_t x, y, w, h;
  } cases[] = {
      {QRectF(0.25, 0, 0.9, 0.01), 2500, 0, 7500, 100},      // cut at the right edge
      {QRectF(0, 0, 1.7, 0.5), 0, 0, 10000, 5000},           // wider than the frame
      {QRectF(-0.1, 0.2, inf, nan), 0, 2000, 0, 0},          // negative, infinite, not a number
      {QRectF(0.125, 1.0, 0.1, 0.1), 1250, 10000, 1000, 0},  // on the bottom edge
      {QRectF(-0.0, 0.5, 0.5, 0.5), 0, 5000, 5000, 5000},
  };
  for (const auto& c : cases) {
    const auto line =
        EngineAdapter::line(RecognizedLine{QStringLiteral("t"), c.box, TextSource::ocr, true});
    EXPECT_EQ(line.x, c.x);
    EXPECT_EQ(line.y, c.y);
    EXPECT_EQ(line.w, c.w);
    EXPECT_EQ(line.h, c.h);
  }
  EXPECT_EQ(
      EngineAdapter::line(RecognizedLine{QStringLiteral("a"), {}, TextSource::accessibility, false})
          .source,
      app::FfiLineSource::accessibility);
}

TEST(FfiConversions, RangesAndUnits) {
  EXPECT_EQ(FC::range(5000, 3000), model::DateRange(FC::date(5000), FC::date(5000)));
  EXPECT_EQ(FC::saturated(std::numeric_limits<std::uint64_t>::max()),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(FC::saturated32(-3), 0u);
  EXPECT_EQ(FC::saturated32(5'000'000'000), 4'294'967'295u);
  const auto line = FC::line(app::FfiTextLine{"x", 2500, 0, 7500, 100, app::FfiLineSource::ocr});
  EXPECT_EQ(line.box, QRectF(0.25, 0, 0.75, 0.01));
  EXPECT_FALSE(FC::url(std::string("http://exa mple.org/%zz")));
  EXPECT_EQ(FC::url(std::string("https://example.org/a"))->host(), QStringLiteral("example.org"));
}

TEST(FfiConversions, TimelineSpansAreCutToTheSlice) {
  app::FfiTimeline t;
  t.startMs = 10'000;
  t.endMs = 20'000;
  t.spans.push_back(
      app::FfiSpan{1, "a", "A", std::nullopt, std::nullopt, 5'000, std::nullopt});  // open, before
  t.spans.push_back(
      app::FfiSpan{2, "b", "B", "title", std::nullopt, 2'000, 4'000});  // ended before
  t.spans.push_back(
      app::FfiSpan{3, "c", "C", std::nullopt, std::nullopt, 12'000, 30'000});  // ends after
  const auto slice = FC::timeline(t);
  ASSERT_EQ(slice.segments.size(), 3u);
  EXPECT_EQ(slice.segments[0].range, FC::range(10'000, 20'000));
  EXPECT_EQ(slice.segments[1].range, FC::range(10'000, 10'000));
  EXPECT_EQ(slice.segments[2].range, FC::range(12'000, 20'000));
  EXPECT_EQ(slice.segments[1].windowTitle, QStringLiteral("title"));
}

TEST(FfiConversions, RecordsIntoModelValues) {
  app::FfiActivity a;
  a.categories = {{app::FfiCategory::reading, 60'000}, {app::FfiCategory::reading, 30'000}};
  a.buckets = {app::FfiBucket{0, 3'600'000, 1000, 0, 0, 0}};
  EXPECT_EQ(FC::activity(a).categories.at(model::ActivityCategory::reading), 90.0);
  EXPECT_EQ(FC::activity(a).buckets[0].byCategory.size(), 4u);

  app::FfiMoment m;
  m.stamp = app::FfiFrameStamp{7, 1000, 0.5f};
  m.url = "not a url at all://";
  m.onScreenFromMs = 500;
  const auto detail = FC::detail(m, {});
  EXPECT_FALSE(detail.moment.url);
  EXPECT_FALSE(detail.onScreen);

  app::FfiTrack track;
  track.frames = {app::FfiTrackFrame{1, 0, 0.1f, 0}, app::FfiTrackFrame{2, 10, 0.2f, 1},
                  app::FfiTrackFrame{3, 20, 0.3f, 2}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    track.segments.push_back(
        app::FfiTrackSegment{"z" + std::to_string(2 - i), "Z", {}, {}, i, i, 0, 0, false});
  }
  const auto converted = FC::track(track);
  ASSERT_EQ(converted.segments().size(), 3u);
  for (std::int64_t i = 0; i < 3; ++i)
    EXPECT_EQ(converted.segments()[static_cast<std::size_t>(i)].id, i);

  model::ToviSettings s;
  s.captureIntervalSeconds = -3;
  s.storageLimitGigabytes.reset();
  const auto record = FC::settings(s);
  EXPECT_EQ(record.captureIntervalSeconds, 0u);
  EXPECT_FALSE(record.storageLimitGigabytes);
  EXPECT_EQ(FC::settings(FC::settings(model::ToviSettings())), model::ToviSettings());

  app::FfiTodaySummary today;
  today.keptBytes = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(FC::today(today, {}).keptBytes, std::numeric_limits<std::int64_t>::max());
}

TEST(FfiConversions, ExclusionsAlsoCoverTheLocalIdOfAStoredApplication) {
  model::ToviSettings s;
  s.excludedApps = {model::AppRef("com.1password.1password", "1Password"),
                    model::AppRef("org.gnome.Terminal", "Terminal")};
  const auto ids = FC::configuration(s).excludedBundleIDs;
  for (const char* id : {"com.1password.1password", "1password", "org.gnome.Terminal"})
    EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
  EXPECT_EQ(ids.size(), 3u);
}

}  // namespace
}  // namespace tovi::live
