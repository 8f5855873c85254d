// The month grid's geometry, hit testing, labels, state (future cells, today, weekends, levels),
// clicks and wheel steps.
#include "tovi/ui/timeline/month_grid.h"

#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

void expectRect(const QRectF& got, const QRectF& want, const char* what) {
  EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
  EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
  EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
  EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

TEST(MonthLayout, ColumnsTable) {
  const struct {
    const char* what;
    int days;
    double width;
    int day;
    QRectF column;
    QRectF background;
  } cases[] = {
      {"31 days in 310: gap 2.2", 31, 310, 0, {1.1, 24, 7.8, 56}, {1, 20, 8, 64}},
      {"31 days in 310, last", 31, 310, 30, {301.1, 24, 7.8, 56}, {301, 20, 8, 64}},
      {"28 days in 560: gap 4.4", 28, 560, 3, {62.2, 24, 15.6, 56}, {61, 20, 18, 64}},
      {"narrow slots keep 1 point", 30, 150, 2, {11, 24, 3, 56}, {11, 20, 3, 64}},
      {"very narrow: at least 1 wide", 31, 31, 0, {1, 24, 1, 56}, {1, 20, 1, 64}},
      {"no days", 0, 300, 0, {1, 24, 1, 56}, {1, 20, 1, 64}},
  };
  for (const auto& c : cases) {
    const TimelineMonthLayout layout{c.days, c.width};
    expectRect(layout.column(c.day), c.column, c.what);
    if (c.days > 0) expectRect(layout.columnBackground(c.day), c.background, c.what);
  }
  const TimelineMonthLayout layout{31, 310};
  expectRect(layout.cellRect({2, 6}), {21.1, 38, 7.8, 56.0 / 24}, "cell");
  expectRect(layout.ringRect({2, 6}), {19.1, 36, 11.8, 56.0 / 24 + 4}, "ring");
}

TEST(MonthLayout, HitTestingTable) {
  const TimelineMonthLayout layout{31, 310};
  const struct {
    QPointF point;
    std::optional<TimelineMonthCell> cell;
  } cases[] = {
      {{0, 24}, TimelineMonthCell{0, 0}},
      {{9.99, 24.01 + 56.0 / 24}, TimelineMonthCell{0, 1}},  // the gap belongs to its day
      {{10, 79.9}, TimelineMonthCell{1, 23}},
      {{309.99, 50}, TimelineMonthCell{30, 11}},  // just inside: the last day
      {{310, 50}, std::nullopt},                  // the right edge hits nothing
      {{-0.1, 50}, std::nullopt},
      {{155, 2}, TimelineMonthCell{15, 0}},    // above the band: midnight
      {{155, 95}, TimelineMonthCell{15, 23}},  // the day numbers: 23:00
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout.cell(c.point), c.cell) << c.point.x() << "," << c.point.y();
  EXPECT_EQ((TimelineMonthLayout{0, 310}.cell({5, 30})), std::nullopt);
  EXPECT_EQ((TimelineMonthLayout{31, 0}.cell({0, 30})), std::nullopt);
}

TEST(MonthLayout, LabelsOnEveryDayOnlyWhenWide) {
  const TimelineMonthLayout narrow{31, 310}, wide{28, 560};
  std::vector<int> narrowDays, wideDays;
  for (int d = 0; d < 31; ++d)
    if (narrow.labels(d, d == 6)) narrowDays.push_back(d + 1);
  for (int d = 0; d < 28; ++d)
    if (wide.labels(d, false)) wideDays.push_back(d + 1);
  EXPECT_EQ(narrowDays,
            (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31}));
  EXPECT_EQ(narrow.labels(5, true), true);  // the cursor's day, the 6th
  EXPECT_EQ(wideDays.size(), 28u);
}

TEST(MonthWheel, StepsAndKeepsTheRest) {
  MonthWheel wheel;
  // A touchpad gesture of -60 points across: two days forward, half a day kept.
  EXPECT_EQ(wheel.step(-30, 0, true, true), (std::pair<std::int64_t, std::int64_t>{1, 0}));
  EXPECT_EQ(wheel.step(-30, 0, true, false), (std::pair<std::int64_t, std::int64_t>{1, 0}));
  EXPECT_DOUBLE_EQ(wheel.days, 0.5);
  // The next gesture starts from zero.
  EXPECT_EQ(wheel.step(-6, 0, true, true), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_DOUBLE_EQ(wheel.days, 0.25);
  // One notch of a wheel up steps one hour back; down one hour on.
  EXPECT_EQ(wheel.step(0, 1, false, false), (std::pair<std::int64_t, std::int64_t>{0, -1}));
  EXPECT_EQ(wheel.step(0, -1, false, false), (std::pair<std::int64_t, std::int64_t>{0, 1}));
  // 2.4 lines across are a day.
  MonthWheel lines;
  EXPECT_EQ(lines.step(-2.4, 0, false, false), (std::pair<std::int64_t, std::int64_t>{1, 0}));
}

class MonthGrid : public TimelineHarness {
 protected:
  void SetUp() override {
    TimelineHarness::SetUp();
    loadFirst(makeTrack(model->historyRange(reference),
                        evenly(1, at(2025, 3, 11, 0, 5), 2 * 24 * 6, 10min)));
    model->setScale(TimelineScale::month, 800);
    poll();
  }
  TimelineMonthGridState state() {
    return TimelineMonthGridState::of(model->month(), model->referenceDate());
  }
};

TEST_F(MonthGrid, StateOfTheCurrentMonth) {
  TimelineMonthGridState s = state();
  EXPECT_EQ(s.title, "March 2025");
  EXPECT_EQ(s.cursorText, "Wednesday 12, 14:00");
  EXPECT_EQ(s.dayCount, 31);
  EXPECT_EQ(s.cursor, (TimelineMonthCell{11, 14}));
  EXPECT_EQ(s.today, 11);
  EXPECT_EQ(s.weekendDays,
            (std::set<int>{0, 1, 7, 8, 14, 15, 21, 22, 28, 29}));  // 1 March 2025 is a Saturday
  EXPECT_EQ(s.lastPastCell, (TimelineMonthCell{11, 14}));
  EXPECT_TRUE(s.levels.empty());
  // Before the heat: past cells read level 0, later ones are future.
  EXPECT_EQ(s.shade({11, 14}), 0);
  EXPECT_EQ(s.shade({11, 15}), -1);
  EXPECT_EQ(s.shade({12, 0}), -1);
  std::vector<model::DayHeat> heat;
  for (int d = 0; d < 31; ++d) {
    std::vector<std::uint8_t> hours(24, static_cast<std::uint8_t>(d % 7));
    heat.push_back({at(2025, 3, 1 + d, 0, 0), at(2025, 3, 2 + d, 0, 0), hours});
  }
  memory->hourlyHeatCalls.resolve(0, heat);
  poll();
  s = state();
  EXPECT_EQ(s.levels.size(), 31u);
  EXPECT_EQ(s.shade({3, 5}), 3);
  EXPECT_EQ(s.shade({6, 5}), 5);  // a level above 5 shows as 5
  EXPECT_EQ(s.shade({11, 20}), -1);
  // A click on the cursor cell opens; elsewhere only the second click does.
  EXPECT_TRUE(s.opens({11, 14}, 1));
  EXPECT_FALSE(s.opens({3, 5}, 1));
  EXPECT_TRUE(s.opens({3, 5}, 2));
  // Equal states compare equal, so the grid does not redraw for nothing.
  EXPECT_EQ(s, state());
}

TEST_F(MonthGrid, MonthsBeforeTheReferenceHaveNoFuture) {
  model->pointMonth(at(2025, 2, 10, 9, 0));
  const TimelineMonthGridState s = state();
  EXPECT_EQ(s.title, "February 2025");
  EXPECT_EQ(s.dayCount, 28);
  EXPECT_EQ(s.today, std::nullopt);
  EXPECT_EQ(s.lastPastCell, (TimelineMonthCell{28, 0}));
  EXPECT_EQ(s.shade({27, 23}), 0);
}

TEST(MonthGridState, WithoutAMonthNothingIsFutureAndNoColumns) {
  TimelineMonthGridState s;
  EXPECT_EQ(s.shade({0, 0}), 0);
  EXPECT_EQ(s.dayCount, 0);
}

}  // namespace
}  // namespace tovi::ui::test
