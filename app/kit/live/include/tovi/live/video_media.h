#pragma once
// The video side plugged into the memory service: pictures through the frame reader, lighter
// copies through the segment reducer. Stored segment paths may be relative to the data directory.
#include <QtCore/QString>
#include <memory>

#include "tovi/live/segment_media.h"

namespace tovi::live {

std::shared_ptr<FrameSource> videoFrameSource(QString dataDirectory);
std::shared_ptr<SegmentReducer> videoSegmentReducer(QString dataDirectory);

}  // namespace tovi::live
