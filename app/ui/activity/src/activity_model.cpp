/*
 * The model behind the activity window: it keeps a period (day, week or month) and an anchor
 * instant, turns the anchor into a DateRange with rangeAt, and fetches an ActivityReport for that
 * range from the memory service on the main-thread executor. Display strings (date line, stepper
 * title, total, comparison) and chart labels are all derived from the anchor, the period and the
 * stored report. appear starts the first load once; step and setPeriod move the range and call
 * reload, which clears the report and spawns a new fetch. fetch stores an answer only if the model
 * is alive, the task was not stopped and the range has not changed, so late or superseded answers
 * are dropped.
 */
#include "tovi/ui/activity/activity_model.h"

#include <QtCore/QLocale>

#include <cmath>
#include <cstdio>
#include <utility>

#include "tovi/ui/common/failure_log.h"
#include "tovi/ui/common/format.h"

namespace tovi::ui {

// Log category for failed reads in fetch; the tests capture it by the name "Activity".
const log::Category kLog{"Activity"};

using model::ActivityBucket;
using model::ActivityBucketKind;
using model::ActivityCategory;
using model::ActivityReport;
using model::DateRange;

// Inverse of activityPeriod; a value outside the listed cases yields an empty string.
QString rawValue(ActivityPeriod period) {
  switch (period) {
    case ActivityPeriod::day: return QStringLiteral("day");
    case ActivityPeriod::week: return QStringLiteral("week");
    case ActivityPeriod::month: return QStringLiteral("month");
  }
  return {};
}

// Linear, case-sensitive search over allActivityPeriods, so an unknown string such as "year" gives
// nullopt.
std::optional<ActivityPeriod> activityPeriod(const QString& raw) {
  for (const ActivityPeriod p : allActivityPeriods)
    if (rawValue(p) == raw) return p;
  return std::nullopt;
}

QString title(ActivityPeriod period) {
  switch (period) {
    case ActivityPeriod::day: return QStringLiteral("Day");
    case ActivityPeriod::week: return QStringLiteral("Week");
    case ActivityPeriod::month: return QStringLiteral("Month");
  }
  return {};
}

// Builds a key from the shortest round-trip text of fraction plus the label text. A whole number
// gets ".0" appended, so 0 becomes "0.0-00:00" while 0.25 stays "0.25-06:00". Text with an
// exponent or with n or i (non-finite values) is left as formatted.
QString ActivityChartLabel::id() const {
  QString number = QString::number(fraction, 'g', QLocale::FloatingPointShortest);
  if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')) &&
      !number.contains(QLatin1Char('n')) && !number.contains(QLatin1Char('i')))
    number += QStringLiteral(".0");
  return number + QLatin1Char('-') + text;
}

// Steps back from the local date to the most recent firstDay. With Qt's Monday=1 numbering,
// Wednesday 3 with a Sunday (7) start gives (3 - 7 + 7) % 7 = 3 days back; the +7 keeps the left
// operand of % non-negative. The end is the start of the local day seven days later, so a week
// containing a clock change is an hour shorter or longer.
DateInterval weekInterval(const LocalCalendar& calendar, const QDateTime& date,
                          Qt::DayOfWeek firstDay) {
  const QDate day = calendar.local(date).date();
  const int back = (day.dayOfWeek() - static_cast<int>(firstDay) + 7) % 7;
  const QDate first = day.addDays(-back);
  return {first.startOfDay(calendar.zone()).toUTC(),
          first.addDays(7).startOfDay(calendar.zone()).toUTC()};
}

namespace {

// Names the previous period for comparisonSentence.
QString periodWord(ActivityPeriod period) {
  switch (period) {
    case ActivityPeriod::day: return QStringLiteral("yesterday");
    case ActivityPeriod::week: return QStringLiteral("last week");
    case ActivityPeriod::month: return QStringLiteral("last month");
  }
  return {};
}

// A calendar weekday (1 = Sunday ... 7 = Saturday) of a date's local day.
int calendarWeekday(const LocalCalendar& calendar, const QDateTime& date) {
  // Qt numbers Monday 1 to Sunday 7, so Sunday becomes 7 % 7 + 1 = 1 and Monday becomes 2.
  return calendar.local(date).date().dayOfWeek() % 7 + 1;
}

}  // namespace

// With no earlier total the sentence says so. Differences below the tolerance read as "about the
// same". Otherwise the difference is rounded to minutes: under 60 it is counted in minutes, and
// from 60 up the unrounded magnitude goes through the duration format.
QString comparisonSentence(ActivityPeriod period, double total,
                           std::optional<double> previousTotal) {
  if (!previousTotal) return QStringLiteral("No earlier data to compare");
  const double difference = total - *previousTotal;
  const double magnitude = std::abs(difference);
  const QString word = periodWord(period);
  if (magnitude < ActivityModel::comparisonToleranceSeconds)
    return QStringLiteral("About the same as ") + word;
  // Example: 89.9 s gives 1.498, which rounds to 1 minute; 90 s gives 1.5, which rounds to 2.
  const double minutes = std::round(magnitude / 60.0);  // halves away from zero
  QString amount;
  // 3570 s is 59.5 minutes, which rounds to 60, so it switches to the duration format ("1h").
  if (minutes >= 60) {
    amount = ToviFormat::duration(magnitude);
  } else {
    const auto count = static_cast<long long>(minutes);
    amount = QString::number(count) +
             (count == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
  }
  return amount +
         (difference >= 0 ? QStringLiteral(" more than ") : QStringLiteral(" less than ")) + word;
}

// A null clock falls back to the current time, and a missing first weekday falls back to the
// system locale. The anchor starts at the clock's now, so a new model shows the period that
// contains the present.
ActivityModel::ActivityModel(std::shared_ptr<model::MemoryService> service, ActivityPeriod period,
                             asio::any_io_executor mainThread, Now now, LocalCalendar calendar,
                             std::optional<Qt::DayOfWeek> firstDayOfWeek, QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      mainThread_(std::move(mainThread)),
      now_(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      calendar_(std::move(calendar)),
      firstDay_(firstDayOfWeek.value_or(QLocale::system().firstDayOfWeek())),
      period_(period),
      anchor_(now_()) {}

// The spawned bodies also hold a Life copy that they check before touching the model.
ActivityModel::~ActivityModel() {
  fetchTask_.cancel();
  loadTask_.cancel();
}

// If the calendar gives an invalid or reversed interval, the range collapses to the empty range at
// the date itself.
DateRange ActivityModel::rangeAt(const QDateTime& date) const {
  DateInterval interval;
  switch (period_) {
    case ActivityPeriod::day: interval = calendar_.dayInterval(date); break;
    case ActivityPeriod::week: interval = weekInterval(calendar_, date, firstDay_); break;
    case ActivityPeriod::month: interval = calendar_.monthInterval(date); break;
  }
  if (!interval.start.isValid() || !interval.end.isValid() || interval.end < interval.start)
    return DateRange(date, date);
  return DateRange(interval.start, interval.end);
}

DateRange ActivityModel::range() const { return rangeAt(anchor_); }

// For week and month, comparing the anchor's range with now's range decides between "This
// week"/"This month" and a named period. The day case always formats the anchor's date.
QString ActivityModel::dateLine() const {
  const QDateTime now = now_();
  switch (period_) {
    case ActivityPeriod::day: return ToviFormat::day(anchor_, calendar_.zone());
    case ActivityPeriod::week:
      if (rangeAt(anchor_) == rangeAt(now)) return QStringLiteral("This week");
      return QStringLiteral("Week of ") + ToviFormat::shortDate(range().lower, calendar_.zone());
    case ActivityPeriod::month:
      if (rangeAt(anchor_) == rangeAt(now)) return QStringLiteral("This month");
      return ToviFormat::month(anchor_, calendar_.zone());
  }
  return {};
}

// Unlike dateLine, this never says "This week" or "This month".
QString ActivityModel::stepperTitle() const {
  switch (period_) {
    case ActivityPeriod::day: return ToviFormat::shortDate(anchor_, calendar_.zone());
    case ActivityPeriod::week:
      return QStringLiteral("Week of ") + ToviFormat::shortDate(range().lower, calendar_.zone());
    case ActivityPeriod::month: return ToviFormat::month(anchor_, calendar_.zone());
  }
  return {};
}

QString ActivityModel::totalText() const {
  return ToviFormat::duration(report_ ? report_->total : 0);
}

QString ActivityModel::comparisonText() const {
  if (!report_) return comparisonSentence(period_, 0, std::nullopt);
  return comparisonSentence(period_, report_->total, report_->previousTotal);
}

// True only once the shown range has ended. With now at 3 Mar 15:00, today's range ends 4 Mar
// 00:00, which is after now, so the result is false; one day back ends 3 Mar 00:00, so the result
// is true.
bool ActivityModel::canGoForward() const { return range().upper <= now_(); }

double ActivityModel::categoryTotal(ActivityCategory category) const {
  if (!report_) return 0;
  const auto found = report_->categories.find(category);
  return found == report_->categories.end() ? 0 : found->second;
}

// Keeps the order of allActivityCategories and leaves out categories that are missing or at zero.
std::vector<ActivityCategory> ActivityModel::activeCategories() const {
  std::vector<ActivityCategory> active;
  for (const ActivityCategory c : model::allActivityCategories)
    if (categoryTotal(c) > 0) active.push_back(c);
  return active;
}

// The static empty vector lets a reference be returned without a report. A reference into report_
// dangles once setReport replaces the report.
const std::vector<ActivityBucket>& ActivityModel::chartBuckets() const {
  static const std::vector<ActivityBucket> none;
  return report_ ? report_->buckets : none;
}

// Hour buckets get fixed clock labels at h / hoursPerDay, placed at slot starts rather than
// centres (06:00 at 0.25). Day buckets get day-of-month labels for a month and weekday labels
// otherwise.
std::vector<ActivityChartLabel> ActivityModel::chartLabels() const {
  if (!report_ || report_->buckets.empty()) return {};
  if (report_->bucketKind == ActivityBucketKind::hour) {
    std::vector<ActivityChartLabel> labels;
    for (int h = 0; h < hoursPerDay; h += dayLabelIntervalHours) {
      // "HH:00" needs six bytes with its terminator for any two-digit hour.
      char text[8];
      std::snprintf(text, sizeof text, "%02d:00", h);
      labels.push_back({static_cast<double>(h) / hoursPerDay, QString::fromLatin1(text)});
    }
    return labels;
  }
  if (period_ == ActivityPeriod::month) return monthLabels(report_->buckets);
  return weekdayLabels(report_->buckets);
}

// One label per bucket at the middle of its slot: with 7 buckets the first sits at 1/14 and the
// last at 13/14.
std::vector<ActivityChartLabel> ActivityModel::weekdayLabels(
    const std::vector<ActivityBucket>& buckets) const {
  std::vector<ActivityChartLabel> labels;
  const double n = static_cast<double>(buckets.size());
  for (std::size_t i = 0; i < buckets.size(); ++i)
    labels.push_back({(static_cast<double>(i) + bucketCenterFraction) / n,
                      ToviFormat::weekdayShort(calendarWeekday(calendar_, buckets[i].start))});
  return labels;
}

// Labels every monthLabelIntervalDays-th bucket. The text is the local day of the bucket's start,
// not its index; 31 buckets in the tests give 1, 8, 15, 22, 29, with the last at 28.5/31.
std::vector<ActivityChartLabel> ActivityModel::monthLabels(
    const std::vector<ActivityBucket>& buckets) const {
  std::vector<ActivityChartLabel> labels;
  const double n = static_cast<double>(buckets.size());
  for (std::size_t i = 0; i < buckets.size(); i += monthLabelIntervalDays)
    labels.push_back({(static_cast<double>(i) + bucketCenterFraction) / n,
                      QString::number(calendar_.local(buckets[i].start).date().day())});
  return labels;
}

// hasLoaded_ is set before awaiting, so a second call while the first is pending returns at once.
// The default stop_token never reports a stop, so only life expiry or a range change drops this
// answer.
asio::awaitable<void> ActivityModel::load() {
  if (hasLoaded_) co_return;
  hasLoaded_ = true;
  Q_EMIT hasLoadedChanged();
  auto op = fetch(Life(life_), std::stop_token());
  co_await std::move(op);
}

// The first appearance records whether the current period is shown and spawns the load. A later
// one jumps to now and reloads only if the window was showing the current period and no longer
// contains now, for example after midnight. A period the user stepped back to stays put.
void ActivityModel::appear() {
  const auto showsNow = [this] {
    const DateRange r = range();
    const QDateTime now = now_();
    return r.lower <= now && now < r.upper;
  };
  if (!hasLoaded_) {
    showedCurrent_ = showsNow();
    loadTask_ = UiTask::spawn(mainThread_,
                              [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
                                if (life.expired()) co_return;
                                auto op = load();
                                co_await std::move(op);
                              });
    return;
  }
  if (showedCurrent_ && !showsNow()) {
    setAnchor(now_());
    reload();
  }
  // Remembered for the next appearance.
  showedCurrent_ = showsNow();
}

// Setting the same period is a no-op that keeps the report. Otherwise the same anchor is read
// under the new period.
void ActivityModel::setPeriod(ActivityPeriod period) {
  if (period == period_) return;
  period_ = period;
  Q_EMIT periodChanged();
  reload();
}

// Day and week steps go through the calendar, with 7LL keeping the week count from overflowing
// int. Month steps add months to the local wall date at the same wall time; QDate::addMonths
// clamps to the month's last day. An invalid result keeps the anchor, but the fetch still reloads.
void ActivityModel::step(int count) {
  const QDateTime wall = calendar_.local(anchor_);
  std::optional<QDateTime> moved;
  switch (period_) {
    case ActivityPeriod::day: moved = calendar_.addingDays(anchor_, count); break;
    case ActivityPeriod::week: moved = calendar_.addingDays(anchor_, 7LL * count); break;
    case ActivityPeriod::month:
      moved = calendar_.instant(wall.date().addMonths(count), wall.time());
      break;
  }
  if (moved && moved->isValid()) setAnchor(*moved);
  reload();
}

void ActivityModel::setAnchor(QDateTime anchor) {
  if (anchor == anchor_) return;
  anchor_ = std::move(anchor);
  Q_EMIT anchorChanged();
}

// Cancels any pending fetch and clears the report at once, so stale figures never sit beside a new
// range. It then re-derives showedCurrent_ and spawns a fetch for the new range.
void ActivityModel::reload() {
  fetchTask_.cancel();
  setReport(std::nullopt);
  const DateRange r = range();
  const QDateTime now = now_();
  showedCurrent_ = r.lower <= now && now < r.upper;
  fetchTask_ = UiTask::spawn(
      mainThread_, [this, life = Life(life_)](std::stop_token stop) { return fetch(life, stop); });
}

asio::awaitable<void> ActivityModel::fetch(Life life, std::stop_token stop) {
  if (life.expired()) co_return;
  // Captured before the await so the answer can be matched to the range it was asked for.
  const DateRange requested = range();
  // A reference, not an owner: a call parked in the service must not keep the service alive.
  model::MemoryService& service = *service_;
  // Stays nullopt on failure, so a failed read stores no report.
  std::optional<ActivityReport> answer;
  try {
    auto op = service.activity(requested);
    answer = co_await std::move(op);
  } catch (...) {
    logFailure(kLog, "Reading the activity report", std::current_exception());
    // Not shown: the window shows its empty state.
  }
  if (life.expired() || stop.stop_requested()) co_return;
  // After two quick steps back, the late answer for one day back no longer matches the
  // two-days-back range and is dropped.
  if (range() != requested) co_return;
  setReport(std::move(answer));
}

// Skips equal reports so reportChanged fires only on a real change.
void ActivityModel::setReport(std::optional<ActivityReport> report) {
  if (report == report_) return;
  report_ = std::move(report);
  Q_EMIT reportChanged();
}

}  // namespace tovi::ui
