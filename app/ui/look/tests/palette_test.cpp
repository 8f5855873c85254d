/*
 * Checks the look's palette and theme. Colours derived from a base must share that base's red,
 * green and blue and carry a fixed alpha. Base colours and the heat ramp must hold fixed values,
 * with levels outside the ramp clamped to its ends. Theme must hand the same values to QML as
 * named groups.
 */
#include <gtest/gtest.h>

#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/theme.h"

namespace tovi::ui::look {
namespace {

// One row of the derived-colour table: the colour's accessor, the base whose RGB it must share,
// and the alpha it must carry. The accessors are taken as function pointers, so the table calls
// Palette's own functions.
struct Derived {
  const char* name;
  const QColor& (*colour)();
  const QColor& (*base)();
  double alpha;
};

// Returns by value, unlike the table's accessors, so it cannot sit in a Derived row and the scrim
// is checked on its own below.
QColor black() { return QColor(Qt::black); }

// QColor keeps 16 bits a channel: alphas match to 1/65535.
TEST(Palette, DerivedColoursCarryTheirBaseAndFactor) {
  // Read toviSelection first: its base must come into being with it, still opaque.
  const QColor selection = Palette::toviSelection();
  EXPECT_EQ(Palette::toviButter().alphaF(), 1.0f);
  // rgb() always reports an opaque alpha, so this compares only the colour channels of the
  // translucent selection and its base.
  EXPECT_EQ(selection.rgb(), Palette::toviButter().rgb());

  const Derived table[] = {
      {"toviSurface", Palette::toviSurface, Palette::toviText, 0.045},
      {"toviHairline", Palette::toviHairline, Palette::toviText, 0.09},
      {"toviRowHighlight", Palette::toviRowHighlight, Palette::toviText, 0.10},
      {"toviRowPressed", Palette::toviRowPressed, Palette::toviText, 0.16},
      {"toviReadingText", Palette::toviReadingText, Palette::toviText, 0.80},
      {"toviCardSelected", Palette::toviCardSelected, Palette::toviText, 0.08},
      {"toviCardHover", Palette::toviCardHover, Palette::toviText, 0.04},
      {"toviSelection", Palette::toviSelection, Palette::toviButter, 0.18},
      {"toviStorageText", Palette::toviStorageText, Palette::toviButter, 0.55},
      {"toviStoragePreviews", Palette::toviStoragePreviews, Palette::toviButter, 0.30},
      {"toviMatchMark", Palette::toviMatchMark, Palette::toviButter, 0.40},
      {"toviMatchWash", Palette::toviMatchWash, Palette::toviButter, 0.16},
      {"toviIconPlaceholder", Palette::toviIconPlaceholder, Palette::toviSecondary, 0.22},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // Masking with 0xffffff keeps the 24 colour bits and drops the alpha byte from the comparison.
    EXPECT_EQ(row.colour().rgb() & 0xffffff, row.base().rgb() & 0xffffff);
    EXPECT_NEAR(row.colour().alphaF(), row.alpha, 2e-5);
    // The base itself must be opaque, so the derived alpha is the table's factor alone and not a
    // product with the base's alpha.
    EXPECT_EQ(row.base().alphaF(), 1.0f);
  }
  EXPECT_EQ(Palette::toviScrim().rgb() & 0xffffff, black().rgb() & 0xffffff);
  EXPECT_NEAR(Palette::toviScrim().alphaF(), 0.48, 2e-5);
  // Only the glass tint's alpha is fixed here; its colour is not checked.
  EXPECT_NEAR(GlassSurface::tint().alphaF(), 0.34, 2e-5);
}

TEST(Palette, BaseColoursAndRamp) {
  EXPECT_EQ(Palette::toviGround(), QColor(0x0E, 0x0E, 0x0F));
  EXPECT_EQ(Palette::toviText(), QColor(0xF4, 0xF2, 0xEE));
  EXPECT_EQ(Palette::toviButter(), QColor(0xF8, 0xD6, 0x77));
  const QColor ramp[] = {Palette::toviTrack(), Palette::toviHeatOne(), Palette::toviHeatTwo(),
                         Palette::toviCoral(), Palette::toviOrange(),  Palette::toviButter()};
  for (int level = 0; level < 6; ++level) EXPECT_EQ(Palette::heat(level), ramp[level]) << level;
  // Levels below 0 give the ramp's first colour and levels above 5 give its last: -3 reads as 0
  // and 9 reads as 5.
  EXPECT_EQ(Palette::heat(-3), Palette::toviTrack());
  EXPECT_EQ(Palette::heat(9), Palette::toviButter());
  // The timeline's track has its own quiet colour for level 0 and the ramp above.
  EXPECT_EQ(TimelineStyle::trackHeat(0), QColor(42, 42, 45));
  EXPECT_EQ(TimelineStyle::trackHeat(3), Palette::toviCoral());
  EXPECT_NEAR(TimelineStyle::chipSelectedFill().alphaF(), 0.14, 1e-3);
}

// Each group is a QVariantMap keyed by name; a text style is itself a map, so "clock" is read one
// level deeper.
TEST(Theme, ExposesGroupsToQml) {
  Theme theme;
  EXPECT_EQ(theme.palette().value("toviGround").value<QColor>(), Palette::toviGround());
  EXPECT_EQ(theme.spacing().value("huge").toDouble(), 44);
  EXPECT_EQ(theme.radius().value("inspector").toDouble(), 26);
  EXPECT_EQ(theme.heat().value("playheadDiameter").toDouble(), 12);
  EXPECT_EQ(theme.type().value("clock").toMap().value("size").toDouble(), 24);
}

}  // namespace
}  // namespace tovi::ui::look
