#include "tovi/ui/look/date_time_picker.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

namespace tovi::ui::look {
namespace {

QDate firstOfMonth(QDate day) { return QDate(day.year(), day.month(), 1); }

}  // namespace

DateTimePickerModel::DateTimePickerModel(QObject* parent) : QObject(parent) {
  const QDateTime now = QDateTime::currentDateTime();
  date_ = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()),
                    QTimeZone::systemTimeZone());
  shown_ = firstOfMonth(date_.date());
}

void DateTimePickerModel::setDate(const QDateTime& date) {
  if (!date.isValid()) return;
  const QDateTime local = date.toTimeZone(QTimeZone::systemTimeZone());
  const bool changed = local != date_;
  const bool dayChanged = local.date() != date_.date();
  date_ = local;
  if (changed) Q_EMIT dateChanged();
  // Showing a moment always brings its month back, even when the user paged away from it.
  if (firstOfMonth(local.date()) != shown_)
    show(firstOfMonth(local.date()));
  else if (dayChanged)
    Q_EMIT daysChanged();
}

QString DateTimePickerModel::monthTitle() const {
  // A fixed English pattern, whatever the user's language: "March 2025".
  return QLocale(QLocale::English, QLocale::UnitedKingdom)
      .toString(shown_, QStringLiteral("MMMM yyyy"));
}

QDate DateTimePickerModel::cellDate(int cell) const {
  // Monday is 1 in Qt: the grid starts on the Monday on or before the first of the month.
  const QDate first = shown_.addDays(1 - shown_.dayOfWeek());
  return first.addDays(cell);
}

QVariantList DateTimePickerModel::days() const {
  QVariantList cells;
  cells.reserve(cellCount);
  for (int cell = 0; cell < cellCount; ++cell) {
    const QDate day = cellDate(cell);
    cells.push_back(QVariantMap{{QStringLiteral("day"), day.day()},
                                {QStringLiteral("inMonth"), day.month() == shown_.month()},
                                {QStringLiteral("selected"), day == date_.date()}});
  }
  return cells;
}

QStringList DateTimePickerModel::weekdays() const {
  return {QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"), QStringLiteral("Th"),
          QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("Su")};
}

void DateTimePickerModel::showMonth(int offset) {
  if (offset != 0) show(shown_.addMonths(offset));
}

void DateTimePickerModel::pickDay(int cell) {
  if (cell < 0 || cell >= cellCount) return;
  pick(cellDate(cell), date_.time());
}

void DateTimePickerModel::pickHour(int hour) {
  if (hour < 0 || hour > 23 || hour == this->hour()) return;
  pick(date_.date(), QTime(hour, minute()));
}

void DateTimePickerModel::pickMinute(int minute) {
  if (minute < 0 || minute > 59 || minute == this->minute()) return;
  pick(date_.date(), QTime(hour(), minute));
}

void DateTimePickerModel::pick(QDate day, QTime time) {
  const QTimeZone zone = QTimeZone::systemTimeZone();
  QDateTime picked(day, time, zone);
  // A local time that the clock skips (the hour lost to daylight saving) counts on from the
  // day's start instead, which lands as far past the gap as the time lies in it.
  if (!picked.isValid())
    picked = QDateTime(day, QTime(0, 0), zone).addSecs(QTime(0, 0).secsTo(time));
  if (!picked.isValid()) return;
  setDate(picked);
  Q_EMIT this->picked(picked);
}

void DateTimePickerModel::show(QDate month) {
  if (!month.isValid() || month == shown_) return;
  shown_ = month;
  Q_EMIT monthChanged();
  Q_EMIT daysChanged();
}

}  // namespace tovi::ui::look
