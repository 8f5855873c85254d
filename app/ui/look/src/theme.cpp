/*
 * Gathers the app's look for QML into QVariantMaps: palette colours, spacing, radii, control
 * metrics, glass, heat-bar metrics, timeline colours and text styles. All of these are filled once
 * in the constructor. forEngine converts each map into a script value for one JS engine. The
 * timeline colours are defined here as once-built statics. Helpers build colours with a given
 * opacity or scale an existing colour's alpha.
 */
#include "tovi/ui/look/theme.h"

#include <QtGui/QFont>
#include <QtQml/QJSEngine>

#include <iterator>

#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui::look {
namespace {

// Builds an RGB colour with an absolute alpha that defaults to opaque, so rgb(24, 24, 26, 0.62) is
// 62% opaque.
QColor rgb(int r, int g, int b, double opacity = 1.0) {
  QColor c = QColor::fromRgb(r, g, b);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}
// Shorthands for pure white or black at a given alpha, used for the translucent overlays below.
QColor white(double opacity) { return rgb(255, 255, 255, opacity); }
QColor black(double opacity) { return rgb(0, 0, 0, opacity); }
// Multiplies the existing alpha instead of replacing it: an opaque colour scaled by 0.7 gets alpha
// 0.7, while one already at 0.5 gets 0.35.
QColor times(const QColor& c, double opacity) {
  QColor out = c;
  out.setAlphaF(static_cast<float>(c.alphaF() * opacity));
  return out;
}

// A text style is a map with size, weight and tracking keys. The weight is stored exactly as
// passed and is not snapped through Typography::face, unlike Typography::styleMap.
QVariantMap style(double size, int weight, double tracking = 0) {
  return {{"size", size}, {"weight", weight}, {"tracking", tracking}};
}

}  // namespace

// Uses the same once-built static pattern as the palette. It is undefined again after
// TimelineStyle so it stays local to this block.
#define TOVI_COLOUR(name, expr)     \
  const QColor& name() {            \
    static const QColor c = (expr); \
    return c;                       \
  }

namespace TimelineStyle {
TOVI_COLOUR(surfaceTint, rgb(24, 24, 26, 0.62))
TOVI_COLOUR(surfaceTintFallback, rgb(26, 26, 28))
TOVI_COLOUR(searchTint, rgb(28, 28, 30, 0.55))
TOVI_COLOUR(searchTintFallback, rgb(35, 35, 37))
TOVI_COLOUR(innerHairline, white(0.141))
TOVI_COLOUR(searchDim, black(0.42))
TOVI_COLOUR(chipFill, white(0.059))
TOVI_COLOUR(chipSelectedFill, times(Palette::toviButter(), 0.14))
TOVI_COLOUR(chipName, rgb(230, 226, 217))
TOVI_COLOUR(chipDetail, white(0.52))
TOVI_COLOUR(chipDetailSelected, times(Palette::toviButter(), 0.7))
TOVI_COLOUR(pauseLabel, rgb(142, 139, 132))
TOVI_COLOUR(stripe, white(0.07))
TOVI_COLOUR(hourLabel, rgb(126, 123, 116))
TOVI_COLOUR(heatQuiet, rgb(42, 42, 45))
TOVI_COLOUR(monogramFill, rgb(44, 44, 46))
TOVI_COLOUR(monogramText, rgb(244, 242, 238))
TOVI_COLOUR(actionsFill, white(0.078))
TOVI_COLOUR(actionGlyph, rgb(242, 239, 232))
TOVI_COLOUR(scaleFill, white(0.059))
TOVI_COLOUR(scalePill, white(0.141))
TOVI_COLOUR(scaleText, white(0.6))
TOVI_COLOUR(placeholder, white(0.72))
TOVI_COLOUR(shortcut, white(0.5))
TOVI_COLOUR(playheadRing, rgb(20, 20, 22, 0.9))

const QColor& trackHeat(int level) { return level <= 0 ? heatQuiet() : Palette::heat(level); }
}  // namespace TimelineStyle

#undef TOVI_COLOUR

// Every map is filled from fixed functions and constants, so each Theme holds identical values and
// nothing here changes after construction.
Theme::Theme(QObject* parent) : QObject(parent) {
  using namespace Palette;
  // The palette keys repeat the Palette function names, so QML reads the same names that C++
  // calls.
  palette_ = {{"toviGround", toviGround()},
              {"toviText", toviText()},
              {"toviSecondary", toviSecondary()},
              {"toviButter", toviButter()},
              {"toviOrange", toviOrange()},
              {"toviCoral", toviCoral()},
              {"toviInk", toviInk()},
              {"toviTrack", toviTrack()},
              {"toviHeatOne", toviHeatOne()},
              {"toviHeatTwo", toviHeatTwo()},
              {"toviSurface", toviSurface()},
              {"toviHairline", toviHairline()},
              {"toviRowHighlight", toviRowHighlight()},
              {"toviRowPressed", toviRowPressed()},
              {"toviReadingText", toviReadingText()},
              {"toviCardSelected", toviCardSelected()},
              {"toviCardHover", toviCardHover()},
              {"toviSelection", toviSelection()},
              {"toviStorageText", toviStorageText()},
              {"toviStoragePreviews", toviStoragePreviews()},
              {"toviMatchMark", toviMatchMark()},
              {"toviMatchWash", toviMatchWash()},
              {"toviIconPlaceholder", toviIconPlaceholder()},
              {"toviDisabledFill", toviDisabledFill()},
              {"toviScrim", toviScrim()},
              {"toviControlScrim", toviControlScrim()}};
  spacing_ = {{"xSmall", Spacing::xSmall},     {"small", Spacing::small},
              {"medium", Spacing::medium},     {"large", Spacing::large},
              {"xLarge", Spacing::xLarge},     {"xxLarge", Spacing::xxLarge},
              {"xxxLarge", Spacing::xxxLarge}, {"huge", Spacing::huge}};
  radius_ = {
      {"window", Radius::window},   {"panel", Radius::panel},         {"group", Radius::group},
      {"frame", Radius::frame},     {"inspector", Radius::inspector}, {"card", Radius::card},
      {"segment", Radius::segment}, {"icon", Radius::icon},           {"row", Radius::row},
      {"badge", Radius::badge},     {"thumbnail", Radius::thumbnail}, {"bar", Radius::bar},
      {"control", Radius::control}};
  // Mixes point sizes with fractions. Entries named ...Fraction are proportions of some size, not
  // lengths.
  controls_ = {{"hairlinePoints", ControlMetrics::hairlinePoints},
               {"circleButtonPoints", ControlMetrics::circleButtonPoints},
               {"iconCornerFraction", ControlMetrics::iconCornerFraction},
               {"markSizeFraction", ControlMetrics::markSizeFraction}};
  // Holds colours and numbers in one map: two once-built QColors plus the shadow radius and offset
  // constants.
  glass_ = {{"tint", GlassSurface::tint()},
            {"shadow", GlassSurface::shadow()},
            {"shadowRadius", GlassSurface::shadowRadius},
            {"shadowY", GlassSurface::shadowY}};
  heat_ = {{"defaultHeight", HeatMetrics::defaultHeight},
           {"gapFraction", HeatMetrics::gapFraction},
           {"minimumGap", HeatMetrics::minimumGap},
           {"minimumBarWidth", HeatMetrics::minimumBarWidth},
           {"minimumBarHeight", HeatMetrics::minimumBarHeight},
           {"playheadInset", HeatMetrics::playheadInset},
           {"playheadWidth", HeatMetrics::playheadWidth},
           {"playheadDiameter", HeatMetrics::playheadDiameter}};
  using namespace TimelineStyle;
  timeline_ = {{"surfaceTint", surfaceTint()},
               {"surfaceTintFallback", surfaceTintFallback()},
               {"searchTint", searchTint()},
               {"searchTintFallback", searchTintFallback()},
               {"innerHairline", innerHairline()},
               {"searchDim", searchDim()},
               {"chipFill", chipFill()},
               {"chipSelectedFill", chipSelectedFill()},
               {"chipName", chipName()},
               {"chipDetail", chipDetail()},
               {"chipDetailSelected", chipDetailSelected()},
               {"pauseLabel", pauseLabel()},
               {"stripe", stripe()},
               {"hourLabel", hourLabel()},
               {"heatQuiet", heatQuiet()},
               {"monogramFill", monogramFill()},
               {"monogramText", monogramText()},
               {"actionsFill", actionsFill()},
               {"actionGlyph", actionGlyph()},
               {"scaleFill", scaleFill()},
               {"scalePill", scalePill()},
               {"scaleText", scaleText()},
               {"placeholder", TimelineStyle::placeholder()},
               {"shortcut", shortcut()},
               {"playheadRing", playheadRing()}};
  // type_ is built in stages. QVariantMap::insert replaces a key that already exists, so a later
  // group reusing a name would override the earlier style.
  type_ = {
      {"sourceTitle", style(14, QFont::DemiBold)}, {"sourceSubtitle", style(12, QFont::Normal)},
      {"clock", style(24, QFont::Medium, -0.24)},  {"date", style(13, QFont::Normal)},
      {"placeholder", style(15, QFont::Normal)},   {"shortcut", style(13, QFont::Normal)},
      {"scale", style(12, QFont::Normal)},         {"scaleSelected", style(12, QFont::Medium)},
      {"now", style(13, QFont::DemiBold)}};
  // The shared text styles the common controls use.
  type_.insert({{"body", style(13, QFont::Normal)},
                {"bodyMedium", style(13, QFont::Medium)},
                {"caption", style(12, QFont::Normal)},
                {"captionMedium", style(12, QFont::Medium)},
                {"tiny", style(10, QFont::Normal)}});
  // The settings window's and the first run's styles.
  type_.insert({{"title", style(22, QFont::DemiBold, -0.44)},
                {"headline", style(15, QFont::DemiBold, -0.15)},
                {"panelTitle", style(20, QFont::DemiBold, -0.4)},
                {"stepTitle", style(30, QFont::Bold, -0.75)},
                {"lead", style(15, QFont::Normal)},
                {"keyGlyph", style(22, QFont::Normal)},
                {"icon", style(15, QFont::Medium)},
                {"welcomeTitle", style(32, QFont::Bold, -0.8)}});
  // The search screen's query.
  type_.insert(QStringLiteral("query"), style(20, QFont::Normal));
}

// Returns a new, parentless Theme whose maps are converted in a fixed order: palette, spacing,
// radius, controls, glass, heat, timeline, type. An entry's place in groups is its index in
// script_. Each conversion is a snapshot of the map at that moment.
Theme* Theme::forEngine(QJSEngine* js) {
  auto* theme = new Theme();
  const QVariantMap* groups[] = {&theme->palette_,  &theme->spacing_, &theme->radius_,
                                 &theme->controls_, &theme->glass_,   &theme->heat_,
                                 &theme->timeline_, &theme->type_};
  for (std::size_t i = 0; i < std::size(groups); ++i)
    theme->script_[i] = js->toScriptValue(*groups[i]);
  return theme;
}

// The bundled interface family once registerFonts has found it, otherwise the application's
// default family.
QString Theme::fontFamily() const { return Typography::family(); }
// Goes through Palette::heat, so out-of-range levels are clamped the same way.
QColor Theme::heatColor(int level) const { return Palette::heat(level); }
// Differs from heatColor only at level zero or below, which gives heatQuiet instead of toviTrack.
// Level 3 gives toviCoral either way.
QColor Theme::trackHeatColor(int level) const { return TimelineStyle::trackHeat(level); }

}  // namespace tovi::ui::look
