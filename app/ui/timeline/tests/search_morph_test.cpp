// The capsule-to-panel morph: geometry for surfaces and panel sizes, and the course of an
// opening step by step.
#include <gtest/gtest.h>

#include "tovi/ui/timeline/search_morph.h"

namespace tovi::ui {
namespace {

// Each coordinate is checked on its own against an absolute tolerance, and the label goes onto
// every failure so that a failing table row names itself.
void expectRect(const QRectF& got, const QRectF& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.x(), want.x(), tolerance) << what;
  EXPECT_NEAR(got.y(), want.y(), tolerance) << what;
  EXPECT_NEAR(got.width(), want.width(), tolerance) << what;
  EXPECT_NEAR(got.height(), want.height(), tolerance) << what;
}

// Each row builds a morph from a surface size and an optional panel size. The rows' numbers show
// centring: the 560 capsule on a 1400 surface starts at (1400 - 560) / 2 = 420, and the 1080 panel
// at 160. A panel larger than the surface is held 16 in from each edge (1000 - 32 = 968 wide). The
// band is 74 unless the panel is shorter.
TEST(SearchMorph, GeometryTable) {
  const struct {
    const char* what;
    QSizeF surface;
    // When absent, the morph chooses its own panel, 1137.5 by 648 on a 1400 by 900 surface in the
    // second row.
    std::optional<QSizeF> panelSize;
    QRectF capsule, panel;
    double band;
  } cases[] = {
      {"wide surface",
       {1400, 900},
       QSizeF(1080, 700),
       {420, 16, 560, 46},
       {160, 16, 1080, 700},
       74},
      {"no panel size",
       {1400, 900},
       std::nullopt,
       {420, 16, 560, 46},
       {131.25, 16, 1137.5, 648},
       74},
      {"1000 wide: a 450 capsule",
       {1000, 800},
       QSizeF(600, 500),
       {275, 16, 450, 46},
       {200, 16, 600, 500},
       74},
      {"panel larger than the surface",
       {1000, 600},
       QSizeF(2000, 2000),
       {275, 16, 450, 46},
       {16, 16, 968, 568},
       74},
      {"narrow: the panel keeps the capsule's width",
       {40, 600},
       QSizeF(2000, 300),
       {11, 16, 18, 46},
       {11, 16, 18, 300},
       74},
      {"short panel: band is the panel",
       {1400, 900},
       QSizeF(800, 60),
       {420, 16, 560, 46},
       {300, 16, 800, 60},
       60},
  };
  for (const auto& c : cases) {
    const TimelineSearchMorph morph(c.surface, c.panelSize);
    expectRect(morph.capsule, c.capsule, 1e-9, c.what);
    expectRect(morph.panel, c.panel, 1e-9, c.what);
    EXPECT_DOUBLE_EQ(morph.bandHeight, c.band) << c.what;
  }
  // The mark sits 18 in from the capsule's left edge (420 + 18 = 438) and is centred in its
  // height: 16 + (46 - 20) / 2 = 29.
  expectRect(TimelineSearchMorph({1400, 900}, QSizeF(1080, 700)).capsuleMark, {438, 29, 20, 20},
             1e-9, "mark");
}

// Over the opening, the glass reaches the panel's full 1080 width by p = 0.5 and only then
// finishes growing to the 700 height. The words fade out by 0.25, and the reveal stays at 0 until
// after 0.25. The corner starts at 23, half the 46-point capsule.
TEST(SearchMorph, CourseOfAnOpening) {
  const TimelineSearchMorph morph({1400, 900}, QSizeF(1080, 700));
  const struct {
    double p;
    QRectF glass;
    double weight, corner, words, reveal;
  } steps[] = {
      {0, {420, 16, 560, 46}, 0, 23, 1, 0},
      {0.1, {392.96, 16, 614.08, 48.91}, 0.052, 23.73, 0.5, 0},
      {0.25, {290, 16, 820, 60}, 0.25, 26.5, 0, 0},
      {0.5, {160, 16, 1080, 218.46}, 0.615, 30, 0, 0.286},
      {0.75, {160, 16, 1080, 459.23}, 0.808, 30, 0, 0.643},
      {1, {160, 16, 1080, 700}, 1, 30, 0, 1},
  };
  for (const auto& s : steps) {
    const std::string what = "p = " + std::to_string(s.p);
    // The table's glass values are rounded to two places, hence the 0.01 tolerance.
    expectRect(morph.glass(s.p), s.glass, 0.01, what);
    EXPECT_NEAR(TimelineSearchMorph::weight(s.p, false), s.weight, 0.001) << what;
    EXPECT_NEAR(TimelineSearchMorph::cornerRadius(s.p, false), s.corner, 0.01) << what;
    EXPECT_NEAR(TimelineSearchMorph::wordsOpacity(s.p), s.words, 1e-9) << what;
    EXPECT_NEAR(TimelineSearchMorph::reveal(s.p, false), s.reveal, 0.001) << what;
    // The glass never leaves the panel.
    EXPECT_TRUE(morph.panel.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(morph.glass(s.p))) << what;
  }
  // The mark flies to its target by the middle.
  expectRect(morph.mark(0.25, {200, 40, 22, 22}), {319, 34.5, 21, 21}, 1e-9, "mark at 0.25");
  // At 0.25 the mark is halfway from its capsule place to the target: x 319 lies between 438 and
  // 200, and size 21 lies between 20 and 22. By 0.6 it sits exactly on the target.
  expectRect(morph.mark(0.6, {200, 40, 22, 22}), {200, 40, 22, 22}, 1e-9, "mark at 0.6");
  // Reduced motion: a cross-fade at the panel.
  expectRect(morph.glass(0.1, true), morph.panel, 1e-9, "reduced");
  // With reduced motion, weight and corner are at their end values from the start, while reveal
  // passes p through unchanged.
  EXPECT_EQ(TimelineSearchMorph::weight(0.1, true), 1);
  EXPECT_EQ(TimelineSearchMorph::cornerRadius(0.1, true), 30);
  EXPECT_EQ(TimelineSearchMorph::reveal(0.4, true), 0.4);
}

TEST(SearchMorph, OklabMixKeepsTheEndsAndMixesOpacity) {
  const QColor a = QColor::fromRgbF(28 / 255.f, 28 / 255.f, 30 / 255.f, 0.55f);
  const QColor b = QColor::fromRgbF(24 / 255.f, 24 / 255.f, 26 / 255.f, 0.62f);
  EXPECT_EQ(mixOklab(a, b, 0).rgba(), a.rgba());
  EXPECT_EQ(mixOklab(a, b, 1).rgba(), b.rgba());
  EXPECT_NEAR(mixOklab(a, b, 0.5).alphaF(), 0.585, 0.003);
  // Black to white at half is a perceptual middle grey, lighter than the sRGB average.
  EXPECT_GT(mixOklab(Qt::black, Qt::white, 0.5).red(), 90);
  EXPECT_LT(mixOklab(Qt::black, Qt::white, 0.5).red(), 110);
}

}  // namespace
}  // namespace tovi::ui
