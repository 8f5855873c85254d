#pragma once
// The short texts the screens show for dates, durations and byte counts. Every text is English
// with a fixed pattern whatever the user's language: calendar dates in British English, clocks in
// the POSIX locale. Dates are shown in `zone`, the system's time zone unless given.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <cstdint>

namespace tovi::ui::ToviFormat {

QString clock(const QDateTime& date,
              const QTimeZone& zone = QTimeZone::systemTimeZone());  // 09:05:07
QString shortClock(const QDateTime& date,
                   const QTimeZone& zone = QTimeZone::systemTimeZone());  // 09:05
QString day(const QDateTime& date,
            const QTimeZone& zone = QTimeZone::systemTimeZone());  // Monday, 3 Mar
QString month(const QDateTime& date,
              const QTimeZone& zone = QTimeZone::systemTimeZone());  // March 2025
QString shortDate(const QDateTime& date,
                  const QTimeZone& zone = QTimeZone::systemTimeZone());  // 3 Mar

// A calendar weekday number (1 = Sunday ... 7 = Saturday), wrapping by 7: "Sun" ... "Sat".
QString weekdayShort(std::int64_t weekday);

// Whole minutes (halves rounded away from zero) and hours: 0m, 45m, 1h, 1h 5m, 25h. Negative
// lengths read 0m.
QString duration(double seconds);

// Decimal units: 999 B, 1 KB, 1.5 KB, 1000.0 KB, 1 MB, 20 GB.
QString bytes(std::int64_t count);

// "Today 14:05", "Yesterday 09:30" or "3 Mar 18:00", days being those of `now` in `zone`.
QString relativeDay(const QDateTime& date, const QDateTime& now,
                    const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tovi::ui::ToviFormat
