#pragma once
// The state behind the graphical date-and-time picker (DateTimePicker.qml in Tovi.Look): the
// month on show as a six-week grid starting on Monday, the picked day, hour and minute. The QML
// only lays it out; every date rule lives here. Each choice the user makes is reported once
// through `picked` with the whole moment in the system's time zone.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtCore/QVariantList>

namespace tovi::ui::look {

class DateTimePickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The moment the picker shows; setting it also shows its month and never reports a pick.
  Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
  Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
  // 42 cells of {day, inMonth, selected}, Monday first, covering the month on show.
  Q_PROPERTY(QVariantList days READ days NOTIFY daysChanged)
  Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
  Q_PROPERTY(int hour READ hour NOTIFY dateChanged)
  Q_PROPERTY(int minute READ minute NOTIFY dateChanged)

 public:
  static constexpr int cellCount = 42;

  explicit DateTimePickerModel(QObject* parent = nullptr);

  QDateTime date() const { return date_; }
  void setDate(const QDateTime& date);
  QString monthTitle() const;
  QVariantList days() const;
  QStringList weekdays() const;
  int hour() const { return date_.time().hour(); }
  int minute() const { return date_.time().minute(); }
  // The date in each of the 42 cells of the month on show.
  QDate cellDate(int cell) const;

  Q_INVOKABLE void showMonth(int offset);
  Q_INVOKABLE void pickDay(int cell);
  Q_INVOKABLE void pickHour(int hour);
  Q_INVOKABLE void pickMinute(int minute);

 Q_SIGNALS:
  void dateChanged();
  void monthChanged();
  void daysChanged();
  // The user chose a day, an hour or a minute: the whole moment now picked.
  void picked(const QDateTime& date);

 private:
  void pick(QDate day, QTime time);
  void show(QDate month);

  QDateTime date_;
  QDate shown_;
};

}  // namespace tovi::ui::look
