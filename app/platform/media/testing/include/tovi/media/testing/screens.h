#pragma once
// Pictures that look like a desktop: a gradient wallpaper, windows with title bars, and lines of
// "words" (dark bars of text height) that scroll and change as the user works.
#include "tovi/media/picture.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovi::media::testing {

// Step `step` of a scripted session on a `width` x `height` screen. Consecutive steps differ
// like consecutive kept frames do: a few lines typed or scrolled, now and then another window
// in front (every `switchEvery` steps).
BgraImage desktopScene(int width, int height, int step, int switchEvery = 40);

// Peak signal-to-noise ratio over the blue, green and red bytes of two pictures of one size, in
// decibels (99 for identical pictures).
double psnr(const BgraImage& a, const BgraImage& b);

// Runs a program and returns its standard output (throws on a failure to start).
std::string runCommand(const std::string& command);

}  // namespace tovi::media::testing
