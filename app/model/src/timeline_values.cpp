/*
 * Hashes each timeline value type by feeding its fields, with the caller's seed, to the shared
 * field hasher, so values whose hashed fields are equal hash alike.
 */
#include "tovi/model/timeline_values.h"

#include "tovi/model/hash.h"

namespace tovi::model {

std::size_t qHash(const AppSegment& s, std::size_t seed) {
  return detail::hashFields(seed, s.id, s.app, s.windowTitle, s.range);
}

std::size_t qHash(const TimelineSlice& s, std::size_t seed) {
  return detail::hashFields(seed, s.range, s.heat, s.segments, s.moments);
}

std::size_t qHash(const DayHeat& d, std::size_t seed) {
  return detail::hashFields(seed, d.start, d.end, d.hours);
}

std::size_t qHash(const TodaySummary& s, std::size_t seed) {
  return detail::hashFields(seed, s.range, s.onScreen, s.keptBytes, s.heat, s.topApps);
}

}  // namespace tovi::model
