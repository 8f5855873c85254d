// The selected frame's picture: debounce, cache, neighbour prefetch and late answers.
#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

class Pictures : public TimelineHarness {
 protected:
  // 20 frames a minute apart; the first picture (of the last frame, nearest the present) answered.
  void SetUp() override {
    TimelineHarness::SetUp();
    loadFirst(
        makeTrack(model->historyRange(reference), evenly(100, at(2025, 3, 12, 9, 0), 20, 60s)));
    ASSERT_EQ(selectedID(), 119);
    answerImage(0, 119);
  }

  void answerImage(std::size_t call, int tag) {
    memory->imageCalls.resolve(call, picture(tag));
    poll();
  }

  // Lets a prefetch run to its end, answering each neighbour in turn.
  std::vector<std::int64_t> runPrefetch() {
    std::vector<std::int64_t> asked;
    for (int i = 0; i < 6; ++i) {
      const std::size_t before = memory->imageCalls.count();
      advance(39ms);
      EXPECT_EQ(memory->imageCalls.count(), before)
          << "a neighbour asked for before its 40 ms pause";
      advance(1ms);
      if (memory->imageCalls.count() == before) break;
      asked.push_back(imageRequest(before));
      answerImage(before, static_cast<int>(imageRequest(before) % 256));
    }
    return asked;
  }
};

TEST_F(Pictures, TheSelectedPictureLoadsAfter60msOfRestForTheLastFrameOnly) {
  runPrefetch();
  const std::size_t before = memory->imageCalls.count();
  for (int i = 0; i < 10; ++i) {
    model->reportScrolledIndex(i);
    advance(5ms);
  }
  EXPECT_EQ(memory->imageCalls.count(), before);
  advance(54ms);  // 59 ms after the last change
  EXPECT_EQ(memory->imageCalls.count(), before);
  advance(1ms);
  ASSERT_EQ(memory->imageCalls.count(), before + 1);
  EXPECT_EQ(imageRequest(before), 109);
  EXPECT_EQ(tagOf(*model->image()), 119);  // the previous picture stays until the new one arrives
  answerImage(before, 9);
  EXPECT_EQ(tagOf(*model->image()), 9);
}

TEST_F(Pictures, SixNeighboursArePrefetchedOneAtATimeNearestFirst) {
  model->select(10);
  advance(60ms);
  answerImage(1, 10);
  EXPECT_EQ(runPrefetch(), (std::vector<std::int64_t>{111, 109, 112, 108, 113, 107}));
  EXPECT_EQ(tagOf(*model->image()), 10);  // prefetching never changes the picture
  EXPECT_EQ(model->cachedOrder(), (std::vector<std::int64_t>{110, 111, 109, 112, 108, 113, 107}));

  // A cached neighbour shows at once and starts no call of its own.
  const std::size_t before = memory->imageCalls.count();
  model->select(11);
  EXPECT_EQ(tagOf(*model->image()), 111 % 256);
  // Only the neighbours not cached are fetched: 114 (+3 of 111) only.
  EXPECT_EQ(runPrefetch(), (std::vector<std::int64_t>{114}));
  EXPECT_EQ(memory->imageCalls.count(), before + 1);
  // The cache holds seven, stored earliest first out: 110 went when 114 came.
  EXPECT_EQ(model->cachedOrder(), (std::vector<std::int64_t>{111, 109, 112, 108, 113, 107, 114}));
}

TEST_F(Pictures, AtTheEndsOnlyTheExistingNeighboursAreFetched) {
  EXPECT_EQ(runPrefetch(), (std::vector<std::int64_t>{118, 117, 116}));
  model->select(0);
  advance(60ms);
  answerImage(memory->imageCalls.count() - 1, 1);
  EXPECT_EQ(runPrefetch(), (std::vector<std::int64_t>{101, 102, 103}));
  // With every neighbour cached, nothing more is asked.
  model->select(1);
  model->select(0);
  EXPECT_TRUE(runPrefetch().empty());
}

TEST_F(Pictures, AFailedNeighbourIsSkipped) {
  model->select(10);
  advance(60ms);
  answerImage(1, 10);
  advance(40ms);
  memory->imageCalls.fail(2, std::runtime_error("segment missing"));
  advance(40ms);
  ASSERT_EQ(memory->imageCalls.count(), 4u);
  EXPECT_EQ(imageRequest(3), 109);
}

TEST_F(Pictures, StoringAgainMovesAnIdToTheNewestEndWithoutDuplicating) {
  runPrefetch();
  EXPECT_EQ(model->cachedOrder(), (std::vector<std::int64_t>{119, 118, 117, 116}));
  // Away and back: 119 is cached, so it is shown from the cache and not stored again.
  model->select(5);
  advance(60ms);
  answerImage(memory->imageCalls.count() - 1, 5);
  model->select(19);
  EXPECT_EQ(tagOf(*model->image()), 119);
  EXPECT_EQ(model->cachedOrder(), (std::vector<std::int64_t>{119, 118, 117, 116, 105}));
}

TEST_F(Pictures, LateAnswersAreNeitherShownNorCached) {
  runPrefetch();
  // The selection moves on while a picture is on its way.
  model->select(3);
  advance(60ms);
  const std::size_t stale = memory->imageCalls.count() - 1;
  model->select(4);
  advance(60ms);
  answerImage(stale, 3);
  EXPECT_EQ(tagOf(*model->image()), 119);
  EXPECT_EQ(std::count(model->cachedOrder().begin(), model->cachedOrder().end(), 103), 0);

  // A jump replaces the track while the picture of 104 is on its way.
  const std::size_t beforeJump = memory->imageCalls.count() - 1;
  model->jump(at(2025, 3, 1, 12, 0));
  poll();
  memory->timelineTrackCalls.resolve(
      1, makeTrack(trackRequest(1), evenly(1, at(2025, 3, 1, 11, 0), 5, 60s)));
  poll();
  EXPECT_FALSE(model->image());  // cleared with the old track
  // The new track's first picture is asked for at once.
  ASSERT_EQ(memory->imageCalls.count(), beforeJump + 2);
  EXPECT_EQ(imageRequest(beforeJump + 1), 5);
  answerImage(beforeJump, 4);
  EXPECT_FALSE(model->image());
  EXPECT_EQ(std::count(model->cachedOrder().begin(), model->cachedOrder().end(), 104), 0);
}

TEST_F(Pictures, AFailedLoadKeepsThePreviousPictureForCopying) {
  model->select(2);
  advance(60ms);
  memory->imageCalls.fail(memory->imageCalls.count() - 1, std::runtime_error("unreadable"));
  poll();
  EXPECT_EQ(tagOf(*model->image()), 119);
  model->copyImage();
  ASSERT_EQ(desktop->copied.size(), 1u);
  EXPECT_EQ(tagOf(desktop->copied[0]), 119);
}

// A failed load of the selected picture is said, not hidden: the failure holds until the selection
// moves, and an answer for a frame no longer selected says nothing.
TEST_F(Pictures, AFailedLoadIsReportedUntilTheSelectionMoves) {
  EXPECT_FALSE(model->imageFailed());
  int notified = 0;
  QObject::connect(model.get(), &TimelineModel::imageFailedChanged, model.get(),
                   [&] { ++notified; });
  model->select(2);
  advance(60ms);
  memory->imageCalls.fail(memory->imageCalls.count() - 1, std::runtime_error("unreadable"));
  poll();
  EXPECT_TRUE(model->imageFailed());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(tagOf(*model->image()), 119);  // the picture shown is still the frame before's

  model->select(3);
  EXPECT_FALSE(model->imageFailed());
  advance(60ms);
  answerImage(memory->imageCalls.count() - 1, 3);
  EXPECT_FALSE(model->imageFailed());
  EXPECT_EQ(notified, 2);

  // Selected away before the failure arrives: nothing to say.
  model->select(5);
  advance(60ms);
  const std::size_t late = memory->imageCalls.count() - 1;
  model->select(6);
  memory->imageCalls.fail(late, std::runtime_error("unreadable"));
  poll();
  EXPECT_FALSE(model->imageFailed());
}

}  // namespace
}  // namespace tovi::ui::test
