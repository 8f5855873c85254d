#pragma once
// A global hot key pressed on a display, timed from outside the application: from the key event
// to the first change of the screen, and to the last change before it stays still.
#include <string>

namespace tovi::bench {

struct ScreenChange {
  double firstMs = -1;    // the screen first changed
  double settledMs = -1;  // its last change before 400 ms without one
};

// Presses the keys (X keysym names, the last one the key itself, e.g. {"Alt_L", "Shift_L",
// "space"}) through XTest on `display` and watches the middle of the screen for 3 s at most.
ScreenChange pressAndWatch(const std::string& display, const char* const* keys, int count);

}  // namespace tovi::bench
