// The timeline's date texts are fixed English patterns whatever the user's locale: three-letter
// months ("Sep", never "Sept"), 24-hour clocks with seconds.
#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "tovi/ui/timeline/month_grid.h"
#include "tovi/ui/timeline/timeline_format.h"

namespace tovi::ui {
namespace {

TEST(TimelineFormat, FixedEnglishPatternsInTheGivenZone) {
  const QTimeZone london(QByteArrayLiteral("Europe/London"));
  // The user's own language must not leak in.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  struct Case {
    QDateTime date;
    QString clock, day, title, cursor;
  };
  const std::vector<Case> cases{
      {QDateTime(QDate(2025, 9, 9), QTime(9, 5, 7), london), "09:05:07", "Tuesday, 9 Sep",
       "September 2025", "Tuesday 9, 09:00"},
      {QDateTime(QDate(2025, 3, 3), QTime(23, 59, 59), london), "23:59:59", "Monday, 3 Mar",
       "March 2025", "Monday 3, 23:00"},
      // Given in another zone: shown in the zone asked for (UTC 23:30 is 00:30 in London).
      {QDateTime(QDate(2025, 6, 30), QTime(23, 30), QTimeZone::utc()), "00:30:00", "Tuesday, 1 Jul",
       "July 2025", "Tuesday 1, 00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day.toStdString());
    EXPECT_EQ(TimelineFormat::clock(c.date, london), c.clock);
    EXPECT_EQ(TimelineFormat::date(c.date, london), c.day);
    EXPECT_EQ(TimelineFormat::monthTitle(c.date, london), c.title);
    EXPECT_EQ(TimelineFormat::monthCursor(c.date, london), c.cursor);
    // The month grid's texts are the same formatters, in the date's own zone.
    EXPECT_EQ(monthTitleText(c.date.toTimeZone(london)), c.title);
    EXPECT_EQ(monthCursorText(c.date.toTimeZone(london)), c.cursor);
  }
  QLocale::setDefault(saved);
}

}  // namespace
}  // namespace tovi::ui
