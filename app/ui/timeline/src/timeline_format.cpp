/*
 * Formats dates for the timeline in a chosen time zone with fixed patterns, through the C locale,
 * so day and month names and digits do not follow the user's locale.
 */
#include "tovi/ui/timeline/timeline_format.h"

#include <QtCore/QLocale>

namespace tovi::ui::TimelineFormat {
namespace {

QString format(const QDateTime& date, const QTimeZone& zone, const QString& pattern) {
  // Built once and shared by every call.
  static const QLocale posix(QLocale::C);
  return posix.toString(date.toTimeZone(zone), pattern);
}

}  // namespace

QString clock(const QDateTime& date, const QTimeZone& zone) {
  return format(date, zone, QStringLiteral("HH:mm:ss"));
}

QString date(const QDateTime& date, const QTimeZone& zone) {
  return format(date, zone, QStringLiteral("dddd, d MMM"));
}

QString monthTitle(const QDateTime& date, const QTimeZone& zone) {
  return format(date, zone, QStringLiteral("MMMM yyyy"));
}

QString monthCursor(const QDateTime& date, const QTimeZone& zone) {
  return format(date, zone, QStringLiteral("dddd d, HH:00"));
}

}  // namespace tovi::ui::TimelineFormat
