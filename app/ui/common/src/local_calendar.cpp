/*
 * Computes local intervals and instants for one zone, falling back to UTC when the given zone is
 * invalid. Hour intervals come from millisecond arithmetic on the offset at the instant. Day and
 * month intervals come from Qt's start of day in the zone. Wall times are turned back into
 * instants by trying the offsets a day either side. Every bound and instant returned is in UTC.
 */
#include "tovi/ui/common/local_calendar.h"

#include <algorithm>
#include <limits>

namespace tovi::ui {
namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// Division that rounds towards negative infinity, so instants before 1970 floor to the hour below:
// floorDiv(-1, kHourMs) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

LocalCalendar::LocalCalendar(QTimeZone zone)
    : zone_(zone.isValid() ? std::move(zone) : QTimeZone::utc()) {}

int LocalCalendar::offsetSeconds(std::int64_t utcMs) const {
  return zone_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()));
}

int LocalCalendar::hour(const QDateTime& date) const { return local(date).time().hour(); }

DateInterval LocalCalendar::hourInterval(const QDateTime& date) const {
  const std::int64_t ms = date.toMSecsSinceEpoch();
  const std::int64_t offsetMs = static_cast<std::int64_t>(offsetSeconds(ms)) * 1000;
  // Shifts to local milliseconds, floors to the hour there, then shifts back. In a zone at +5:30
  // an hour therefore starts at a local :00, which is :30 UTC.
  const std::int64_t start = floorDiv(ms + offsetMs, kHourMs) * kHourMs - offsetMs;
  return {QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc()),
          QDateTime::fromMSecsSinceEpoch(start + kHourMs, QTimeZone::utc())};
}

DateInterval LocalCalendar::dayInterval(const QDateTime& date) const {
  const QDate day = local(date).date();
  // startOfDay copes with days that do not begin at midnight. The next day's start ends the
  // interval, so a day can last 23 or 25 hours.
  return {day.startOfDay(zone_).toUTC(), day.addDays(1).startOfDay(zone_).toUTC()};
}

DateInterval LocalCalendar::monthInterval(const QDateTime& date) const {
  const QDate day = local(date).date();
  const QDate first(day.year(), day.month(), 1);
  return {first.startOfDay(zone_).toUTC(), first.addMonths(1).startOfDay(zone_).toUTC()};
}

int LocalCalendar::daysInMonth(const QDateTime& date) const {
  return local(date).date().daysInMonth();
}

std::int64_t LocalCalendar::daysBetween(const QDateTime& from, const QDateTime& to) const {
  return local(from).date().daysTo(local(to).date());
}

std::optional<QDateTime> LocalCalendar::addingDays(const QDateTime& date, std::int64_t days) const {
  if (!date.isValid()) return std::nullopt;
  const QDateTime wall = local(date);
  // If the same wall time falls in a gap on the new day, instant() resolves it.
  const QDate day = wall.date().addDays(days);
  return instant(day, wall.time());
}

std::optional<QDateTime> LocalCalendar::instant(const QDate& day, const QTime& time) const {
  if (!day.isValid() || !time.isValid()) return std::nullopt;
  const QDateTime asUtc(day, time, QTimeZone::utc());
  if (!asUtc.isValid()) return std::nullopt;
  // The wall time read as if it were UTC; subtracting the zone's true offset from it gives the
  // instant.
  const std::int64_t wall = asUtc.toMSecsSinceEpoch();
  // The offsets a day either side: clock changes are never closer together than that.
  const std::int64_t before = static_cast<std::int64_t>(offsetSeconds(wall - kDayMs)) * 1000;
  const std::int64_t after = static_cast<std::int64_t>(offsetSeconds(wall + kDayMs)) * 1000;
  std::optional<std::int64_t> best;
  for (const std::int64_t offset : {before, after}) {
    const std::int64_t candidate = wall - offset;
    // A candidate counts only when the zone really has that offset at it. London on 26 Oct 2025 at
    // 01:30: the offsets are +1h before and 0 after; 00:30 UTC is still at +1h and 01:30 UTC is at
    // 0, so both match and min keeps 00:30 UTC.
    if (static_cast<std::int64_t>(offsetSeconds(candidate)) * 1000 != offset) continue;
    best = best ? std::min(*best, candidate) : candidate;  // the first of a repeated time
  }
  // In a gap: the moment the clock jumps, the first existing time after it.
  const std::int64_t result = best ? *best : wall - before;
  return QDateTime::fromMSecsSinceEpoch(result, QTimeZone::utc());
}

}  // namespace tovi::ui
