#pragma once
// Day, hour and month arithmetic in one time zone (the user's, taken once), for views that work
// in local days: intervals holding a date, whole-day steps that keep the wall clock, and wall
// times turned into instants (a time a clock change skips gives the next existing time, a
// repeated time its first occurrence).
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <optional>

namespace tovi::ui {

// A half-open stretch of time: from `start` up to, not including, `end`.
struct DateInterval {
  QDateTime start;
  QDateTime end;

  bool contains(const QDateTime& date) const { return start <= date && date < end; }
  std::int64_t milliseconds() const { return start.msecsTo(end); }
  friend bool operator==(const DateInterval& a, const DateInterval& b) {
    return a.start == b.start && a.end == b.end;
  }
};

class LocalCalendar {
 public:
  explicit LocalCalendar(QTimeZone zone = QTimeZone::systemTimeZone());

  const QTimeZone& zone() const { return zone_; }

  // The date's wall clock in this zone.
  QDateTime local(const QDateTime& date) const { return date.toTimeZone(zone_); }
  int hour(const QDateTime& date) const;

  DateInterval hourInterval(const QDateTime& date) const;
  DateInterval dayInterval(const QDateTime& date) const;
  DateInterval monthInterval(const QDateTime& date) const;
  QDateTime startOfDay(const QDateTime& date) const { return dayInterval(date).start; }
  // Days in the month that holds `date`.
  int daysInMonth(const QDateTime& date) const;
  // Whole local days from `from`'s day to `to`'s day.
  std::int64_t daysBetween(const QDateTime& from, const QDateTime& to) const;

  // `days` calendar days later (or earlier), at the same wall time; none for an invalid date or
  // one beyond the calendar.
  std::optional<QDateTime> addingDays(const QDateTime& date, std::int64_t days) const;
  // The instant the wall clock shows `time` on `day`; none for an invalid day.
  std::optional<QDateTime> instant(const QDate& day, const QTime& time) const;

 private:
  int offsetSeconds(std::int64_t utcMs) const;

  QTimeZone zone_;
};

}  // namespace tovi::ui
