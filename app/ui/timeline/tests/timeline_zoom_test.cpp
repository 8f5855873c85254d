// Zoom scales fit their spans into the track width; free zoom by a factor.
#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

using Zoom = TimelineHarness;

TEST_F(Zoom, NamedScalesFitTheFramesOfTheirSpanAroundTheSelection) {
  // The last frame, at the present, is selected: only the half span before it holds frames.
  struct Case {
    const char* name;
    TimelineScale scale;
    int frames;  // a frame every `step` ending at the present
    std::chrono::milliseconds step;
    double width;
    double points;
  };
  const std::vector<Case> cases{
      {"541 frames in the last three hours, 800 wide: held at 2", TimelineScale::sixHours, 1000,
       20s, 800, 2},
      {"10 frames in the hour, 800 wide: 80, held at 24", TimelineScale::hour, 10, 60s, 800, 24},
      {"61 frames in the last half hour", TimelineScale::hour, 100, 30s, 800, 800.0 / 61},
      {"361 frames in the last twelve hours", TimelineScale::day, 1000, 120s, 1442, 1442.0 / 361},
      {"181 frames in the last three hours", TimelineScale::sixHours, 300, 60s, 1500, 1500.0 / 181},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(reference);
    const QDateTime first = reference.addMSecs(-c.step.count() * (c.frames - 1));
    loadFirst(makeTrack(model->historyRange(first), evenly(1, first, c.frames, c.step)));
    const auto generation = model->scrollGeneration();
    model->setScale(c.scale, c.width);
    EXPECT_DOUBLE_EQ(model->pointsPerFrame(), c.points);
    EXPECT_EQ(model->activeScale(), c.scale);
    EXPECT_EQ(model->scrollGeneration(), generation + 1);
    EXPECT_EQ(model->trackWidth(), c.width);
  }
}

TEST_F(Zoom, FramesExactlyHalfASpanAwayCount) {
  // The selection at 12:00; frames at 11:30 and 12:30 are inside the hour, 11:29:59 and 12:30:01
  // not.
  const std::vector<FrameSpec> frames{{1, at(2025, 3, 12, 11, 29, 59)},
                                      {2, at(2025, 3, 12, 11, 30)},
                                      {3, at(2025, 3, 12, 12, 0)},
                                      {4, at(2025, 3, 12, 12, 30)},
                                      {5, at(2025, 3, 12, 12, 30, 1)}};
  loadFirst(makeTrack(model->historyRange(reference), frames));
  model->select(2);
  model->setScale(TimelineScale::hour, 60);
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 20);
}

TEST_F(Zoom, WithoutFramesInTheSpanTheSpacingStays) {
  loadFirst(makeTrack(model->historyRange(reference), {}));
  model->zoom(1.5, 0);
  ASSERT_DOUBLE_EQ(model->pointsPerFrame(), 9);
  const auto generation = model->scrollGeneration();
  model->setScale(TimelineScale::day, 900);
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 9);
  EXPECT_EQ(model->activeScale(), TimelineScale::day);
  EXPECT_EQ(model->scrollGeneration(), generation + 1);
}

TEST_F(Zoom, WhatChangesNothing) {
  model->setScale(TimelineScale::hour, 800);  // no track
  EXPECT_FALSE(model->activeScale());
  // The month needs neither a track nor a width, and points the month at the present.
  model->setScale(TimelineScale::month, 0);
  EXPECT_EQ(model->activeScale(), TimelineScale::month);
  EXPECT_EQ(model->month().cursor()->start, at(2025, 3, 12, 14, 0));

  loadFirst(makeTrack(model->historyRange(reference), evenly(1, at(2025, 3, 12, 9, 0), 100, 60s)));
  model->setScale(TimelineScale::hour, 0);
  EXPECT_EQ(model->activeScale(), TimelineScale::month);
  const auto generation = model->scrollGeneration();
  for (const double factor : {1.0, 0.0, -2.0, std::nan("")}) {
    model->zoom(factor, 3);
    EXPECT_EQ(model->scrollGeneration(), generation) << factor;
  }
  EXPECT_EQ(model->activeScale(), TimelineScale::month);
}

TEST_F(Zoom, FreeZoomClampsKeepsTheGivenFrameAndLeavesNamedScales) {
  make(reference, 20);
  loadFirst(makeTrack(model->historyRange(reference), evenly(1, at(2025, 3, 12, 9, 0), 100, 60s)));
  model->setScale(TimelineScale::month, 0);
  auto generation = model->scrollGeneration();
  model->zoom(2, 500);
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 24);
  EXPECT_FALSE(model->activeScale());
  EXPECT_EQ(model->selectedIndex(), 99);
  EXPECT_EQ(model->scrollGeneration(), generation + 1);
  model->zoom(2, 3);  // at the limit: nothing at all
  EXPECT_EQ(model->selectedIndex(), 99);
  EXPECT_EQ(model->scrollGeneration(), generation + 1);
  model->zoom(0.5, 3);
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 12);
  EXPECT_EQ(model->selectedIndex(), 3);
  // The constructor clamps too.
  make(reference, 100);
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 24);
  make(reference, 0.5);
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 2);
}

TEST_F(Zoom, TheInitialScaleAppliesOnceAndOnlyWithATrack) {
  model->applyInitialScale(800);
  EXPECT_FALSE(model->activeScale());
  loadFirst(makeTrack(model->historyRange(reference), evenly(1, at(2025, 3, 12, 9, 0), 400, 60s)));
  model->applyInitialScale(0);
  EXPECT_FALSE(model->activeScale());
  model->applyInitialScale(TimelineMetrics::trackWidth(1080));
  EXPECT_EQ(model->activeScale(), TimelineScale::sixHours);
  // 09:00 to 15:39, 14:37 selected: 243 frames from 11:37 on.
  EXPECT_DOUBLE_EQ(model->pointsPerFrame(), 800.0 / 243);
  model->setScale(TimelineScale::day, 800);
  model->applyInitialScale(800);
  EXPECT_EQ(model->activeScale(), TimelineScale::day);
}

// The screen fits the opening scale as soon as the track is announced. Where the frames are
// denser at the window's start than at the opening moment (or the other way round), a scale fitted
// around the wrong frame gives a spacing far off the one around the opening moment.
TEST_F(Zoom, TheInitialScaleFittedOnTheTrackAnnouncementCentresOnTheOpeningMoment) {
  struct Case {
    const char* name;
    std::vector<FrameSpec> frames;
    double points;  // the spacing for the frames within three hours of 14:37
  };
  const QDateTime dayBefore = at(2025, 3, 11, 0, 0);
  // 91 frames two minutes apart in the three hours up to the opening moment.
  const auto sparseEnd = evenly(100000, reference.addSecs(-3 * 3600), 91, 120s);
  // 541 frames twenty seconds apart in the same three hours.
  const auto denseEnd = evenly(100000, reference.addSecs(-3 * 3600), 541, 20s);
  const std::vector<Case> cases{
      {"dense start, sparse end", evenly(1, dayBefore, 5000, 1s) + sparseEnd, 1400.0 / 91},
      {"sparse start, dense end", evenly(1, dayBefore, 20, 600s) + denseEnd, 1400.0 / 541},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(reference);
    std::vector<double> fitted;
    const auto fitting =
        QObject::connect(model.get(), &TimelineModel::trackChanged, model.get(), [&] {
          EXPECT_EQ(model->selectedDate(), reference) << "the selection is not the new track's yet";
          model->applyInitialScale(1400);
          fitted.push_back(model->pointsPerFrame());
        });
    loadFirst(makeTrack(model->historyRange(reference), c.frames));
    ASSERT_EQ(fitted.size(), 1u);
    EXPECT_DOUBLE_EQ(fitted[0], c.points);
    EXPECT_EQ(model->activeScale(), TimelineScale::sixHours);
    QObject::disconnect(fitting);

    // A jump replaces the track the same way: the selection is the jump's before the track is
    // announced.
    std::vector<QDateTime> seen;
    QObject::connect(model.get(), &TimelineModel::trackChanged, model.get(),
                     [&] { seen.push_back(model->selectedDate()); });
    const QDateTime lastWeek = at(2025, 3, 5, 10, 0);
    model->jump(lastWeek);
    poll();
    const std::size_t call = memory->timelineTrackCalls.count() - 1;
    memory->timelineTrackCalls.resolve(
        call, makeTrack(trackRequest(call), evenly(1, at(2025, 3, 4, 0, 0), 3000, 20s) +
                                                evenly(10000, lastWeek, 1, 1s)));
    poll();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], lastWeek);
  }
}

TEST(TimelineScaleValues, RawValuesAndMetrics) {
  for (const TimelineScale scale : allTimelineScales)
    EXPECT_EQ(timelineScaleFromRaw(rawValue(scale)), scale);
  EXPECT_EQ(rawValue(TimelineScale::sixHours), QStringLiteral("sixHours"));
  EXPECT_FALSE(timelineScaleFromRaw(QStringLiteral("week")));
  EXPECT_EQ(TimelineMetrics::trackWidth(1080), 800);
  EXPECT_EQ(TimelineMetrics::trackWidth(200), 0);
}

}  // namespace
}  // namespace tovi::ui::test
