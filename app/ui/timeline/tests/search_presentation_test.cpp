// The search panel's presentation: opening, closing and the animation of its progress.
#include "tovi/ui/timeline/search_presentation.h"

#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

// The fixture builds a presentation for a 1080 by 720 panel at progress 0, driven by an io_context
// and a manual clock. Nothing moves unless the test calls frame().
class Presentation : public ::testing::Test {
 protected:
  asio::io_context io;
  runtime::ManualClock clock;
  // It is held in an optional so that a test can re-emplace it with other arguments, and TearDown
  // can destroy it explicitly.
  std::optional<TimelineSearchPresentation> search;

  void SetUp() override { search.emplace(QSizeF(1080, 720), 0, io.get_executor(), clock); }
  void TearDown() override { search.reset(); }

  // The first poll runs handlers that are already ready. Advancing the clock by one frame interval
  // then makes timed work due, and the second poll runs it. Asio needs restart() before each poll
  // once the context has run out of work.
  void frame() {
    io.restart();
    io.poll();
    clock.advance(TimelineSearchPresentation::frameInterval);
    io.restart();
    io.poll();
  }
  // Frames until the animation ends; how long it took.
  double settle() {
    // The 1000-frame cap ends the loop even if an animation never stops.
    int frames = 0;
    while (search->runningAnimation() && frames < 1000) {
      frame();
      ++frames;
    }
    // The result is the elapsed seconds: frames times the frame interval.
    return frames *
           std::chrono::duration<double>(TimelineSearchPresentation::frameInterval).count();
  }
};

// The first toggle only presents the panel at 0, without animating, and isOpen stays false. The
// counter therefore reaches 1 only on the second toggle.
TEST_F(Presentation, ToggleFromClosedPresentsCollapsedThenTheLayerExpands) {
  int openChanges = 0;
  QObject::connect(&*search, &TimelineSearchPresentation::isOpenChanged, [&] { ++openChanges; });
  search->toggle();
  EXPECT_TRUE(search->isPresented());
  EXPECT_EQ(search->progress(), 0);
  EXPECT_FALSE(search->runningAnimation());
  EXPECT_FALSE(search->isOpen());
  // Presented at exactly 0, toggle expands rather than closes.
  search->toggle();
  // progress() is the target and reads 1 at once, while animatedProgress() follows frame by frame.
  EXPECT_EQ(search->runningAnimation(), TimelineSearchPresentation::openAnimation);
  EXPECT_EQ(search->progress(), 1);
  EXPECT_TRUE(search->isOpen());
  EXPECT_EQ(openChanges, 1);
  frame();
  EXPECT_GT(search->animatedProgress(), 0);
  EXPECT_LT(search->animatedProgress(), 1);
  const double took = settle();
  EXPECT_EQ(search->animatedProgress(), 1);
  EXPECT_GT(took, 0.3);
  EXPECT_LT(took, 0.7);
  // Expanding when already at 1 starts no new animation.
  search->expand();  // at 1: nothing
  EXPECT_FALSE(search->runningAnimation());
}

TEST_F(Presentation, ALayerThatExpandsAsSoonAsItIsPresentedKeepsItsProgress) {
  // The search layer is created while the presentation announces it is presented, and expands
  // it right away: the outer update must not write its older progress over the new one.
  QObject::connect(&*search, &TimelineSearchPresentation::isPresentedChanged, [&] {
    // This slot runs inside open()'s own notification, before open() returns.
    if (search->isPresented()) search->expand();
  });
  search->open();
  EXPECT_EQ(search->progress(), 1);
  EXPECT_TRUE(search->isOpen());
  settle();
  EXPECT_EQ(search->animatedProgress(), 1);
}

// Closing moves the target to 0 at once. The panel stays presented until the animation reaches 0,
// and only then is it dismissed.
TEST_F(Presentation, CloseAnimatesToZeroAndThenDismisses) {
  search->close();  // closed: nothing
  EXPECT_FALSE(search->runningAnimation());
  search->open();
  search->open();
  settle();
  search->toggle();
  EXPECT_EQ(search->runningAnimation(), TimelineSearchPresentation::closeAnimation);
  EXPECT_EQ(search->progress(), 0);
  EXPECT_TRUE(search->isPresented());
  settle();
  EXPECT_EQ(search->animatedProgress(), 0);
  EXPECT_FALSE(search->isPresented());
}

TEST_F(Presentation, ToggleWhileOpeningClosesFromWhereItIs) {
  search->open();
  search->expand();
  // Five frames leave the opening partway, which the ASSERTs check before toggling.
  for (int i = 0; i < 5; ++i) frame();
  const double midway = search->animatedProgress();
  ASSERT_GT(midway, 0);
  ASSERT_LT(midway, 1);
  search->toggle();
  EXPECT_EQ(search->runningAnimation(), TimelineSearchPresentation::closeAnimation);
  // The close starts from where the opening stopped, with no jump.
  EXPECT_EQ(search->animatedProgress(), midway);
  settle();
  EXPECT_FALSE(search->isPresented());
}

TEST_F(Presentation, ReopeningDuringACloseKeepsThePanelPresented) {
  search->open();
  search->expand();
  settle();
  search->close();
  for (int i = 0; i < 3; ++i) frame();
  search->open();  // the close's end is reported now, with the progress already back at 1
  EXPECT_TRUE(search->isPresented());
  EXPECT_EQ(search->runningAnimation(), TimelineSearchPresentation::openAnimation);
  settle();
  EXPECT_TRUE(search->isPresented());
  EXPECT_EQ(search->animatedProgress(), 1);
}

// Both directions use the same reduced animation, lasting about 0.18 s. The tolerance allows for
// whole frames.
TEST_F(Presentation, ReducedMotionEasesBothWays) {
  search->setReducesMotion(true);
  search->open();
  search->expand();
  EXPECT_EQ(search->runningAnimation(), TimelineSearchPresentation::reducedAnimation);
  EXPECT_NEAR(settle(), 0.18, 0.02);
  search->close();
  EXPECT_EQ(search->runningAnimation(), TimelineSearchPresentation::reducedAnimation);
  EXPECT_NEAR(settle(), 0.18, 0.02);
  EXPECT_FALSE(search->isPresented());
}

// Created with no panel size and progress 0.5, the presentation is presented at once. expand()
// neither moves the held 0.5 nor animates, but close() still runs down to 0 and dismisses.
TEST_F(Presentation, CreatedOpenHoldsItsProgress) {
  search.emplace(std::nullopt, 0.5, io.get_executor(), clock);
  EXPECT_TRUE(search->isPresented());
  EXPECT_TRUE(search->holdsProgress());
  EXPECT_FALSE(search->panelSize());
  search->expand();
  EXPECT_EQ(search->progress(), 0.5);
  EXPECT_FALSE(search->runningAnimation());
  search->close();
  settle();
  EXPECT_EQ(search->progress(), 0);
  EXPECT_FALSE(search->isPresented());
}

}  // namespace
}  // namespace tovi::ui::test
