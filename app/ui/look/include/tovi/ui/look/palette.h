#pragma once
// The interface's colours and measures. One look only: each colour has exactly one value. Colours
// are made on first read (thread-safe statics) and shared unchanged; measures are in logical
// pixels.
#include <QtGui/QColor>

namespace tovi::ui::look {

namespace Palette {
// Base colours.
const QColor& toviGround();
const QColor& toviText();
const QColor& toviSecondary();
const QColor& toviButter();
const QColor& toviOrange();
const QColor& toviCoral();
const QColor& toviInk();
const QColor& toviTrack();
const QColor& toviHeatOne();
const QColor& toviHeatTwo();
// Derived: a base colour at an opacity.
const QColor& toviSurface();
const QColor& toviHairline();
const QColor& toviRowHighlight();
const QColor& toviRowPressed();
const QColor& toviReadingText();
const QColor& toviCardSelected();
const QColor& toviCardHover();
const QColor& toviSelection();
const QColor& toviStorageText();
const QColor& toviStoragePreviews();
const QColor& toviMatchMark();
const QColor& toviMatchWash();
const QColor& toviIconPlaceholder();
// Overlays: black or white at an opacity.
const QColor& toviDisabledFill();
const QColor& toviScrim();
const QColor& toviControlScrim();
// The heat ramp of levels 0 to 5.
const QColor& heat(int level);
}  // namespace Palette

namespace Spacing {
inline constexpr double xSmall = 4, small = 8, medium = 12, large = 16, xLarge = 20, xxLarge = 24,
                        xxxLarge = 32, huge = 44;
}

namespace Radius {
inline constexpr double window = 26, panel = 30, group = 18, frame = 22, inspector = 26, card = 16,
                        segment = 11, icon = 7, row = 6, badge = 3, thumbnail = 8, bar = 6,
                        control = 999;
}

namespace ControlMetrics {
inline constexpr double hairlinePoints = 1, circleButtonPoints = 30, iconCornerFraction = 0.23,
                        markSizeFraction = 0.56;
}

namespace SettingsLayout {
inline constexpr double minimumWidth = 900, minimumHeight = 600, sidebarMinimumWidth = 190,
                        sidebarIdealWidth = 200, sidebarMaximumWidth = 220, sidebarIconSize = 18,
                        appIconSize = 20, aboutIconSize = 64, storageBarHeight = 10,
                        storageSwatchSize = 10, confirmationWidth = 320, confirmationIconSize = 48;
}

namespace MenuBarLayout {
inline constexpr double width = 320, rowInset = 6, contentInset = 16, rowHeight = 26,
                        sectionTitleHeight = 24, separatorGap = 6, appIconSize = 16,
                        updateDotSide = 7;
}

namespace GlassSurface {
const QColor& tint();    // black at 0.34
const QColor& shadow();  // black at 0.30
inline constexpr double shadowRadius = 8, shadowY = 4;
}  // namespace GlassSurface

namespace HeatMetrics {
inline constexpr double defaultHeight = 48, gapFraction = 0.26, minimumGap = 1,
                        minimumBarWidth = 1.5, minimumBarHeight = 3, playheadInset = 1,
                        playheadWidth = 2, playheadDiameter = 12;
}

}  // namespace tovi::ui::look
