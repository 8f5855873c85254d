/*
 * Checks the chart geometry helpers against fixed numbers: activity bar widths, positions and
 * category stacks, empty-chart detection, label centring, list bar scaling, heat strip bars, and
 * hour labels on the heat strip axis. Each case states an input size and the expected rectangles
 * or positions, so the worked figures sit beside the cases.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <cmath>

#include "tovi/ui/activity/activity_geometry.h"
#include "tovi_qt_printers.h"

namespace tovi::ui {
namespace {

using model::ActivityBucket;
using model::ActivityCategory;
using C = ActivityCategory;

// A bucket with only per-category seconds; start and end keep their defaults.
ActivityBucket bucket(std::map<ActivityCategory, double> byCategory) {
  ActivityBucket b;
  b.byCategory = std::move(byCategory);
  return b;
}

// n identical buckets, each holding the given seconds of building.
std::vector<ActivityBucket> buckets(std::size_t n, double seconds) {
  return std::vector<ActivityBucket>(n, bucket({{C::building, seconds}}));
}

TEST(ActivityChartBars, WidthsPositionsAndCornersFollowTheSlot) {
  struct Case {
    std::size_t count;
    double width;
    double barWidth;
    double radius;
    double firstX;
  };
  const Case cases[] = {
      {2, 200, 48, 6, 26},       // 100 pt slots: capped at 48, centred
      {10, 200, 12, 6, 4},       // 20 pt slots: 60 %
      {10, 100, 8, 4, 1},        // 10 pt slots: at least 8
      {30, 180, 8, 4, -1},       // 6 pt slots: 8 pt bars overlap their neighbours
      {1, 80, 48, 6, 16},        // exactly 80 pt: 48
      {3, 40, 8, 4, 2.6666667},  // 13.33 pt slots: 8
  };
  // Expected first-bar x is the bar centred in its slot: (100 - 48) / 2 = 26, (6 - 8) / 2 = -1,
  // and (13.33 - 8) / 2 ≈ 2.667. The last bar's centre must sit at the middle of the last slot.
  for (const Case& c : cases) {
    const auto bars = chartBars(buckets(c.count, 60), QSizeF(c.width, 190));
    ASSERT_EQ(bars.size(), c.count) << c.count << " on " << c.width;
    EXPECT_NEAR(bars[0].outline.width(), c.barWidth, 1e-6) << c.count << " on " << c.width;
    EXPECT_NEAR(bars[0].cornerRadius, c.radius, 1e-6);
    EXPECT_NEAR(bars[0].outline.x(), c.firstX, 1e-6);
    const double slot = c.width / static_cast<double>(c.count);
    EXPECT_NEAR(bars.back().outline.center().x(), slot * (static_cast<double>(c.count) - 0.5),
                1e-6);
  }
}

TEST(ActivityChartBars, StacksCategoriesOnOneScaleAndSkipsTinyBars) {
  // Building sits at the bottom, other at the top, no gap for a missing or empty category; the
  // tallest bucket fills the canvas; a bar of 1 pt or less is not drawn.
  const std::vector<ActivityBucket> list{
      bucket({{C::other, 30}, {C::building, 60}, {C::talking, 0}, {C::reading, 10}}),  // 100 s
      bucket({{C::reading, 50}}),                                                      // 50 s
      bucket({{C::building, 0.5}}),                                                    // 0.95 pt
      bucket({}),
  };
  // The tallest bucket (100 s) fills 190 pt, so each second is 1.9 pt: building 60 s is 114 pt,
  // the 50 s bucket is 95 pt, and 0.5 s is 0.95 pt and is skipped. The empty bucket gives no bar
  // either, and bars keep their bucket index.
  const auto bars = chartBars(list, QSizeF(400, 190));
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].bucket, 0u);
  EXPECT_EQ(bars[1].bucket, 1u);
  EXPECT_NEAR(bars[0].outline.top(), 0, 1e-9);
  EXPECT_NEAR(bars[0].outline.bottom(), 190, 1e-9);
  ASSERT_EQ(bars[0].segments.size(), 3u);
  EXPECT_EQ(bars[0].segments[0].category, C::building);
  EXPECT_EQ(bars[0].segments[1].category, C::reading);
  EXPECT_EQ(bars[0].segments[2].category, C::other);
  EXPECT_NEAR(bars[0].segments[0].rect.bottom(), 190, 1e-9);
  EXPECT_NEAR(bars[0].segments[0].rect.height(), 114, 1e-9);
  EXPECT_NEAR(bars[0].segments[1].rect.bottom(), bars[0].segments[0].rect.top(), 1e-9);
  EXPECT_NEAR(bars[0].segments[2].rect.top(), 0, 1e-9);
  EXPECT_NEAR(bars[1].outline.height(), 95, 1e-9);
}

// The scale never drops below 1 s: a 0.5 s bucket draws half the 190 pt height, 95. An empty list
// gives no bars.
TEST(ActivityChartBars, ScaleIsAtLeastOneSecond) {
  const auto bars = chartBars({bucket({{C::reading, 0.5}})}, QSizeF(100, 190));
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NEAR(bars[0].outline.height(), 95, 1e-9);
  EXPECT_TRUE(chartBars({}, QSizeF(100, 190)).empty());
}

// A single bucket with 0.1 s is enough to count as not empty.
TEST(ActivityChartBars, EmptyTextShowsWhenNoBucketHasTime) {
  EXPECT_TRUE(chartIsEmpty({}));
  EXPECT_TRUE(chartIsEmpty(buckets(24, 0)));
  std::vector<ActivityBucket> one = buckets(24, 0);
  one[5] = bucket({{C::talking, 0.1}});
  EXPECT_FALSE(chartIsEmpty(one));
}

TEST(ActivityChartLabels, CentresKeepClearOfTheSides) {
  struct Case {
    double fraction, width, x;
  };
  // At 600 wide, 0 moves in to 20 and 0.99 * 600 = 594 moves in to 580, while 0.25 stays at 150.
  // On a 30 pt width both cases land at 10.
  const Case cases[] = {
      {0, 600, 20}, {0.25, 600, 150}, {0.99, 600, 580}, {0.5, 30, 10}, {0, 30, 10}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(chartLabelCenterX(c.fraction, c.width), c.x) << c.fraction;
}

// The list scale is the largest value, but never below 1. Widths are value / scale * width with a
// 2 pt floor: 1200 / 3600 * 300 = 100, and 0 gives 2.
TEST(ActivityListBars, ScaleAndMinimumWidth) {
  EXPECT_DOUBLE_EQ(listScale({}), 1);
  EXPECT_DOUBLE_EQ(listScale({0.25, 0.5}), 1);
  EXPECT_DOUBLE_EQ(listScale({3600, 1200}), 3600);
  EXPECT_DOUBLE_EQ(listBarWidth(3600, 3600, 200), 200);
  EXPECT_DOUBLE_EQ(listBarWidth(1200, 3600, 300), 100);
  EXPECT_DOUBLE_EQ(listBarWidth(0, 1, 300), 2);
  EXPECT_DOUBLE_EQ(listBarWidth(0.5, 1, 300), 150);
}

TEST(HeatStripBars, SlotsLevelsAndClamps) {
  struct Case {
    std::size_t count;
    double width, barWidth;
  };
  // 48 slots on 288 pt are 6 pt each. The bar's corner radius is always half its width.
  const Case cases[] = {
      {48, 288, 4.44},      // 6 pt slots
      {48, 48 * 1.3, 1},    // under 1.35 pt: 1 pt bars
      {48, 48 * 0.8, 0.8},  // under 1 pt: the bars fill their slots
  };
  for (const Case& c : cases) {
    const auto bars = heatBars(std::vector<std::uint8_t>(c.count, 3), QSizeF(c.width, 28));
    ASSERT_EQ(bars.size(), c.count);
    EXPECT_NEAR(bars[0].rect.width(), c.barWidth, 1e-9) << c.width;
    EXPECT_NEAR(bars[0].cornerRadius, c.barWidth / 2, 1e-9);
  }
  const auto sixes = heatBars(std::vector<std::uint8_t>(48, 1), QSizeF(288, 28));
  // The gap is the slot minus the bar: 6 - 4.44 = 1.56.
  EXPECT_NEAR(sixes[1].rect.left() - sixes[0].rect.right(), 1.56, 1e-9);

  // Slots are 10 pt. Zeros draw nothing, so five levels give three bars. Level 1 is 7.84 pt high
  // and level 5 fills all 28; the bar for 7 sits in slot 3, 7.4 pt wide and centred.
  const auto mixed = heatBars({0, 1, 5, 7, 0}, QSizeF(50, 28));
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].level, 1);
  EXPECT_NEAR(mixed[0].rect.height(), 7.84, 1e-9);
  EXPECT_NEAR(mixed[0].rect.bottom(), 28, 1e-9);
  EXPECT_EQ(mixed[1].level, 5);
  EXPECT_NEAR(mixed[1].rect.height(), 28, 1e-9);
  EXPECT_EQ(mixed[2].level, 5);  // 7 draws as 5
  EXPECT_NEAR(mixed[2].rect.left(), 10 * 3 + (10 - 7.4) / 2, 1e-9);
  EXPECT_TRUE(heatBars({}, QSizeF(288, 28)).empty());
  // The baseline is a 1 pt line along the bottom of the strip.
  EXPECT_EQ(heatBaseline(QSizeF(288, 28)), QRectF(0, 27, 288, 1));
}

// Every character 5 pt wide: "Now" 15, "06:00" 25.
double fiveEach(const QString& text) { return 5.0 * static_cast<double>(text.size()); }

// A wall time on a fixed Berlin day.
QDateTime today(int h, int m = 0) {
  return QDateTime(QDate(2025, 6, 10), QTime(h, m), QTimeZone(QByteArrayLiteral("Europe/Berlin")));
}

TEST(HeatStripAxis, LabelsStandAtTheirHoursAndGiveWay) {
  const LocalCalendar berlin(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
  const auto axis = [&](std::optional<model::DateRange> range, double width) {
    return heatAxisLabels(range, width, fiveEach, berlin);
  };
  // "Now" is 15 pt wide at x 285, so it ends at the strip's right edge; x is a label's left edge.
  const AxisLabel now{QStringLiteral("Now"), 285};
  struct Case {
    const char* name;
    std::optional<model::DateRange> range;
    std::vector<AxisLabel> labels;
  };
  // Hours stand at their share of the range: from midnight to ten on 300 pt, 06:00 is at 300 * 6 /
  // 10 = 180. No range gives no labels, and an empty range gives only "Now".
  const Case cases[] = {
      {"no range", std::nullopt, {}},
      {"empty range", model::DateRange(today(0), today(0)), {now}},
      {"midnight to ten",
       model::DateRange(today(0), today(10)),
       {now, {QStringLiteral("06:00"), 180}, {QStringLiteral("00:00"), 0}}},
      // 06:00 stands at 300 * 6 / 6.25 = 288: past "Now", so it gives way and 00:00 is tried.
      {"just after six",
       model::DateRange(today(0), today(6, 15)),
       {now, {QStringLiteral("00:00"), 0}}},
      // 06:00 at 240: its right edge 265 stays 8 pt clear of "Now" at 285 minus the gap, 277.
      {"half past seven",
       model::DateRange(today(0), today(7, 30)),
       {now, {QStringLiteral("06:00"), 240}, {QStringLiteral("00:00"), 0}}},
      // The whole day: each label 8 pt clear of the next; 18:00 at 225 fits, 12:00 at 150...
      {"whole day",
       model::DateRange(today(0), today(23, 59).addSecs(60)),
       {now,
        {QStringLiteral("18:00"), 225},
        {QStringLiteral("12:00"), 150},
        {QStringLiteral("06:00"), 75},
        {QStringLiteral("00:00"), 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(axis(c.range, 300), c.labels) << c.name;
  // On a narrow strip the later hours win and the others give way.
  const auto narrow = axis(model::DateRange(today(0), today(23, 59).addSecs(60)), 100);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[1].text, QStringLiteral("12:00"));
  EXPECT_EQ(narrow[2].text, QStringLiteral("00:00"));
  // Each hour label's right edge (x + 25) plus the 8 pt gap must stay left of the previous label.
  for (std::size_t i = 2; i < narrow.size(); ++i)
    EXPECT_LE(narrow[i].x + 25 + 8, narrow[i - 1].x + 1e-9);
}

TEST(HeatStripAxis, ClockChangeDaysPlaceHoursByTheWallClock) {
  // 30 March 2025 in Berlin has 23 hours: 06:00 is 5 hours after midnight.
  const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
  const LocalCalendar berlin(zone);
  const QDateTime start(QDate(2025, 3, 30), QTime(0, 0), zone);
  const QDateTime end(QDate(2025, 3, 31), QTime(0, 0), zone);
  const auto labels = heatAxisLabels(model::DateRange(start, end), 230, fiveEach, berlin);
  ASSERT_GE(labels.size(), 2u);
  const auto six = std::find_if(labels.begin(), labels.end(), [](const AxisLabel& l) {
    return l.text == QStringLiteral("06:00");
  });
  ASSERT_NE(six, labels.end());
  // 230 pt over 23 hours is 10 pt an hour, so 06:00 stands at 50.
  EXPECT_NEAR(six->x, 230.0 * 5 / 23, 1e-9);
}

}  // namespace
}  // namespace tovi::ui
