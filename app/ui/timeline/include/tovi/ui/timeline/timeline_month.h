#pragma once
// The month scale's model: the calendar month on show, the hourly heat of its days and a cursor
// on one clock hour. Main thread only; the heat comes from the memory service.
#include <QtCore/QObject>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "tovi/model/memory_service.h"
#include "tovi/ui/common/local_calendar.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {

// One hour cell of the month grid: `day` from 0 (the 1st), `hour` 0 to 23.
struct TimelineMonthCell {
  int day = 0;
  int hour = 0;
  friend bool operator==(const TimelineMonthCell&, const TimelineMonthCell&) = default;
};

class TimelineMonth : public QObject {
  Q_OBJECT

 public:
  TimelineMonth(std::shared_ptr<model::MemoryService> service, asio::any_io_executor mainThread,
                LocalCalendar calendar, QObject* parent = nullptr);
  ~TimelineMonth() override;

  const std::optional<DateInterval>& interval() const { return interval_; }
  const std::vector<model::DayHeat>& days() const { return days_; }
  const std::optional<DateInterval>& cursor() const { return cursor_; }
  const LocalCalendar& calendar() const { return calendar_; }

  // Days of the month on show; 0 without one.
  int dayCount() const;
  // The cursor's cell in the month on show; none without both or when the cursor lies outside.
  std::optional<TimelineMonthCell> cursorCell() const;

  // Moves the cursor to the hour holding `date`; another month is shown and its heat loaded.
  void point(const QDateTime& date);
  // The cursor's start moved by calendar days, then by hours; none without a cursor.
  std::optional<QDateTime> cursorDate(std::int64_t days, std::int64_t hours) const;
  // `hour`:00 of the month's day `day` (a skipped hour gives the next existing time, a repeated
  // one its first occurrence); none without a month.
  std::optional<QDateTime> hourStart(std::int64_t day, int hour) const;

 Q_SIGNALS:
  void intervalChanged();
  void daysChanged();
  void cursorChanged();

 private:
  asio::awaitable<void> loadHeat(std::weak_ptr<int> life, std::stop_token stop, DateInterval month);
  void setDays(std::vector<model::DayHeat> days);

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  LocalCalendar calendar_;
  std::optional<DateInterval> interval_;
  std::vector<model::DayHeat> days_;
  std::optional<DateInterval> cursor_;
  UiTask loadTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
