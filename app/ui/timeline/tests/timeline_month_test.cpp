// The month scale: its cursor, its heat and the track that follows the cursor.
#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

// Every test starts on the month scale with a two-day track loaded and the month's heat request
// issued but not yet answered.
class Month : public TimelineHarness {
 protected:
  // Yesterday and today up to the present, a frame every ten minutes (ids 1 on).
  void SetUp() override {
    TimelineHarness::SetUp();
    // 288 frames ten minutes apart from 11 March 00:05 end at 23:55 on 12 March; the middle of
    // each hour has equally near frames at :25 and :35, and the tests expect the earlier one.
    loadFirst(makeTrack(model->historyRange(reference),
                        evenly(1, at(2025, 3, 11, 0, 5), 2 * 24 * 6, 10min)));
    model->setScale(TimelineScale::sixHours, 800);
    model->setScale(TimelineScale::month, 800);
    poll();
  }
  TimelineMonth& month() { return model->month(); }
  QDateTime cursorStart() { return month().cursor()->start; }
  // One entry per day from 1 March, midnight to midnight, each with 24 hourly levels all equal to
  // level.
  std::vector<model::DayHeat> heat(int days, std::uint8_t level) {
    std::vector<model::DayHeat> list;
    for (int d = 0; d < days; ++d)
      list.push_back({at(2025, 3, 1 + d, 0, 0), at(2025, 3, 2 + d, 0, 0),
                      std::vector<std::uint8_t>(24, level)});
    return list;
  }
};

TEST_F(Month, EnteringPointsAtTheSelectionAndLoadsTheMonthsHeatOnce) {
  // The selection after loading is the 14:35 frame, the nearest to 14:37; the cursor is the hour
  // that holds it, in cell day 11, hour 14, both counted from zero.
  EXPECT_EQ(cursorStart(), at(2025, 3, 12, 14, 0));
  EXPECT_EQ(month().interval()->start, at(2025, 3, 1, 0, 0));
  EXPECT_EQ(month().interval()->end, at(2025, 4, 1, 0, 0));
  EXPECT_EQ(month().dayCount(), 31);
  EXPECT_EQ(month().cursorCell(), (TimelineMonthCell{11, 14}));
  ASSERT_EQ(memory->hourlyHeatCalls.count(), 1u);
  const DateRange asked = std::get<0>(memory->hourlyHeatCalls.arguments(0));
  EXPECT_EQ(asked.lower, at(2025, 3, 1, 0, 0));
  EXPECT_EQ(asked.upper, at(2025, 4, 1, 0, 0));
  model->stepMonth(-1, -3);
  model->stepMonth(-5, 0);
  poll();
  EXPECT_EQ(memory->hourlyHeatCalls.count(), 1u);
  memory->hourlyHeatCalls.resolve(0, heat(31, 2));
  poll();
  EXPECT_EQ(month().days().size(), 31u);
}

TEST_F(Month, TheCursorNeverPassesThePresent) {
  // A point past the present is held at the hour that holds the present, 12 March 14:00, and so
  // are steps forward from there.
  model->pointMonth(at(2025, 3, 20, 9, 0));
  EXPECT_EQ(cursorStart(), at(2025, 3, 12, 14, 0));
  model->stepMonth(0, 1);
  EXPECT_EQ(cursorStart(), at(2025, 3, 12, 14, 0));
  model->stepMonth(1, 0);
  EXPECT_EQ(cursorStart(), at(2025, 3, 12, 14, 0));
  model->pointMonth(at(2025, 3, 11, 16, 20));
  EXPECT_EQ(cursorStart(), at(2025, 3, 11, 16, 0));
  // One day forward from 11 March 16:00 would pass the present, so the cursor stops at 14:00 on 12
  // March.
  model->stepMonth(1, 0);
  EXPECT_EQ(cursorStart(), at(2025, 3, 12, 14, 0));
}

TEST_F(Month, CrossingIntoAnotherMonthSwitchesItAndDropsTheOldMonthsLateHeat) {
  model->pointMonth(at(2025, 3, 1, 0, 10));
  // One hour back from 1 March 00:00 crosses into February: the interval and the cell follow, and
  // March's heat is cleared at once.
  model->stepMonth(0, -1);
  EXPECT_EQ(cursorStart(), at(2025, 2, 28, 23, 0));
  EXPECT_EQ(month().interval()->start, at(2025, 2, 1, 0, 0));
  EXPECT_EQ(month().cursorCell(), (TimelineMonthCell{27, 23}));
  EXPECT_TRUE(month().days().empty());
  poll();
  ASSERT_EQ(memory->hourlyHeatCalls.count(), 2u);
  memory->hourlyHeatCalls.resolve(0, heat(31, 3));  // March's heat, now late
  poll();
  EXPECT_TRUE(month().days().empty());
  memory->hourlyHeatCalls.fail(1, std::runtime_error("locked"));
  poll();
  EXPECT_TRUE(month().days().empty());
  // Coming back to March issues a fresh heat request, call 2, instead of reusing March's dropped
  // answer.
  model->stepMonth(0, 1);
  EXPECT_EQ(month().interval()->start, at(2025, 3, 1, 0, 0));
  poll();
  memory->hourlyHeatCalls.resolve(2, heat(31, 4));
  poll();
  EXPECT_EQ(month().days().size(), 31u);
}

TEST_F(Month, ACoveredDayOnlyMovesTheSelection) {
  model->pointMonth(at(2025, 3, 11, 9, 0));
  EXPECT_EQ(model->selectedFrame()->capturedAt,
            at(2025, 3, 11, 9, 25));  // nearest the middle of 09:00
  // The day is already in the track, so even after the debounce no load is made.
  advance(200ms);
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
}

TEST_F(Month, AnotherDayLoadsItAndTheDayBeforeAfterTheLastOfABurst) {
  model->pointMonth(at(2025, 3, 5, 9, 0));
  // The second move within 80 ms restarts the wait: 79 ms after it nothing is asked, and at 80 ms
  // the load for 5 March is made.
  advance(40ms);
  model->stepMonth(0, 1);
  advance(79ms);
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
  advance(1ms);
  ASSERT_EQ(memory->timelineTrackCalls.count(), 2u);
  EXPECT_EQ(trackRequest(1).lower, at(2025, 3, 4, 0, 0));
  EXPECT_EQ(trackRequest(1).upper, at(2025, 3, 6, 0, 0).addMSecs(1));
  memory->timelineTrackCalls.resolve(
      1, makeTrack(trackRequest(1), evenly(5000, at(2025, 3, 5, 8, 0), 20, 10min)));
  poll();
  // The cursor hour is 10:00, and its middle, 10:30, is a frame of the new track; the load leaves
  // the scale as it was.
  EXPECT_EQ(model->selectedFrame()->capturedAt, at(2025, 3, 5, 10, 30));
  EXPECT_EQ(model->activeScale(), TimelineScale::month);

  // Yesterday's track runs only up to the present.
  model->pointMonth(at(2025, 3, 12, 9, 0));
  advance(80ms);
  EXPECT_EQ(trackRequest(2).lower, at(2025, 3, 11, 0, 0));
  // 12 March is not covered by the 4 to 6 March track, so it loads again, but this window ends
  // just past the present instead of at the end of the day.
  EXPECT_EQ(trackRequest(2).upper, reference.addMSecs(1));
}

// A load still waiting for an earlier cursor position must not land after the cursor came back.
TEST_F(Month, ComingBackToACoveredDayCancelsTheWaitingLoad) {
  model->pointMonth(at(2025, 3, 5, 9, 0));
  advance(40ms);
  model->pointMonth(at(2025, 3, 12, 10, 0));
  // The cursor came back to a covered day before the 80 ms passed, so the waiting load for 5 March
  // is never made.
  advance(200ms);
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
  EXPECT_EQ(model->selectedFrame()->capturedAt, at(2025, 3, 12, 10, 25));
}

TEST_F(Month, OpeningAnHourWaitsForTheLoadThenFitsTheHour) {
  model->pointMonth(at(2025, 3, 5, 9, 0));
  model->openMonthHour();
  advance(80ms);
  EXPECT_EQ(model->activeScale(), TimelineScale::month);
  memory->timelineTrackCalls.resolve(
      1, makeTrack(trackRequest(1), evenly(5000, at(2025, 3, 5, 9, 0), 60, 1min)));
  poll();
  EXPECT_EQ(model->activeScale(), TimelineScale::hour);
  EXPECT_EQ(model->selectedFrame()->capturedAt, at(2025, 3, 5, 9, 30));
  // With 09:30 selected, the hour's half hour on each side holds all 60 frames, fitted into the
  // width of 800.
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 800.0 / 60);

  // Without a track nothing opens.
  make(reference);
  model->setScale(TimelineScale::month, 0);
  model->openMonthHour();
  poll();
  EXPECT_EQ(model->activeScale(), TimelineScale::month);
}

TEST_F(Month, JumpsMoveTheCursorInTheMonthScale) {
  model->setChoosingDate(true);
  model->jumpToYesterday();
  EXPECT_FALSE(model->isChoosingDate());
  // Yesterday at the opening time of day gives the 14:00 hour on 11 March; the selection takes the
  // earlier of the two frames equally near 14:30.
  EXPECT_EQ(cursorStart(), at(2025, 3, 11, 14, 0));
  EXPECT_EQ(model->selectedFrame()->capturedAt, at(2025, 3, 11, 14, 25));
}

TEST(MonthModel, NothingBeforeTheFirstPointAndClockChangesInHourStarts) {
  asio::io_context io;
  model::testing::FakeMemoryService memory;
  // A non-owning pointer with a no-op deleter, because memory lives on the stack.
  TimelineMonth month(std::shared_ptr<model::MemoryService>(&memory, [](auto*) {}),
                      io.get_executor(), LocalCalendar(london()));
  EXPECT_FALSE(month.cursorDate(1, 0));
  EXPECT_FALSE(month.cursorCell());
  EXPECT_FALSE(month.hourStart(0, 0));
  EXPECT_EQ(month.dayCount(), 0);

  month.point(at(2025, 3, 30, 12, 0));
  // 01:00 does not exist on 30 March in London: the next existing time is 02:00 BST.
  EXPECT_EQ(month.hourStart(29, 1), at(2025, 3, 30, 1, 0, 0, QTimeZone::utc()));
  // Cell 2 gives the same instant as cell 1, so on this day two cells share one start.
  EXPECT_EQ(month.hourStart(29, 2), at(2025, 3, 30, 1, 0, 0, QTimeZone::utc()));
  EXPECT_EQ(month.hourStart(29, 0), at(2025, 3, 30, 0, 0, 0, QTimeZone::utc()));
  EXPECT_EQ(month.hourStart(0, 0), at(2025, 3, 1, 0, 0));
  // A day later keeps the clock hour across the change; hours are real hours.
  EXPECT_EQ(month.cursorDate(1, 0), at(2025, 3, 31, 12, 0));
  // Twelve real hours back from 12:00 BST (11:00 UTC) is 23:00 UTC on 29 March, still GMT;
  // cursorDate only computes, and the cursor stays where it was.
  EXPECT_EQ(month.cursorDate(0, -12), at(2025, 3, 29, 23, 0));
  EXPECT_EQ(month.cursorCell(), (TimelineMonthCell{29, 12}));

  // In October 01:00 happens twice: the first is taken.
  month.point(at(2025, 10, 26, 12, 0));
  EXPECT_EQ(month.hourStart(25, 1), at(2025, 10, 26, 0, 0, 0, QTimeZone::utc()));
  // Cell 1 is the first 01:00 (00:00 UTC), while cell 2 is 02:00 GMT, two real hours later,
  // because the repeated 01:00 hour also falls in cell 1.
  EXPECT_EQ(month.hourStart(25, 2), at(2025, 10, 26, 2, 0, 0, QTimeZone::utc()));
  month.point(at(2025, 10, 26, 1, 30, 0, QTimeZone::utc()));  // the second 01:00 hour
  // A moment in the repeated hour still maps to cell 1, and the cursor starts at that repeated
  // hour (01:00 UTC), not at the cell's first instant.
  EXPECT_EQ(month.cursorCell(), (TimelineMonthCell{25, 1}));
  EXPECT_EQ(month.cursor()->start, at(2025, 10, 26, 1, 0, 0, QTimeZone::utc()));
}

}  // namespace
}  // namespace tovi::ui::test
