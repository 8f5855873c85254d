// The staged arrival: each part's look at a given stage progress, and the progress over time.
#include <gtest/gtest.h>

#include "tovi/ui/look/arrival.h"

namespace tovi::ui::look {
namespace {

TEST(Arrival, PartsLookByTheirPlaceInTheOrder) {
  struct Case {
    double progress;
    int order;
    Arrival::Edge edge;
    bool reduced;
    double opacity;
    QPointF offset;
    double scale;
    double blur;  // for a part that blurs
  };
  using A = Arrival;
  const Case cases[] = {
      // With no stage above it a part sees progress 1 and is fully shown, whatever its order.
      {1.0, 0, A::Below, false, 1, {0, 0}, 1, 0},
      {1.0, 5, A::Above, false, 1, {0, 0}, 1, 0},
      {1.0, 9, A::Center, false, 1, {0, 0}, 1, 0},
      // At 0.3 the first part is halfway, the fifth has not started; later ones equal the sixth.
      {0.3, 0, A::Below, false, 0.5, {0, 6}, 1, 4},
      {0.3, 0, A::Above, false, 0.5, {0, -6}, 1, 4},
      {0.3, 0, A::Leading, false, 0.5, {-6, 0}, 1, 4},
      {0.3, 0, A::Trailing, false, 0.5, {6, 0}, 1, 4},
      {0.3, 4, A::Below, false, 0, {0, 12}, 1, 8},
      {0.3, 5, A::Below, false, 0, {0, 12}, 1, 8},
      {0.3, 9, A::Below, false, 0, {0, 12}, 1, 8},
      {0.7, -3, A::Below, false, 1, {0, 0}, 1, 0},
      // A centred part grows from 0.98; a part in place only fades.
      {0.0, 0, A::Center, false, 0, {0, 0}, 0.98, 8},
      {0.0, 0, A::InPlace, false, 0, {0, 0}, 1, 8},
      // Reduced motion: no offset, scale or blur; the fade still staggers.
      {0.3, 0, A::Below, true, 0.5, {0, 0}, 1, 0},
      {0.3, 4, A::Center, true, 0, {0, 0}, 1, 0},
      {0.5, 1, A::Above, true, 0.7, {0, 0}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "progress " << c.progress << " order " << c.order << " edge "
                                    << c.edge << " reduced " << c.reduced);
    EXPECT_NEAR(Arrival::share(c.progress, c.order), c.opacity, 1e-9);
    const QPointF offset = Arrival::offset(c.progress, c.order, c.edge, c.reduced);
    EXPECT_NEAR(offset.x(), c.offset.x(), 1e-9);
    EXPECT_NEAR(offset.y(), c.offset.y(), 1e-9);
    EXPECT_NEAR(Arrival::scale(c.progress, c.order, c.edge, c.reduced), c.scale, 1e-9);
    EXPECT_NEAR(Arrival::blur(c.progress, c.order, true, c.reduced), c.blur, 1e-9);
    EXPECT_EQ(Arrival::blur(c.progress, c.order, false, c.reduced), 0);
    // From the share alone: the slide of an edge part and the scale of a centred one.
    const double share = Arrival::share(c.progress, c.order);
    if (c.edge == A::Below) {
      EXPECT_NEAR(Arrival::slide(share, c.reduced), c.offset.y(), 1e-9);
    }
    if (c.edge == A::Center) {
      EXPECT_NEAR(Arrival::grow(share, c.reduced), c.scale, 1e-9);
    }
  }
}

TEST(Arrival, ProgressRisesWithoutOvershootAndRestsAtOne) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    const double end = Arrival::duration(reduced);
    EXPECT_EQ(Arrival::progressAt(0, reduced), 0);
    EXPECT_EQ(Arrival::progressAt(end, reduced), 1);
    EXPECT_EQ(Arrival::progressAt(end + 5, reduced), 1);
    double previous = 0;
    for (double t = 0.001; t < end; t += 0.001) {
      const double p = Arrival::progressAt(t, reduced);
      EXPECT_GE(p, previous) << t;
      EXPECT_LT(p, 1.0) << t;
      previous = p;
    }
    // The last step to rest is invisible.
    EXPECT_GT(previous, 0.995);
  }
  // The spring: response 0.42 s, no overshoot; it has settled in about 0.62 s.
  EXPECT_NEAR(Arrival::progressAt(0.42, false), 0.9864, 1e-3);
  EXPECT_NEAR(Arrival::duration(false), 0.62, 0.01);
  // Reduced motion: a 0.16 s ease-out, past half at half time.
  EXPECT_DOUBLE_EQ(Arrival::duration(true), 0.16);
  EXPECT_GT(Arrival::progressAt(0.08, true), 0.55);
}

}  // namespace
}  // namespace tovi::ui::look
