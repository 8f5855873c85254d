#pragma once
// The window manager's idea of the active window (EWMH _NET_ACTIVE_WINDOW), on the application's
// own X connection: read it before the overlay maps, and hand the focus back to it afterwards.
#include <cstdint>

namespace tovi::shell {

// The active window, or 0 when there is none or no X connection.
std::uint32_t activeWindow();
// Asks the window manager to activate the window; false without an X connection.
bool activateWindow(std::uint32_t window);
// Asks for the focus of this application's own window as of the user's input at `timestamp`
// (an X server time), which focus-stealing prevention weighs; false without an X connection.
bool requestActivation(std::uint32_t window, std::uint32_t timestamp);
// Keeps a mapped window out of the taskbar and the pager.
bool skipTaskbarAndPager(std::uint32_t window);
// Whether a compositing manager runs (it owns the _NET_WM_CM_S<screen> selection).
bool compositorRunning();

}  // namespace tovi::shell
