/*
 * Tests ActivityModel and its free functions. Comparison sentences, period names, label ids and
 * week intervals are checked directly. The model runs against a fake memory service on an
 * io_context polled by hand, with a clock the test moves, in London time. The fake's activityCalls
 * records each request so a test can resolve or fail it by index in any order.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <asio/io_context.hpp>
#include <memory>
#include <stdexcept>

#include "tovi/log/log.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/ui/activity/activity_model.h"
#include "tovi_qt_printers.h"

namespace tovi::ui {
namespace {

using model::ActivityBucket;
using model::ActivityBucketKind;
using model::ActivityCategory;
using model::ActivityReport;
using model::DateRange;

const QTimeZone zone(QByteArrayLiteral("Europe/London"));
// A London wall time.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), zone);
}

TEST(ActivityComparison, Sentences) {
  struct Case {
    ActivityPeriod period;
    double total;
    std::optional<double> previous;
    const char* text;
  };
  // 3630 s is 30 s off and 59.5 s is under the tolerance. 89.9 s rounds to 1 minute and 90 s to 2.
  // 3900 s is 65 minutes, so it uses the duration format.
  const Case cases[] = {
      {ActivityPeriod::day, 3600, std::nullopt, "No earlier data to compare"},
      {ActivityPeriod::day, 3600, 3630, "About the same as yesterday"},
      {ActivityPeriod::day, 3600, 3540.5, "About the same as yesterday"},  // 59.5 s
      {ActivityPeriod::day, 3600, 3540, "1 minute more than yesterday"},   // exactly 60 s
      {ActivityPeriod::week, 0, 89.9, "1 minute less than last week"},
      {ActivityPeriod::week, 0, 90, "2 minutes less than last week"},
      {ActivityPeriod::month, 720, 0, "12 minutes more than last month"},
      {ActivityPeriod::day, 3570, 0, "1h more than yesterday"},  // 59.5 minutes round to 60
      {ActivityPeriod::day, 3600, 0, "1h more than yesterday"},
      {ActivityPeriod::week, 0, 3900, "1h 5m less than last week"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(comparisonSentence(c.period, c.total, c.previous), QString::fromUtf8(c.text))
        << c.total << " against " << c.previous.value_or(-1);
}

// 0 gains ".0", and 1/14 prints its shortest round-trip digits.
TEST(ActivityPeriods, RawValuesTitlesAndLabelIdentity) {
  for (const ActivityPeriod p : allActivityPeriods) EXPECT_EQ(activityPeriod(rawValue(p)), p);
  EXPECT_EQ(activityPeriod(QStringLiteral("year")), std::nullopt);
  EXPECT_EQ(title(ActivityPeriod::month), QStringLiteral("Month"));
  EXPECT_EQ((ActivityChartLabel{0.25, QStringLiteral("06:00")}.id()), QStringLiteral("0.25-06:00"));
  EXPECT_EQ((ActivityChartLabel{0, QStringLiteral("00:00")}.id()), QStringLiteral("0.0-00:00"));
  EXPECT_EQ((ActivityChartLabel{1.0 / 14, QStringLiteral("Mon")}.id()),
            QStringLiteral("0.07142857142857142-Mon"));
}

TEST(ActivityPeriods, WeeksStartOnTheGivenDay) {
  const LocalCalendar london(zone);
  // Wednesday 4 March 2026.
  EXPECT_EQ(weekInterval(london, at(2026, 3, 4, 15), Qt::Monday),
            (DateInterval{at(2026, 3, 2), at(2026, 3, 9)}));
  EXPECT_EQ(weekInterval(london, at(2026, 3, 4, 15), Qt::Sunday),
            (DateInterval{at(2026, 3, 1), at(2026, 3, 8)}));
  // Sunday 1 March with a Monday start goes back (7 - 1 + 7) % 7 = 6 days.
  EXPECT_EQ(weekInterval(london, at(2026, 3, 1, 0), Qt::Monday),
            (DateInterval{at(2026, 2, 23), at(2026, 3, 2)}));
  // The week of the spring clock change is an hour short.
  const auto dst = weekInterval(london, at(2026, 3, 29, 12), Qt::Monday);
  EXPECT_EQ(dst.milliseconds(), (7 * 24 - 1) * 3600'000LL);
}

// Each test builds its model through make. The clock returns the now member, so a test moves time
// by assigning it.
class ActivityModelTest : public ::testing::Test {
 protected:
  asio::io_context io;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  // Tuesday 3 March 2026, 15:00.
  QDateTime now = at(2026, 3, 3, 15);
  std::unique_ptr<ActivityModel> model;
  int reportChanges = 0;

  void make(ActivityPeriod period = ActivityPeriod::day, Qt::DayOfWeek first = Qt::Monday) {
    model = std::make_unique<ActivityModel>(
        memory, period, io.get_executor(), [this] { return now; }, LocalCalendar(zone), first);
    QObject::connect(model.get(), &ActivityModel::reportChanged, [this] { ++reportChanges; });
  }
  // restart clears the stopped state left by a poll that ran out of work.
  void poll() {
    io.restart();
    io.poll();
  }
  // The model is destroyed first, then the io_context is polled so cancelled tasks can finish
  // while it is still alive.
  void TearDown() override {
    model.reset();
    poll();
  }
  // The range passed to the i-th activity request.
  DateRange requested(std::size_t i) const {
    return std::get<0>(memory->activityCalls.arguments(i));
  }
  ActivityReport report(const DateRange& range, double total,
                        std::optional<double> previous = std::nullopt) {
    ActivityReport r;
    r.range = range;
    r.total = total;
    r.previousTotal = previous;
    return r;
  }
};

TEST_F(ActivityModelTest, TodayAndSteppingBackAndForth) {
  make();
  EXPECT_EQ(model->range(), DateRange(at(2026, 3, 3), at(2026, 3, 4)));
  EXPECT_FALSE(model->canGoForward());
  EXPECT_EQ(model->stepperTitle(), QStringLiteral("3 Mar"));
  EXPECT_EQ(model->dateLine(), QStringLiteral("Tuesday, 3 Mar"));
  EXPECT_EQ(model->totalText(), QStringLiteral("0m"));
  EXPECT_EQ(model->comparisonText(), QStringLiteral("No earlier data to compare"));
  EXPECT_TRUE(model->chartLabels().empty());

  model->step(-1);
  EXPECT_EQ(model->range(), DateRange(at(2026, 3, 2), at(2026, 3, 3)));
  EXPECT_TRUE(model->canGoForward());
  model->step(1);
  EXPECT_EQ(model->range(), DateRange(at(2026, 3, 3), at(2026, 3, 4)));
  EXPECT_FALSE(model->canGoForward());

  // From 2 March, the Monday week 2–9 March still holds now, so it reads "This week". One week
  // back anchors on 23 February, and the month view then shows February; stepping forward reaches
  // March.
  model->step(-1);
  model->setPeriod(ActivityPeriod::week);
  EXPECT_EQ(model->range(), DateRange(at(2026, 3, 2), at(2026, 3, 9)));
  EXPECT_EQ(model->dateLine(), QStringLiteral("This week"));
  EXPECT_EQ(model->stepperTitle(), QStringLiteral("Week of 2 Mar"));
  model->step(-1);
  EXPECT_EQ(model->dateLine(), QStringLiteral("Week of 23 Feb"));
  model->setPeriod(ActivityPeriod::month);
  EXPECT_EQ(model->range(), DateRange(at(2026, 2, 1), at(2026, 3, 1)));
  EXPECT_EQ(model->dateLine(), QStringLiteral("February 2026"));
  model->step(1);
  EXPECT_EQ(model->dateLine(), QStringLiteral("This month"));
  EXPECT_EQ(model->stepperTitle(), QStringLiteral("March 2026"));
}

TEST_F(ActivityModelTest, WeekFollowsTheFirstDayOfTheLocale) {
  make(ActivityPeriod::week, Qt::Sunday);
  EXPECT_EQ(model->range(), DateRange(at(2026, 3, 1), at(2026, 3, 8)));
  EXPECT_EQ(model->stepperTitle(), QStringLiteral("Week of 1 Mar"));
}

TEST_F(ActivityModelTest, LoadsOnceAndStoresTheReport) {
  make();
  // The second appear finds hasLoaded_ set, so only one request goes out.
  model->appear();
  model->appear();
  poll();
  ASSERT_EQ(memory->activityCalls.count(), 1u);
  EXPECT_TRUE(model->hasLoaded());
  // 3600 against 3540 is a 60 s difference, read as "1 minute more".
  ActivityReport r = report(requested(0), 3600, 3540);
  r.categories = {{ActivityCategory::reading, 100},
                  {ActivityCategory::other, 20},
                  {ActivityCategory::talking, 0}};
  memory->activityCalls.resolve(0, r);
  poll();
  ASSERT_TRUE(model->report());
  EXPECT_EQ(model->totalText(), QStringLiteral("1h"));
  EXPECT_EQ(model->comparisonText(), QStringLiteral("1 minute more than yesterday"));
  EXPECT_EQ(model->activeCategories(),
            (std::vector{ActivityCategory::reading, ActivityCategory::other}));
  EXPECT_EQ(model->categoryTotal(ActivityCategory::building), 0);
  // The same period again fetches nothing and keeps the report.
  model->setPeriod(ActivityPeriod::day);
  poll();
  EXPECT_EQ(memory->activityCalls.count(), 1u);
  EXPECT_TRUE(model->report());
}

TEST_F(ActivityModelTest, OnlyTheLatestRangeIsStoredWhateverOrderTheAnswersCome) {
  make();
  // Two steps spawn two fetches; call 1 is resolved before call 0.
  model->step(-1);
  model->step(-1);
  poll();
  ASSERT_EQ(memory->activityCalls.count(), 2u);
  const DateRange twoBack(at(2026, 3, 1), at(2026, 3, 2));
  EXPECT_EQ(requested(1), twoBack);
  memory->activityCalls.resolve(1, report(requested(1), 600));
  poll();
  ASSERT_TRUE(model->report());
  EXPECT_EQ(model->report()->total, 600);
  // The superseded answer arrives late: dropped.
  memory->activityCalls.resolve(0, report(requested(0), 60));
  poll();
  EXPECT_EQ(model->report()->total, 600);

  // A step clears the report at once; a failure stores none.
  model->step(1);
  EXPECT_FALSE(model->report());
  poll();
  // Call 2 is the fetch spawned by the last step.
  memory->activityCalls.fail(2, std::runtime_error("disk"));
  poll();
  EXPECT_FALSE(model->report());
  EXPECT_EQ(model->comparisonText(), QStringLiteral("No earlier data to compare"));
}

TEST_F(ActivityModelTest, ChartLabelsByBucketKindAndPeriod) {
  // Builds a report for the current range with count consecutive hour or day buckets.
  const auto withBuckets = [&](ActivityBucketKind kind, const QDateTime& first, int count) {
    ActivityReport r = report(model->range(), 0);
    r.bucketKind = kind;
    for (int i = 0; i < count; ++i) {
      ActivityBucket b;
      b.start = kind == ActivityBucketKind::hour ? first.addSecs(3600LL * i) : first.addDays(i);
      b.end = kind == ActivityBucketKind::hour ? b.start.addSecs(3600) : b.start.addDays(1);
      r.buckets.push_back(b);
    }
    return r;
  };
  const auto texts = [](const std::vector<ActivityChartLabel>& labels) {
    std::vector<QString> out;
    for (const auto& l : labels) out.push_back(l.text);
    return out;
  };
  make();
  model->appear();
  poll();
  memory->activityCalls.resolve(0, withBuckets(ActivityBucketKind::hour, at(2026, 3, 3), 24));
  poll();
  auto labels = model->chartLabels();
  EXPECT_EQ(texts(labels), (std::vector<QString>{"00:00", "06:00", "12:00", "18:00"}));
  EXPECT_EQ(labels[1].fraction, 0.25);

  // The period change reloads, so the next request is call 1. The week starts on Monday 2 March,
  // so the labels run from Mon.
  model->setPeriod(ActivityPeriod::week);
  poll();
  memory->activityCalls.resolve(1, withBuckets(ActivityBucketKind::day, at(2026, 3, 2), 7));
  poll();
  labels = model->chartLabels();
  EXPECT_EQ(texts(labels), (std::vector<QString>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
  EXPECT_DOUBLE_EQ(labels[0].fraction, 1.0 / 14);
  EXPECT_DOUBLE_EQ(labels[6].fraction, 13.0 / 14);

  model->setPeriod(ActivityPeriod::month);
  poll();
  // 31 day buckets labelled every seventh day.
  memory->activityCalls.resolve(2, withBuckets(ActivityBucketKind::day, at(2026, 3, 1), 31));
  poll();
  labels = model->chartLabels();
  EXPECT_EQ(texts(labels), (std::vector<QString>{"1", "8", "15", "22", "29"}));
  EXPECT_DOUBLE_EQ(labels[4].fraction, 28.5 / 31);

  model->step(-1);  // February: 28 buckets, four labels
  poll();
  memory->activityCalls.resolve(3, withBuckets(ActivityBucketKind::day, at(2026, 2, 1), 28));
  poll();
  EXPECT_EQ(model->chartLabels().size(), 4u);

  model->step(1);
  poll();
  // A report without buckets gives no labels.
  memory->activityCalls.resolve(4, report(model->range(), 0));  // no buckets
  poll();
  EXPECT_TRUE(model->chartLabels().empty());
}

TEST_F(ActivityModelTest, ReopenedOnANewDayShowsTheNewDay) {
  make();
  model->appear();
  poll();
  memory->activityCalls.resolve(0, report(requested(0), 60));
  poll();
  // Shown again the next morning: the window moves on to the new day.
  now = at(2026, 3, 4, 8);
  model->appear();
  poll();
  EXPECT_EQ(model->range(), DateRange(at(2026, 3, 4), at(2026, 3, 5)));
  ASSERT_EQ(memory->activityCalls.count(), 2u);
  EXPECT_EQ(requested(1), model->range());
  // A day the user stepped back to stays put, also on a later day.
  model->step(-1);
  now = at(2026, 3, 6, 9);
  model->appear();
  // The stepped-back day 3 March no longer held now when last shown, so a later appearance keeps
  // it.
  EXPECT_EQ(model->range(), DateRange(at(2026, 3, 3), at(2026, 3, 4)));
}

TEST_F(ActivityModelTest, AFailedReadIsLoggedBesideTheEmptyState) {
  log::Capture capture("Activity");
  make();
  model->appear();
  poll();
  ASSERT_EQ(memory->activityCalls.count(), 1u);
  memory->activityCalls.fail(0, std::runtime_error("disk unreadable"));
  poll();
  EXPECT_FALSE(model->report());
  // The logged text is the action, "failed: ", then the exception's message.
  EXPECT_TRUE(capture.contains("Reading the activity report failed: disk unreadable"));
}

}  // namespace
}  // namespace tovi::ui
