#pragma once
// Conversions between the store's and the logic's values and the interface's records.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tovi/core/activity.h"
#include "tovi/core/heat.h"
#include "tovi/core/moment.h"
#include "tovi/core/retention.h"
#include "tovi/ffi/records.h"
#include "tovi/store/model.h"
#include "tovi/store/reader.h"
#include "tovi/store/reads.h"

namespace tovi::ffi::convert {

// A stored segment path as an absolute path: an absolute one unchanged, any other joined to the
// data directory; invalid UTF-8 replaced by U+FFFD. No stored path, no result.
std::optional<std::string> absolute_path(const std::string& data_dir,
                                         const std::optional<std::string>& stored);

// Span rows as the activity logic's spans; an open span ends at `open_end`. Names and titles
// are not carried.
std::vector<core::activity::Span> core_spans(std::span<const store::SpanRow> rows,
                                             int64_t open_end);

// Bundle identifier to application name, from span rows in order: a later row's name replaces
// an earlier one's.
using AppNames = std::unordered_map<std::string, std::string>;
AppNames app_names(std::span<const store::SpanRow> rows);
// The mapped name, or the bundle identifier itself when the map has none.
std::string app_name(const AppNames& names, const std::string& bundle_id);

FfiAppTotal app_total(const AppNames& names, core::activity::AppTotal total);
FfiFrameStamp frame_stamp(const store::FrameStamp& stamp);
std::vector<FfiFrameStamp> frame_stamps(std::span<const store::FrameStamp> stamps);
FfiSpan span(store::SpanRow row);
// Frames as the heat logic's points.
std::vector<core::heat::HeatPoint> heat_points(std::span<const store::FrameStamp> stamps);
// The same text, box and source.
std::vector<FfiTextLine> text_lines(std::vector<store::LineBox> lines);
// Span rows as the moment logic's visits, in order.
std::vector<core::moment::Visit> visits(std::span<const store::SpanRow> rows);
// Segment starts and sizes as the retention logic's kept segments.
std::vector<core::retention::KeptSegment> kept_segments(std::span<const store::SegmentBytes> rows);

}  // namespace tovi::ffi::convert
