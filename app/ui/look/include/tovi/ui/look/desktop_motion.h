#pragma once
// The desktop's own wish for less motion, followed by Motion::shared(): GNOME's
// org.gnome.desktop.interface enable-animations (through GSettings, when that schema is
// installed) and KDE's animation speed (AnimationDurationFactor in the [KDE] group of
// kdeglobals; 0 turns animations off).
#include <QtCore/QString>

#include <optional>

namespace tovi::ui::look {

struct DesktopMotionSettings {
  std::optional<bool> gnomeEnableAnimations;
  std::optional<double> kdeAnimationDurationFactor;
};

// Less motion when either desktop asks for it: GNOME's animations switched off, or KDE's
// duration factor at 0 (or below). Nothing known means full motion.
bool reducesMotion(const DesktopMotionSettings& settings);

// AnimationDurationFactor of the [KDE] group of a kdeglobals text; none when absent or not a
// number.
std::optional<double> kdeAnimationDurationFactor(const QString& kdeglobals);

// What this session's desktop says now.
DesktopMotionSettings readDesktopMotion();

// Sets Motion::shared() from the desktop and keeps it following the desktop's changes (GSettings
// change signals on the GLib event loop Qt runs on, and edits of kdeglobals). Once per process.
void followDesktopMotion();

}  // namespace tovi::ui::look
