#pragma once
// The activity window's state: the period shown (a day, a week or a month), an anchor date inside
// it and the memory's report of that period, with every text and chart input the window shows
// derived from them. Main thread only; it reaches recorded data only through the MemoryService
// and never shows a failed call (the window shows its empty state instead).
//
// Each change of period or anchor clears the report and fetches anew; an answer for a range that
// is no longer current, or of a fetch that was superseded, is dropped.
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tovi/model/activity.h"
#include "tovi/model/memory_service.h"
#include "tovi/ui/common/local_calendar.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {

enum class ActivityPeriod { day, week, month };

inline constexpr ActivityPeriod allActivityPeriods[] = {ActivityPeriod::day, ActivityPeriod::week,
                                                        ActivityPeriod::month};
// "day", "week", "month"; and back (none for any other text).
QString rawValue(ActivityPeriod period);
std::optional<ActivityPeriod> activityPeriod(const QString& raw);
// "Day", "Week", "Month".
QString title(ActivityPeriod period);

// An axis label of the chart: its centre as a share of the chart's width and its text.
struct ActivityChartLabel {
  double fraction = 0;
  QString text;
  // "0.25-06:00": the shortest decimal of the fraction, a dash, the text.
  QString id() const;
  friend bool operator==(const ActivityChartLabel&, const ActivityChartLabel&) = default;
};

// The week holding `date` in `calendar`, starting on `firstDay` at local midnight.
DateInterval weekInterval(const LocalCalendar& calendar, const QDateTime& date,
                          Qt::DayOfWeek firstDay);

// "12 minutes more than yesterday", "1 minute less than last week", "1h 5m more than last
// month", "About the same as yesterday" (under a minute apart), "No earlier data to compare".
QString comparisonSentence(ActivityPeriod period, double total,
                           std::optional<double> previousTotal);

class ActivityModel : public QObject {
  Q_OBJECT

 public:
  using Now = std::function<QDateTime()>;

  static constexpr double comparisonToleranceSeconds = 60;
  static constexpr int dayLabelIntervalHours = 6;
  static constexpr int hoursPerDay = 24;
  static constexpr int monthLabelIntervalDays = 7;
  static constexpr double bucketCenterFraction = 0.5;

  // `now` gives the current date (the system clock unless a test injects one); the calendar and
  // the first day of the week are the user's unless given.
  ActivityModel(std::shared_ptr<model::MemoryService> service, ActivityPeriod period,
                asio::any_io_executor mainThread, Now now = {},
                LocalCalendar calendar = LocalCalendar(),
                std::optional<Qt::DayOfWeek> firstDayOfWeek = std::nullopt,
                QObject* parent = nullptr);
  ~ActivityModel() override;

  ActivityPeriod period() const { return period_; }
  const QDateTime& anchor() const { return anchor_; }
  const std::optional<model::ActivityReport>& report() const { return report_; }
  bool hasLoaded() const { return hasLoaded_; }

  // Derived, afresh on every read.
  model::DateRange range() const;
  QString dateLine() const;
  QString stepperTitle() const;
  QString totalText() const;
  QString comparisonText() const;
  bool canGoForward() const;
  double categoryTotal(model::ActivityCategory category) const;
  // The categories with time in the report, in legend order.
  std::vector<model::ActivityCategory> activeCategories() const;
  const std::vector<model::ActivityBucket>& chartBuckets() const;
  std::vector<ActivityChartLabel> chartLabels() const;

  // The first call fetches the report of the anchor's period; later calls return at once.
  asio::awaitable<void> load();
  // The window is shown (again). The first time this loads; later, when the window still shows
  // the period it showed as current but a new period has begun since (the window was opened on a
  // new day), the anchor moves to now and the new period is fetched.
  void appear();
  void setPeriod(ActivityPeriod period);
  // Moves the anchor by `count` periods and fetches.
  void step(int count);

 Q_SIGNALS:
  void periodChanged();
  void anchorChanged();
  void reportChanged();
  void hasLoadedChanged();

 private:
  using Life = std::weak_ptr<int>;

  asio::awaitable<void> fetch(Life life, std::stop_token stop);
  void reload();
  void setReport(std::optional<model::ActivityReport> report);
  void setAnchor(QDateTime anchor);
  model::DateRange rangeAt(const QDateTime& date) const;
  std::vector<ActivityChartLabel> weekdayLabels(
      const std::vector<model::ActivityBucket>& buckets) const;
  std::vector<ActivityChartLabel> monthLabels(
      const std::vector<model::ActivityBucket>& buckets) const;

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  Now now_;
  LocalCalendar calendar_;
  Qt::DayOfWeek firstDay_;

  ActivityPeriod period_;
  QDateTime anchor_;
  std::optional<model::ActivityReport> report_;
  bool hasLoaded_ = false;
  // Whether the anchor's period was the current one when the window was last shown.
  bool showedCurrent_ = true;

  UiTask fetchTask_;
  UiTask loadTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
