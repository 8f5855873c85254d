#pragma once
// Joining a page of older history in front of the loaded track.
#include "tovi/model/timeline_track.h"

namespace tovi::ui {

// `older` without the frames `newer` holds too. Pages that meet at a boundary may both hold the
// frame captured there; it must appear once in the joined track.
model::TimelineTrack withoutFramesOf(const model::TimelineTrack& older,
                                     const model::TimelineTrack& newer);

// The older page's new frames followed by every frame of `current`.
model::TimelineTrack joinOlder(const model::TimelineTrack& current,
                               const model::TimelineTrack& older);

}  // namespace tovi::ui
