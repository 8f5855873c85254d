#pragma once
// Bucketed overviews the memory service answers: a timeline slice, a day of hourly heat and the
// summary of today. Heat levels (0 to 5) come from the engine unchanged.
#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tovi/model/activity.h"
#include "tovi/model/date_range.h"
#include "tovi/model/moments.h"

namespace tovi::model {

// One application span inside a slice, cut to the slice's range.
struct AppSegment {
  std::int64_t id = 0;
  AppRef app;
  std::optional<QString> windowTitle;  // as recorded, not cleaned
  DateRange range;

  friend bool operator==(const AppSegment&, const AppSegment&) = default;
};

std::size_t qHash(const AppSegment& segment, std::size_t seed = 0);

struct TimelineSlice {
  DateRange range;
  std::vector<std::uint8_t> heat;  // one level per bucket, in time order
  std::vector<AppSegment> segments;
  std::vector<MomentStamp> moments;

  friend bool operator==(const TimelineSlice&, const TimelineSlice&) = default;
};

std::size_t qHash(const TimelineSlice& slice, std::size_t seed = 0);

// One local day (cut to the range asked for) with 24 hourly levels from its local midnight.
struct DayHeat {
  QDateTime start;
  QDateTime end;
  std::vector<std::uint8_t> hours;

  friend bool operator==(const DayHeat&, const DayHeat&) = default;
};

std::size_t qHash(const DayHeat& day, std::size_t seed = 0);

struct TodaySummary {
  DateRange range;  // from the start of the local day to the request
  double onScreen = 0;
  std::int64_t keptBytes = 0;
  std::vector<std::uint8_t> heat;
  std::vector<AppTotal> topApps;

  friend bool operator==(const TodaySummary&, const TodaySummary&) = default;
};

std::size_t qHash(const TodaySummary& summary, std::size_t seed = 0);

}  // namespace tovi::model
