/*
 * Builds the fixed English texts the screens show. Clocks go through the C locale and dates
 * through British English, each after converting the instant to the requested zone. Weekdays,
 * durations and byte counts are plain arithmetic. relativeDay is built from shortDate and
 * shortClock, so its pieces follow the same patterns.
 */
#include "tovi/ui/common/format.h"

#include <QtCore/QLocale>

#include <array>
#include <cmath>
#include <cstdio>

namespace tovi::ui::ToviFormat {
namespace {

// Made once, on first use, and shared by every call.
const QLocale& posix() {
  static const QLocale locale(QLocale::C);
  return locale;
}

const QLocale& british() {
  static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
  return locale;
}

// Converting first makes the pattern read the wall clock of `zone`, not that of the date's own
// zone.
QString format(const QLocale& locale, const QDateTime& date, const QTimeZone& zone,
               const QString& pattern) {
  return locale.toString(date.toTimeZone(zone), pattern);
}

// Whole values drop the fraction and others keep one digit. The test runs on the unrounded value,
// so 1.5 gives "1.5" while 999.999 gives "1000.0".
QString compact(double value) {
  std::array<char, 64> text{};
  // Without a locale: the decimal separator is always a point.
  std::snprintf(text.data(), text.size(), value == std::round(value) ? "%.0f" : "%.1f", value);
  return QString::fromLatin1(text.data());
}

}  // namespace

QString clock(const QDateTime& date, const QTimeZone& zone) {
  return format(posix(), date, zone, QStringLiteral("HH:mm:ss"));
}

QString shortClock(const QDateTime& date, const QTimeZone& zone) {
  return format(posix(), date, zone, QStringLiteral("HH:mm"));
}

QString day(const QDateTime& date, const QTimeZone& zone) {
  return format(british(), date, zone, QStringLiteral("dddd, d MMM"));
}

QString month(const QDateTime& date, const QTimeZone& zone) {
  return format(british(), date, zone, QStringLiteral("MMMM yyyy"));
}

QString shortDate(const QDateTime& date, const QTimeZone& zone) {
  return format(british(), date, zone, QStringLiteral("d MMM"));
}

QString weekdayShort(std::int64_t weekday) {
  static const std::array<const char*, 7> names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // The double modulo keeps the index in 0...6 for any input, negatives included: 8 gives 0 (Sun),
  // 0 gives 6 (Sat), and -1 gives 5 (Fri).
  const std::int64_t index = ((weekday - 1) % 7 + 7) % 7;
  return QString::fromLatin1(names[static_cast<std::size_t>(index)]);
}

QString duration(double seconds) {
  // std::round rounds halves away from zero: 30 s is 0.5 minutes and reads 1m, and 3570 s is 59.5
  // minutes and reads 1h.
  const double rounded = std::round(seconds / 60);
  // Not finite or beyond 64 bits: read as nothing rather than overflowing the conversion.
  std::int64_t minutes = std::isfinite(rounded) && rounded > 0 && rounded < 9.2e18
                             ? static_cast<std::int64_t>(rounded)
                             : 0;
  // Negative and non-finite inputs reach this point as 0 and read 0m.
  if (minutes < 60) return QStringLiteral("%1m").arg(minutes);
  const std::int64_t hours = minutes / 60;
  const std::int64_t rest = minutes % 60;
  if (rest == 0) return QStringLiteral("%1h").arg(hours);
  return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QString bytes(std::int64_t count) {
  const auto value = static_cast<double>(count);
  // The unit is chosen on the exact count and compact rounds afterwards, which is why 999,999
  // reads 1000.0 KB rather than 1 MB.
  if (count >= 1'000'000'000) return compact(value / 1e9) + QStringLiteral(" GB");
  if (count >= 1'000'000) return compact(value / 1e6) + QStringLiteral(" MB");
  if (count >= 1000) return compact(value / 1e3) + QStringLiteral(" KB");
  // Below 1000, negatives included, the count is shown as it is: -5 reads "-5 B".
  return QStringLiteral("%1 B").arg(count);
}

QString relativeDay(const QDateTime& date, const QDateTime& now, const QTimeZone& zone) {
  const QDate day = date.toTimeZone(zone).date();
  const QDate today = now.toTimeZone(zone).date();
  QString lead;
  // Calendar dates in the zone are compared, not elapsed hours, so after a 23- or 25-hour day the
  // previous date is still yesterday.
  if (day == today) {
    lead = QStringLiteral("Today ");
  } else if (day == today.addDays(-1)) {
    lead = QStringLiteral("Yesterday ");
  } else {
    lead = shortDate(date, zone) + QLatin1Char(' ');
  }
  return lead + shortClock(date, zone);
}

}  // namespace tovi::ui::ToviFormat
