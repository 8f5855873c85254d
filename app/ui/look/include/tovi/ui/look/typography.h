#pragma once
// The interface typeface and the named text styles every screen reads. The typeface is
// registered once per process, before the first QML engine loads, and chosen by family and
// weight; each style is a face (weight), a size and a letter spacing. Sizes are in pixels.
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QFont>

#include <span>

namespace tovi::ui::look {

// One text style: its name (as QML reads it in Theme.type), weight, size and tracking (extra
// space between letters; negative tightens).
struct ToviTextStyle {
  const char* name;
  int weight;  // QFont weight: 400 regular, 500 medium, 600 semibold, 700 bold
  double size;
  double tracking = 0;
};

// The shared styles.
namespace TextStyles {
inline constexpr ToviTextStyle display{"display", QFont::DemiBold, 56, -2.24};
inline constexpr ToviTextStyle title{"title", QFont::DemiBold, 22, -0.44};
inline constexpr ToviTextStyle headline{"headline", QFont::DemiBold, 15, -0.15};
inline constexpr ToviTextStyle body{"body", QFont::Normal, 13};
inline constexpr ToviTextStyle bodyMedium{"bodyMedium", QFont::Medium, 13};
inline constexpr ToviTextStyle caption{"caption", QFont::Normal, 12};
inline constexpr ToviTextStyle captionMedium{"captionMedium", QFont::Medium, 12};
inline constexpr ToviTextStyle query{"query", QFont::Normal, 20};
inline constexpr ToviTextStyle clock{"clock", QFont::Medium, 24, -0.48};
inline constexpr ToviTextStyle stat{"stat", QFont::DemiBold, 26, -0.52};
inline constexpr ToviTextStyle panelTitle{"panelTitle", QFont::DemiBold, 20, -0.4};
inline constexpr ToviTextStyle chipTitle{"chipTitle", QFont::Medium, 12};
inline constexpr ToviTextStyle eyebrow{"eyebrow", QFont::Medium, 11, 0.22};
inline constexpr ToviTextStyle tiny{"tiny", QFont::Normal, 10};
inline constexpr ToviTextStyle welcomeTitle{"welcomeTitle", QFont::Bold, 32, -0.8};
inline constexpr ToviTextStyle stepTitle{"stepTitle", QFont::Bold, 30, -0.75};
inline constexpr ToviTextStyle lead{"lead", QFont::Normal, 15};
inline constexpr ToviTextStyle keyGlyph{"keyGlyph", QFont::Normal, 22};
inline constexpr ToviTextStyle icon{"icon", QFont::Medium, 15};

inline constexpr ToviTextStyle all[] = {display,    title,         headline, body,  bodyMedium,
                                        caption,    captionMedium, query,    clock, stat,
                                        panelTitle, chipTitle,     eyebrow,  tiny,  welcomeTitle,
                                        stepTitle,  lead,          keyGlyph, icon};
}  // namespace TextStyles

// The timeline's own styles, in the same family.
namespace TimelineType {
inline constexpr ToviTextStyle sourceTitle{"sourceTitle", QFont::DemiBold, 14};
inline constexpr ToviTextStyle sourceSubtitle{"sourceSubtitle", QFont::Normal, 12};
inline constexpr ToviTextStyle clock{"clock", QFont::Medium, 24, -0.24};
inline constexpr ToviTextStyle date{"date", QFont::Normal, 13};
inline constexpr ToviTextStyle placeholder{"placeholder", QFont::Normal, 15};
inline constexpr ToviTextStyle shortcut{"shortcut", QFont::Normal, 13};
inline constexpr ToviTextStyle scale{"scale", QFont::Normal, 12};
inline constexpr ToviTextStyle scaleSelected{"scaleSelected", QFont::Medium, 12};
inline constexpr ToviTextStyle now{"now", QFont::DemiBold, 13};

inline constexpr ToviTextStyle all[] = {
    sourceTitle, sourceSubtitle, clock, date, placeholder, shortcut, scale, scaleSelected, now};
}  // namespace TimelineType

class Typography {
 public:
  // Registers every font file ending in ".ttf" (any case) in `directory` (the staged
  // Resources/fonts folder) once per process; later calls do nothing. Answers whether the
  // interface family is available.
  static bool registerFonts(const QString& directory);
  // The interface family when registered, else the application's default family.
  static QString family();
  static constexpr const char* interfaceFamily = "Schibsted Grotesk";

  // The face a weight is drawn with: bold for bold and heavier, then semibold, medium, and
  // regular for every lighter weight.
  static int face(int weight);
  // A style's font: the family, the style's face, its size in pixels and its tracking.
  static QFont font(const ToviTextStyle& style);
  // Styles as QML reads them: name -> {size, weight, tracking}.
  static QVariantMap styleMap(std::span<const ToviTextStyle> styles);
  // The shared styles as QML reads them (Theme.type holds these and the timeline's).
  static QVariantMap shared() { return styleMap(TextStyles::all); }
};

}  // namespace tovi::ui::look
