#pragma once
// The timeline's four date texts: fixed English patterns in the POSIX locale (three-letter month
// names, "Sep" in September), in the zone the caller gives (the system's by default).
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

namespace tovi::ui::TimelineFormat {

// "09:05:07": the selected frame's clock in the dock header.
QString clock(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "Monday, 3 Mar": the date control's label.
QString date(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "March 2025": the month grid's title.
QString monthTitle(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "Wednesday 12, 09:00": the hour under the month cursor.
QString monthCursor(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tovi::ui::TimelineFormat
