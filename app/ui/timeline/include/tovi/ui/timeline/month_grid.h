#pragma once
// The month grid's geometry, state and input rules: one column per day of the month on show, 24
// hour cells per column from midnight at the top; above the columns the month's name and the
// cursor's hour, below them the day numbers. All figures in points, y downwards.
#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "tovi/ui/timeline/timeline_month.h"

namespace tovi::ui {

struct TimelineMonthLayout {
  static constexpr double height = 104;
  static constexpr double bandTop = 24, bandHeight = 56, hourHeight = 56.0 / 24;
  static constexpr double backgroundTop = 20, backgroundHeight = 64, backgroundRadius = 6;
  static constexpr double labelTop = 86;

  int dayCount = 0;
  double width = 0;

  double slot() const { return dayCount > 0 ? width / dayCount : 0; }
  // The day's column of hour cells: a gap of 0.22 of the slot, at least 1 point on each side.
  QRectF column(int day) const;
  // The lighter rectangle behind the cursor's and the hovered day.
  QRectF columnBackground(int day) const;
  QRectF cellRect(TimelineMonthCell cell) const;
  // The cell rectangle grown by 2 points on every side: hover ring and cursor outline.
  QRectF ringRect(TimelineMonthCell cell) const;
  // The cell under a point: none outside the columns' width; above the band is hour 0, below it
  // (the day numbers too) hour 23.
  std::optional<TimelineMonthCell> cell(QPointF point) const;
  // Whether day `day` gets a number: all in wide grids, every other one (1st, 3rd, ...) in narrow
  // ones, and always the cursor's.
  bool labels(int day, bool selected) const;
};

struct TimelineMonthGridState {
  QString title;       // "March 2025"
  QString cursorText;  // "Wednesday 12, 09:00"; empty without a cursor
  int dayCount = 0;
  std::vector<std::vector<std::uint8_t>> levels;  // per day, 24 hour levels; empty until loaded
  std::optional<TimelineMonthCell> cursor;
  std::optional<int> today;
  std::set<int> weekendDays;
  std::optional<TimelineMonthCell> lastPastCell;  // cells after it are in the future
  friend bool operator==(const TimelineMonthGridState&, const TimelineMonthGridState&) = default;

  static TimelineMonthGridState of(const TimelineMonth& month, const QDateTime& now);
  // The colour of a cell: -1 for the future, else its heat level 0 to 5 (missing levels read 0).
  int shade(TimelineMonthCell cell) const;
  // A click on a cell opens it when it is the cursor's cell or the click is a second one.
  bool opens(TimelineMonthCell cell, int clickCount) const {
    return cursor == cell || clickCount > 1;
  }
};

// The header texts of the month grid, English whatever the locale.
QString monthTitleText(const QDateTime& local);
QString monthCursorText(const QDateTime& local);

// Wheel movement turned into whole steps of days (horizontal) and hours (vertical); the rest is
// kept for the next event and dropped when a new gesture begins. Positive deltas step back.
struct MonthWheel {
  double days = 0;
  double hours = 0;
  // `precise`: pixel deltas of a touchpad; otherwise wheel lines (one notch is 1).
  std::pair<std::int64_t, std::int64_t> step(double dx, double dy, bool precise,
                                             bool gestureBegins);
};

}  // namespace tovi::ui
