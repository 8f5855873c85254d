#pragma once
// The memory service's recorder over this desktop's real pieces: the X11 screen grab, the segment
// writer, the focus tracker, the session's activity and the text recognizer.
#include "tovi/live/recorder.h"

namespace tovi::recording {

// Builds, for each call, a new recorder over the adapter the memory service gives it. Without a
// reachable X display the recorder starts as needing permission.
live::RecorderFactory desktopRecorderFactory();

}  // namespace tovi::recording
