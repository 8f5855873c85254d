// Loading, selection, jumps and the selected moment.
#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

using Loading = TimelineHarness;

// 09:00 to 13:59 on the reference day, one frame a minute, ids 1000 on.
TimelineTrack morning(const DateRange& range) {
  return makeTrack(range, evenly(1000, at(2025, 3, 12, 9, 0), 300, 60s));
}

TEST_F(Loading, FirstLoadAsksFromTheDayBeforeThroughTheOpeningMomentAndSelectsTheNearestFrame) {
  startFirstLoad();
  ASSERT_EQ(memory->timelineTrackCalls.count(), 1u);
  // The first window starts at midnight of the day before the opening day, 11 March, and ends just
  // past the opening moment.
  const DateRange asked = trackRequest(0);
  EXPECT_EQ(asked.lower, at(2025, 3, 11, 0, 0));
  // The store leaves out the upper millisecond: a frame captured at the opening moment is included.
  EXPECT_EQ(asked.upper, reference.addMSecs(1));
  EXPECT_FALSE(model->hasLoaded());

  // Frame 5000 lies exactly at the opening moment 14:37, nearer than the last morning frame at
  // 13:59, so the nearest-frame rule must pick it.
  auto frames =
      evenly(1000, at(2025, 3, 12, 9, 0), 300, 60s) + std::vector<FrameSpec>{{5000, reference}};
  memory->timelineTrackCalls.resolve(0, makeTrack(asked, frames));
  poll();
  EXPECT_TRUE(model->hasLoaded());
  EXPECT_EQ(selectedID(), 5000);
  EXPECT_EQ(model->scrollGeneration(), 1);
  // The first picture is asked for at once, without the debounce.
  ASSERT_EQ(memory->imageCalls.count(), 1u);
  EXPECT_EQ(imageRequest(0), 5000);
  EXPECT_EQ(std::get<1>(memory->imageCalls.arguments(0)), 2000);

  // Once loaded, load() does nothing more.
  startFirstLoad();
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
}

TEST_F(Loading, AFailedFirstLoadShowsTheEmptyStateOnce) {
  startFirstLoad();
  memory->timelineTrackCalls.fail(0, std::runtime_error("disk gone"));
  poll();
  // A failed first load still ends the loading state; with no track, the selected date stays the
  // opening moment.
  EXPECT_TRUE(model->hasLoaded());
  EXPECT_TRUE(model->isEmpty());
  EXPECT_FALSE(model->track());
  EXPECT_EQ(model->selectedDate(), reference);
  startFirstLoad();
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
}

TEST_F(Loading, AnEmptyTrackSelectsNothing) {
  loadFirst(makeTrack(model->historyRange(reference), {}));
  EXPECT_EQ(model->selectedIndex(), 0);
  EXPECT_TRUE(model->isEmpty());
  // With no frames, the selected date falls back to the upper bound of the track's range, and
  // there is no moment to open.
  EXPECT_EQ(model->selectedDate(), model->track()->range().upper);
  EXPECT_FALSE(model->selectedMoment());
  EXPECT_FALSE(model->canGoNow());
  EXPECT_FALSE(model->canOpenMoment());
  // Selecting and both kinds of stepping do nothing on an empty track: no recentre and no picture
  // request.
  const auto generation = model->scrollGeneration();
  model->select(3);
  model->step(1);
  model->stepSegment(1);
  EXPECT_EQ(model->scrollGeneration(), generation);
  EXPECT_EQ(memory->imageCalls.count(), 0u);
}

// Answers that arrive out of order never overwrite newer state.
TEST_F(Loading, TheFirstLoadNeverOverwritesAJumpMadeBeforeItReturns) {
  // Both answer orders are tried; make() builds a fresh model, but the fake service is shared
  // across iterations, so base offsets the call indices by the calls already made.
  for (const bool firstAnswersFirst : {false, true}) {
    SCOPED_TRACE(firstAnswersFirst);
    make(reference);
    const std::size_t base = memory->timelineTrackCalls.count();
    startFirstLoad();
    const QDateTime lastWeek = at(2025, 3, 5, 10, 0);
    // The jump is made while the first load is still pending and issues its own request, call base
    // + 1.
    model->jump(lastWeek);
    poll();
    ASSERT_EQ(memory->timelineTrackCalls.count(), base + 2);
    // Frames run one minute apart from 09:00 on 5 March, so the frame at index 60 sits exactly on
    // the 10:00 jump moment.
    const TimelineTrack older =
        makeTrack(trackRequest(base + 1), evenly(1, at(2025, 3, 5, 9, 0), 120, 60s));
    if (firstAnswersFirst) {
      memory->timelineTrackCalls.resolve(base, morning(trackRequest(base)));
      poll();
      EXPECT_EQ(model->track()->frames().front().id, 1000);
    }
    memory->timelineTrackCalls.resolve(base + 1, older);
    poll();
    if (!firstAnswersFirst) {
      // Arriving after the jump's answer, the first load's late answer must be dropped.
      memory->timelineTrackCalls.resolve(base, morning(trackRequest(base)));
      poll();
    }
    EXPECT_EQ(*model->track(), older);
    EXPECT_EQ(model->selectedFrame()->capturedAt, lastWeek);
  }
}

TEST_F(Loading, TheFirstLoadNeverOverwritesAMonthStepMadeBeforeItReturns) {
  startFirstLoad();
  model->setScale(TimelineScale::month, 800);
  // Three days back from the 12 March 14:00 cursor lands on 9 March; the move is debounced, so its
  // request appears only after 80 ms.
  model->stepMonth(-3, 0);
  advance(80ms);
  ASSERT_EQ(memory->timelineTrackCalls.count(), 2u);
  const TimelineTrack around =
      makeTrack(trackRequest(1), evenly(1, at(2025, 3, 9, 9, 0), 600, 60s));
  memory->timelineTrackCalls.resolve(1, around);
  poll();
  memory->timelineTrackCalls.resolve(0, morning(trackRequest(0)));
  poll();
  EXPECT_EQ(*model->track(), around);
}

TEST_F(Loading, OnlyTheLastOfSeveralJumpsIsApplied) {
  loadFirst(morning(model->historyRange(reference)));
  model->jump(at(2025, 3, 1, 12, 0));
  poll();
  model->jump(at(2025, 3, 2, 12, 0));
  poll();
  ASSERT_EQ(memory->timelineTrackCalls.count(), 3u);
  // The second jump asks from midnight of the day before it, 1 March, to just past the jump
  // moment.
  EXPECT_EQ(trackRequest(2).lower, at(2025, 3, 1, 0, 0));
  EXPECT_EQ(trackRequest(2).upper, at(2025, 3, 2, 12, 0).addMSecs(1));
  const TimelineTrack second =
      makeTrack(trackRequest(2), evenly(1, at(2025, 3, 2, 11, 0), 100, 60s));
  memory->timelineTrackCalls.resolve(2, second);
  poll();
  // The first jump's answer arrives last and is dropped because a newer jump has replaced it.
  memory->timelineTrackCalls.resolve(
      1, makeTrack(trackRequest(1), evenly(500, at(2025, 3, 1, 11, 0), 100, 60s)));
  poll();
  EXPECT_EQ(*model->track(), second);
  // A failed later load leaves the track as it was.
  model->jump(at(2025, 2, 1, 12, 0));
  poll();
  // Call 3 is the February jump's request; its failure keeps the second jump's track.
  memory->timelineTrackCalls.fail(3, std::runtime_error("busy"));
  poll();
  EXPECT_EQ(*model->track(), second);
}

TEST_F(Loading, JumpsInsideTheTrackOnlySelect) {
  loadFirst(morning(model->historyRange(reference)));
  model->setChoosingDate(true);
  model->jump(at(2025, 3, 12, 10, 0, 30));  // halfway between 10:00 and 10:01: the earlier
  EXPECT_FALSE(model->isChoosingDate());
  EXPECT_EQ(model->selectedFrame()->capturedAt, at(2025, 3, 12, 10, 0));
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
  model->jumpToYesterday();
  EXPECT_EQ(model->selectedIndex(), 0);  // yesterday 14:37 lies in the window, before every frame
  model->jumpToToday();
  // Today's 14:37 lies after the last frame at 13:59, so the nearest frame is at the last index,
  // 299.
  EXPECT_EQ(model->selectedIndex(), 299);
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
}

TEST_F(Loading, SelectionClampsAndOnlySelectAsksToRecentre) {
  loadFirst(morning(model->historyRange(reference)));
  struct Case {
    std::int64_t index;
    std::int64_t selected;
  };
  // Out-of-range indexes clamp to 0 and 299, and each select asks for a recentre, even a clamped
  // one.
  for (const Case c : {Case{500, 299}, Case{-4, 0}, Case{17, 17}}) {
    const auto generation = model->scrollGeneration();
    model->select(c.index);
    EXPECT_EQ(model->selectedIndex(), c.selected);
    EXPECT_EQ(model->scrollGeneration(), generation + 1);
  }
  const auto generation = model->scrollGeneration();
  model->select(17);  // the same index: a recentre, no picture
  EXPECT_EQ(model->scrollGeneration(), generation + 1);
  // Scroll reports move the selection, clamping 900 to 299, but never ask for a recentre.
  model->reportScrolledIndex(40);
  model->reportScrolledIndex(900);
  EXPECT_EQ(model->selectedIndex(), 299);
  EXPECT_EQ(model->scrollGeneration(), generation + 1);
  model->step(-2);
  EXPECT_EQ(model->selectedIndex(), 297);
}

TEST_F(Loading, StepsByApplicationRunToTheRunsFirstFrame) {
  const QString editor = QStringLiteral("org.gnome.TextEditor");
  const QString browser = QStringLiteral("firefox-esr");
  // Three runs of five frames: indexes 0 to 4 editor, 5 to 9 browser, 10 to 14 editor again, so
  // the runs start at 0, 5 and 10.
  const auto frames = evenly(1, at(2025, 3, 12, 9, 0), 5, 60s, editor) +
                      evenly(10, at(2025, 3, 12, 9, 5), 5, 60s, browser) +
                      evenly(20, at(2025, 3, 12, 9, 10), 5, 60s, editor);
  loadFirst(makeTrack(model->historyRange(reference), frames));
  model->select(7);
  model->stepSegment(1);
  EXPECT_EQ(model->selectedIndex(), 10);
  model->stepSegment(1);  // the last run: nothing
  EXPECT_EQ(model->selectedIndex(), 10);
  // From index 10, one run back lands on 5, the first frame of the middle run.
  model->stepSegment(-1);
  EXPECT_EQ(model->selectedIndex(), 5);
  // Only one run lies before the middle run, so a step of two does nothing rather than clamping.
  model->stepSegment(-2);
  EXPECT_EQ(model->selectedIndex(), 5);
  model->stepSegment(-1);
  EXPECT_EQ(model->selectedIndex(), 0);
}

TEST_F(Loading, GoingToNowAndTheSelectedMoment) {
  const auto frames =
      evenly(1, at(2025, 3, 12, 9, 0), 3, 60s) +
      std::vector<FrameSpec>{
          {9, at(2025, 3, 12, 9, 3), QStringLiteral("firefox-esr"), QStringLiteral("example.org")}};
  loadFirst(makeTrack(model->historyRange(reference), frames));
  EXPECT_FALSE(model->canGoNow());  // the last frame is selected and the window holds the present
  model->select(0);
  EXPECT_TRUE(model->canGoNow());

  const auto moment = model->selectedMoment();
  ASSERT_TRUE(moment);
  EXPECT_EQ(moment->id, 1);
  // The title comes from makeTrack: Notes - followed by the last dot-separated part of the
  // application id.
  EXPECT_EQ(moment->windowTitle, QStringLiteral("Notes - TextEditor"));
  EXPECT_FALSE(moment->url);
  // With no URL, opening the source launches the moment's application by its id.
  model->openSource();
  EXPECT_EQ(desktop->launched, std::vector<QString>{QStringLiteral("org.gnome.TextEditor")});

  model->select(3);
  // The last frame's host gives the moment a URL, and opening the source then opens that URL.
  EXPECT_EQ(model->selectedMoment()->url, QUrl(QStringLiteral("https://example.org")));
  model->openSource();
  EXPECT_EQ(desktop->opened, std::vector<QUrl>{QUrl(QStringLiteral("https://example.org"))});

  // A day before: the window no longer holds the present.
  model->jump(at(2025, 3, 1, 12, 0));
  poll();
  memory->timelineTrackCalls.resolve(
      1, makeTrack(trackRequest(1), evenly(50, at(2025, 3, 1, 11, 0), 2, 60s)));
  poll();
  // The new track's frames are at 11:00 and 11:01; 11:01 is nearest the 12:00 jump, and although
  // it is the last frame, the window ends at the jump rather than at the present.
  EXPECT_EQ(model->selectedIndex(), 1);
  EXPECT_TRUE(model->canGoNow());
}

TEST_F(Loading, CopiesThePictureOnScreen) {
  model->copyImage();
  EXPECT_TRUE(desktop->copied.empty());
  loadFirst(morning(model->historyRange(reference)));
  // The first load asks for the selected frame's picture at once as call 0; its answer is what
  // copying hands to the desktop.
  memory->imageCalls.resolve(0, picture(7));
  poll();
  model->copyImage();
  ASSERT_EQ(desktop->copied.size(), 1u);
  EXPECT_EQ(tagOf(desktop->copied[0]), 7);
}

TEST_F(Loading, TasksOutliveTheModelHarmlessly) {
  startFirstLoad();
  model->jump(at(2025, 3, 1, 12, 0));
  poll();
  // The model is destroyed while both loads are suspended; their later answers must not reach it.
  model.reset();
  memory->timelineTrackCalls.resolve(0, morning(trackRequest(0)));
  memory->timelineTrackCalls.resolve(1, morning(trackRequest(1)));
  poll();
  EXPECT_EQ(memory->imageCalls.count(), 0u);
}

}  // namespace
}  // namespace tovi::ui::test
