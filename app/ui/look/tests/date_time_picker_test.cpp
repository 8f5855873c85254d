// The date-and-time picker: its month grid, what each choice reports, and the QML control
// clicked on an offscreen window.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include "qml_scene.h"
#include "tovi/model/testing/qml_warnings.h"
#include "tovi/ui/look/date_time_picker.h"
#include "tovi/ui/look/theme.h"

namespace tovi::ui::look {
namespace {

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

QDateTime local(int y, int m, int d, int h, int min) {
  return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::systemTimeZone());
}

TEST(DateTimePicker, GridStartsOnTheMondayBeforeTheFirstAndMarksTheMonth) {
  struct Case {
    QDate day;
    QDate firstCell;
    int firstInMonth;  // index of the cell holding the 1st
    QString title;
  };
  const Case cases[] = {
      {QDate(2025, 3, 12), QDate(2025, 2, 24), 5, "March 2025"},       // starts on a Saturday
      {QDate(2024, 9, 30), QDate(2024, 8, 26), 6, "September 2024"},   // starts on a Sunday
      {QDate(2025, 9, 1), QDate(2025, 9, 1), 0, "September 2025"},     // starts on a Monday
      {QDate(2024, 2, 29), QDate(2024, 1, 29), 3, "February 2024"},    // leap February
      {QDate(2026, 12, 31), QDate(2026, 11, 30), 1, "December 2026"},  // year's end
  };
  for (const auto& c : cases) {
    DateTimePickerModel picker;
    picker.setDate(QDateTime(c.day, QTime(10, 0), QTimeZone::systemTimeZone()));
    EXPECT_EQ(picker.cellDate(0), c.firstCell) << c.title.toStdString();
    EXPECT_EQ(picker.monthTitle(), c.title);
    const auto cells = picker.days();
    ASSERT_EQ(cells.size(), DateTimePickerModel::cellCount);
    int selected = 0;
    for (int i = 0; i < cells.size(); ++i) {
      const auto cell = cells[i].toMap();
      const QDate day = picker.cellDate(i);
      EXPECT_EQ(cell["day"].toInt(), day.day());
      EXPECT_EQ(cell["inMonth"].toBool(), day.month() == c.day.month()) << i;
      EXPECT_EQ(day.dayOfWeek(), i % 7 + 1);
      if (cell["selected"].toBool()) {
        ++selected;
        EXPECT_EQ(day, c.day);
      }
    }
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(picker.cellDate(c.firstInMonth).day(), 1);
  }
}

TEST(DateTimePicker, EachChoiceReportsTheWholeMomentOnce) {
  DateTimePickerModel picker;
  picker.setDate(local(2025, 3, 12, 9, 41));
  QSignalSpy picks(&picker, &DateTimePickerModel::picked);
  const auto last = [&] { return picks.takeLast().at(0).toDateTime(); };

  picker.setDate(local(2025, 3, 13, 8, 0));  // showing a moment is no choice
  EXPECT_EQ(picks.count(), 0);
  picker.setDate(local(2025, 3, 12, 9, 41));

  picker.pickHour(14);
  ASSERT_EQ(picks.count(), 1);
  EXPECT_EQ(last(), local(2025, 3, 12, 14, 41));
  picker.pickMinute(5);
  EXPECT_EQ(last(), local(2025, 3, 12, 14, 5));
  // The tumbler coming to rest where it was, or a value out of range, is no choice.
  picker.pickHour(14);
  picker.pickMinute(5);
  picker.pickHour(24);
  picker.pickMinute(-1);
  picker.pickDay(42);
  EXPECT_EQ(picks.count(), 0);

  // A day of the next month shown greyed in the grid picks that day and shows its month.
  picker.pickDay(DateTimePickerModel::cellCount - 1);  // Sunday 6 April
  EXPECT_EQ(last(), local(2025, 4, 6, 14, 5));
  EXPECT_EQ(picker.monthTitle(), QStringLiteral("April 2025"));

  // Paging months changes only what is shown; a day picked there keeps the time.
  picker.showMonth(-13);
  EXPECT_EQ(picker.monthTitle(), QStringLiteral("March 2024"));
  EXPECT_EQ(picks.count(), 0);
  picker.pickDay(10);  // the grid of March 2024 starts on Monday 26 February
  EXPECT_EQ(last(), local(2024, 3, 7, 14, 5));
  // Showing a moment brings its month back.
  picker.showMonth(5);
  picker.setDate(local(2024, 3, 7, 14, 5));
  EXPECT_EQ(picker.monthTitle(), QStringLiteral("March 2024"));
}

TEST(DateTimePicker, AnHourSkippedByTheClockChangeStillPicksAMoment) {
  DateTimePickerModel picker;
  picker.setDate(local(2025, 3, 30, 0, 30));  // London springs forward at 01:00 that day
  QSignalSpy picks(&picker, &DateTimePickerModel::picked);
  picker.pickHour(1);
  ASSERT_EQ(picks.count(), 1);
  const QDateTime picked = picks.takeLast().at(0).toDateTime();
  EXPECT_TRUE(picked.isValid());
  EXPECT_GE(picked.toSecsSinceEpoch(),
            QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC).toSecsSinceEpoch());
  EXPECT_EQ(picker.date(), picked);
}

TEST(DateTimePicker, TheControlPicksTheClickedDay) {
  QmlScene scene(
      "import QtQuick\nimport Tovi.Look\n"
      "Item { width: 300; height: 420; property var got\n"
      "  DateTimePicker { objectName: 'picker'; anchors.fill: parent\n"
      "    date: new Date(2025, 2, 12, 9, 41); onPicked: (d) => parent.got = d } }",
      QSize(300, 420));
  QQuickItem* item = scene.item();
  ASSERT_NE(item, nullptr) << scene.error().toStdString();
  QQuickWindow& window = scene.window();

  EXPECT_EQ(findItem(item, QStringLiteral("monthTitle"))->property("text").toString(),
            QStringLiteral("March 2025"));
  auto* day = findItem(item, QStringLiteral("day_18"));  // Friday 14 March
  ASSERT_NE(day, nullptr);
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                    day->mapToScene(QPointF(day->width() / 2, day->height() / 2)).toPoint());
  EXPECT_EQ(item->property("got").toDateTime(), local(2025, 3, 14, 9, 41));
  EXPECT_EQ(findItem(item, QStringLiteral("hours"))->property("currentIndex").toInt(), 9);
}

}  // namespace
}  // namespace tovi::ui::look

int main(int argc, char** argv) {
  // Fixed zone, so the clock change above is where the test expects it.
  qputenv("TZ", "Europe/London");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  tovi::model::testing::failOnQmlWarnings();
  return RUN_ALL_TESTS();
}
