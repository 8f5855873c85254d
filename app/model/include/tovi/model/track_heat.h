#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tovi/model/timeline_track.h"

namespace tovi::model::TrackHeat {

// The heat window reaches this far on either side of a frame.
inline constexpr double windowSeconds = 30;
// Window sums at which levels 1 to 5 begin.
inline constexpr std::array<double, 5> thresholds{1, 2, 3, 4.5, 6};

// How much a frame counts: min(changeRatio / 0.05, 1); 0 for a negative or undefined ratio.
double weight(double changeRatio);

// One level 0 to 5 per frame (frames in capture order): the summed weights of all frames captured
// within 30 s on either side, the frame itself included, against the thresholds. Linear time.
std::vector<std::uint8_t> levels(const std::vector<TrackFrame>& frames);

}  // namespace tovi::model::TrackHeat
