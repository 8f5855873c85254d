// Paging into older history: when it starts, how windows grow, where it stops, and how a join
// keeps the selection.
#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

class Paging : public TimelineHarness {
 protected:
  // The reference day from 09:00, a frame a minute (ids 1000 on); the track starts at the
  // previous midnight, where one frame (id 999) was captured.
  void SetUp() override {
    TimelineHarness::SetUp();
    const auto frames = std::vector<FrameSpec>{{999, at(2025, 3, 11, 0, 0)}} +
                        evenly(1000, at(2025, 3, 12, 9, 0), 300, 60s);
    loadFirst(makeTrack(model->historyRange(reference), frames));
    ASSERT_EQ(selectedID(), 1299);
    memory->imageCalls.resolve(memory->imageCalls.count() - 1, picture(1));
    poll();
  }

  std::size_t lastTrackCall() const { return memory->timelineTrackCalls.count() - 1; }
  void answerOlder(const std::vector<FrameSpec>& frames) {
    const std::size_t call = lastTrackCall();
    memory->timelineTrackCalls.resolve(call, makeTrack(trackRequest(call), frames));
    poll();
  }
  std::int64_t countOf(std::int64_t id) const {
    const auto& frames = model->track()->frames();
    return std::count_if(frames.begin(), frames.end(),
                         [&](const TrackFrame& f) { return f.id == id; });
  }
};

TEST_F(Paging, StartsAt200FramesFromTheLeftAndOnlyOnceAtATime) {
  model->prefetchIfNeeded(201);
  poll();
  EXPECT_EQ(memory->timelineTrackCalls.count(), 1u);
  model->prefetchIfNeeded(200);
  poll();
  ASSERT_EQ(memory->timelineTrackCalls.count(), 2u);
  EXPECT_TRUE(model->isLoadingOlder());
  // Two days back, up to and including the track's start.
  EXPECT_EQ(trackRequest(1).lower, at(2025, 3, 9, 0, 0));
  EXPECT_EQ(trackRequest(1).upper, at(2025, 3, 11, 0, 0).addMSecs(1));
  model->prefetchIfNeeded(0);
  poll();
  EXPECT_EQ(memory->timelineTrackCalls.count(), 2u);
}

TEST_F(Paging, AJoinKeepsTheSelectedFrameWithoutReloadingItsPicture) {
  model->prefetchIfNeeded(0);
  poll();
  const auto generation = model->scrollGeneration();
  const std::size_t pictures = memory->imageCalls.count();
  // The older window also holds the frame at its upper bound, the current track's first frame.
  answerOlder(evenly(1, at(2025, 3, 10, 9, 0), 100, 60s) +
              std::vector<FrameSpec>{{999, at(2025, 3, 11, 0, 0)}});
  EXPECT_EQ(model->track()->frames().size(), 401u);
  EXPECT_EQ(countOf(999), 1);
  EXPECT_EQ(model->track()->frames().front().id, 1);
  EXPECT_EQ(model->track()->range().lower, at(2025, 3, 9, 0, 0));
  EXPECT_EQ(selectedID(), 1299);
  EXPECT_EQ(model->selectedIndex(), 400);
  EXPECT_EQ(model->scrollGeneration(), generation + 1);
  EXPECT_EQ(memory->imageCalls.count(), pictures);
  EXPECT_FALSE(model->isLoadingOlder());
  EXPECT_EQ(model->prefetchDays(), 2);
}

TEST_F(Paging, EmptyWindowsDoubleUpToAYearAndThenStop) {
  model->prefetchIfNeeded(10);
  std::size_t calls = 1;
  for (const int days : {2, 4, 8, 16, 32, 64, 128, 256, 365}) {
    poll();
    ASSERT_EQ(memory->timelineTrackCalls.count(), ++calls) << days;
    EXPECT_EQ(trackRequest(lastTrackCall()).lower,
              QDate(2025, 3, 11).addDays(-days).startOfDay(london()))
        << days;
    EXPECT_EQ(trackRequest(lastTrackCall()).upper, at(2025, 3, 11, 0, 0).addMSecs(1));
    // The frame at the track's start comes back with each window and counts as nothing new.
    answerOlder({{999, at(2025, 3, 11, 0, 0)}});
  }
  EXPECT_EQ(memory->timelineTrackCalls.count(), 10u);
  EXPECT_TRUE(model->reachedHistoryStart());
  EXPECT_FALSE(model->isLoadingOlder());
  model->prefetchIfNeeded(0);
  poll();
  EXPECT_EQ(memory->timelineTrackCalls.count(), 10u);
  EXPECT_EQ(countOf(999), 1);

  // A jump replaces the track, and older history can be paged again.
  model->jump(at(2024, 1, 5, 12, 0));
  poll();
  answerOlder(evenly(1, at(2024, 1, 5, 11, 0), 10, 60s));
  EXPECT_FALSE(model->reachedHistoryStart());
  model->prefetchIfNeeded(0);
  poll();
  EXPECT_EQ(memory->timelineTrackCalls.count(), 12u);
  EXPECT_EQ(trackRequest(11).lower, at(2024, 1, 2, 0, 0));
}

TEST_F(Paging, AnEmptyWindowThenAFullOneJoinsAndStartsOverAtTwoDays) {
  model->prefetchIfNeeded(0);
  poll();
  answerOlder({});
  EXPECT_EQ(model->prefetchDays(), 4);
  EXPECT_EQ(trackRequest(lastTrackCall()).lower, at(2025, 3, 7, 0, 0));
  answerOlder(evenly(1, at(2025, 3, 8, 9, 0), 10, 60s));
  EXPECT_EQ(model->track()->frames().size(), 311u);
  EXPECT_EQ(model->prefetchDays(), 2);
  model->prefetchIfNeeded(0);
  poll();
  EXPECT_EQ(trackRequest(lastTrackCall()).lower, at(2025, 3, 5, 0, 0));
}

TEST_F(Paging, AFailedWindowIsAskedForAgainOnTheNextScroll) {
  model->prefetchIfNeeded(0);
  poll();
  answerOlder({});
  memory->timelineTrackCalls.fail(lastTrackCall(), std::runtime_error("busy"));
  poll();
  EXPECT_FALSE(model->isLoadingOlder());
  EXPECT_EQ(model->prefetchDays(), 4);
  model->prefetchIfNeeded(0);
  poll();
  EXPECT_EQ(trackRequest(lastTrackCall()).lower, at(2025, 3, 7, 0, 0));
}

TEST_F(Paging, AJumpCancelsTheOlderLoadAndItsLateAnswerChangesNothing) {
  model->prefetchIfNeeded(0);
  poll();
  const std::size_t olderCall = lastTrackCall();
  model->jump(at(2025, 1, 5, 12, 0));
  EXPECT_FALSE(model->isLoadingOlder());
  poll();
  const TimelineTrack jumped =
      makeTrack(trackRequest(lastTrackCall()), evenly(1, at(2025, 1, 5, 11, 0), 10, 60s));
  memory->timelineTrackCalls.resolve(lastTrackCall(), jumped);
  poll();
  memory->timelineTrackCalls.resolve(
      olderCall, makeTrack(trackRequest(olderCall), evenly(1, at(2025, 3, 10, 9, 0), 100, 60s)));
  poll();
  EXPECT_EQ(*model->track(), jumped);
}

// The user may move the selection while older history loads: the join keeps the frame selected
// when it happens, not the one selected when paging began.
TEST_F(Paging, AJoinKeepsTheFrameSelectedWhenItHappens) {
  model->prefetchIfNeeded(0);
  model->select(50);
  poll();
  answerOlder(evenly(1, at(2025, 3, 10, 9, 0), 100, 60s));
  EXPECT_EQ(selectedID(), 1049);
  EXPECT_EQ(model->selectedIndex(), 150);
}

// The scrubber's callbacks run after the event that raised them; a join in between must not
// make them name another frame.
TEST_F(Paging, DeferredCallbacksFindTheirFrameAfterAJoin) {
  for (const auto call : {&TimelineModel::deferSelect, &TimelineModel::deferReportScrolled}) {
    SetUp();
    model->prefetchIfNeeded(0);
    poll();
    const std::int64_t id = model->track()->frames()[20].id;
    // The join's answer is queued first, then the callback for the frame at index 20.
    memory->timelineTrackCalls.resolve(
        lastTrackCall(),
        makeTrack(trackRequest(lastTrackCall()), evenly(1, at(2025, 3, 10, 9, 0), 100, 60s)));
    (model.get()->*call)(20);
    poll();
    EXPECT_EQ(selectedID(), id);
    EXPECT_EQ(model->selectedIndex(), 120);
  }
}

TEST_F(Paging, ADeferredPagingCheckUsesTheFramesPlaceAfterAJoin) {
  model->prefetchIfNeeded(0);
  poll();
  answerOlder(evenly(1, at(2025, 3, 10, 9, 0), 300, 60s));
  // Index 150 was near the left end before the join; with 300 more frames in front it no longer is.
  model->deferPrefetchIfNeeded(150);
  model->prefetchIfNeeded(0);
  poll();
  const std::size_t calls = memory->timelineTrackCalls.count();
  answerOlder(evenly(5000, at(2025, 3, 6, 9, 0), 300, 60s));
  poll();
  EXPECT_EQ(memory->timelineTrackCalls.count(), calls);
}

}  // namespace
}  // namespace tovi::ui::test
