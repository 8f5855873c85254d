/*
 * Paints and drives the month scale. setScreen ties the item to its screen's month, and each
 * interval, days or cursor change makes refresh rebuild a TimelineMonthGridState snapshot; a
 * repaint follows only when the snapshot differs. paint passes that snapshot to the static draw,
 * which reads nothing from the model. Hover stays local and only changes the drawing and the
 * header text. Presses, double clicks and wheel steps are mapped to cells through a
 * TimelineMonthLayout built from the snapshot's day count and the current width, then sent to the
 * model's month actions.
 */
#include "tovi/ui/timeline_view/month_grid_item.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/theme.h"
#include "tovi/ui/look/typography.h"

namespace tovi::ui {
namespace {

namespace Style = look::TimelineStyle;

// Takes the colour by value, so only this copy gets the new alpha while its RGB is kept.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// Function-local statics, so each colour is built once, on first use.
const QColor& columnSelected() {
  static const QColor c = withAlpha(Qt::white, 0.08);
  return c;
}
const QColor& columnHover() {
  static const QColor c = withAlpha(Qt::white, 0.05);
  return c;
}
const QColor& hoverRing() {
  static const QColor c = withAlpha(Qt::white, 0.45);
  return c;
}
const QColor& future() {
  static const QColor c = withAlpha(Style::heatQuiet(), 0.4);
  return c;
}
const QColor& weekendLabel() {
  static const QColor c = withAlpha(Style::hourLabel(), 0.55);
  return c;
}

QFont gridFont(QFont::Weight weight) {
  QFont font(look::Typography::family());
  font.setPixelSize(11);
  font.setWeight(weight);
  return font;
}

// A negative shade marks a muted hour after the reference time; any other shade indexes the track
// heat colours.
const QColor& shadeColour(int shade) { return shade < 0 ? future() : Style::trackHeat(shade); }

}  // namespace

TimelineMonthGrid::TimelineMonthGrid(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Only the left button is taken, and hover events must be enabled for hoverMoveEvent and
  // hoverLeaveEvent to be called.
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
  setAntialiasing(true);
}

void TimelineMonthGrid::setScreen(TimelineScreen* screen) {
  if (screen_ == screen) return;
  // Drops every connection from the old month to this item, so a previous screen's month no longer
  // triggers refreshes.
  if (screen_) disconnect(&screen_->model().month(), nullptr, this, nullptr);
  screen_ = screen;
  if (screen_) {
    TimelineMonth* month = &screen_->model().month();
    connect(month, &TimelineMonth::intervalChanged, this, &TimelineMonthGrid::refresh);
    connect(month, &TimelineMonth::daysChanged, this, &TimelineMonthGrid::refresh);
    connect(month, &TimelineMonth::cursorChanged, this, &TimelineMonthGrid::refresh);
  }
  // Runs even when the new screen is null; the state is then cleared and stateChanged is emitted.
  refresh();
  Q_EMIT screenChanged();
}

void TimelineMonthGrid::refresh() {
  std::optional<TimelineMonthGridState> next;
  if (screen_)
    next = TimelineMonthGridState::of(screen_->model().month(), screen_->model().referenceDate());
  // When the snapshot is unchanged, for example after a cursorChanged with the same cursor, there
  // is no signal and no repaint.
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged();
  update();
}

TimelineMonthLayout TimelineMonthGrid::layout() const {
  // Built from the current width, so hit-testing uses the same geometry that draw used at this
  // size.
  return {state_ ? state_->dayCount : 0, width()};
}

void TimelineMonthGrid::paint(QPainter* painter) {
  if (!state_) return;
  QString hoverText;
  // While hovering, the header shows the hovered hour's text, which stays empty if hourStart gives
  // no time; the cursor's text is used only when nothing is hovered.
  if (hover_ && screen_)
    if (const auto start = screen_->model().month().hourStart(hover_->day, hover_->hour))
      hoverText = monthCursorText(screen_->model().calendar().local(*start));
  draw(painter, *state_, size(), hover_, hover_ ? hoverText : state_->cursorText);
}

void TimelineMonthGrid::draw(QPainter* painter, const TimelineMonthGridState& state, QSizeF size,
                             const std::optional<TimelineMonthCell>& hover, const QString& detail) {
  const TimelineMonthLayout layout{state.dayCount, size.width()};
  painter->setRenderHint(QPainter::Antialiasing);
  // Header: the month on the left, the hovered or cursor hour on the right.
  const QFont nameFont = gridFont(QFont::Medium), detailFont = gridFont(QFont::Normal);
  painter->setFont(nameFont);
  painter->setPen(Style::chipName());
  const double headerHeight = QFontMetricsF(nameFont).height();
  // The month's name fills the left half and the detail is right-aligned in the right half, both
  // one name-font line tall.
  painter->drawText(QRectF(0, 0, size.width() / 2, headerHeight), Qt::AlignLeft | Qt::AlignTop,
                    state.title);
  painter->setFont(detailFont);
  painter->setPen(Style::chipDetail());
  painter->drawText(QRectF(size.width() / 2, 0, size.width() / 2, headerHeight),
                    Qt::AlignRight | Qt::AlignTop, detail);

  const QFont dayFont = gridFont(QFont::Normal), selectedFont = gridFont(QFont::DemiBold);
  for (int d = 0; d < state.dayCount; ++d) {
    const bool selected = state.cursor && state.cursor->day == d;
    painter->setPen(Qt::NoPen);
    // The selected tint wins over the hover tint when the cursor's day is also hovered.
    if (selected || (hover && hover->day == d)) {
      painter->setBrush(selected ? columnSelected() : columnHover());
      painter->drawRoundedRect(layout.columnBackground(d), TimelineMonthLayout::backgroundRadius,
                               TimelineMonthLayout::backgroundRadius);
    }
    // The column clipped once to its rounded shape, filled in runs of one colour.
    const QRectF column = layout.column(d);
    painter->save();
    QPainterPath clip;
    // Capped at 3 and at half the column width, so a narrow column becomes a pill; a 4-point
    // column gets radius 2.
    const double radius = std::min(column.width() / 2, 3.0);
    clip.addRoundedRect(column, radius, radius);
    painter->setClipPath(clip);
    // Adjacent hours of one colour share a single fillRect. If hours 0 to 7 are quiet and hour 8
    // is warm, one rect covers 8 hour heights from bandTop, and the next run starts at hour 8.
    for (int h = 0; h < 24;) {
      const QColor& colour = shadeColour(state.shade({d, h}));
      int end = h + 1;
      while (end < 24 && shadeColour(state.shade({d, end})) == colour) ++end;
      painter->fillRect(
          QRectF(column.x(), TimelineMonthLayout::bandTop + h * TimelineMonthLayout::hourHeight,
                 column.width(), (end - h) * TimelineMonthLayout::hourHeight),
          colour);
      h = end;
    }
    // Removes the column clip before the day label is drawn below the band.
    painter->restore();
    if (!layout.labels(d, selected)) continue;
    const bool isToday = state.today == d;
    painter->setFont(selected ? selectedFont : dayFont);
    // Precedence: selected day in butter, then today, then weekend days, then the ordinary label
    // colour.
    painter->setPen(selected                     ? look::Palette::toviButter()
                    : isToday                    ? Style::chipName()
                    : state.weekendDays.count(d) ? weekendLabel()
                                                 : Style::hourLabel());
    const double slot = layout.slot();
    // The slot is widened by 10 on each side, keeping the same centre. With slot 12 and d 4, the
    // text is centred at 54, the middle of that day's slot.
    painter->drawText(QRectF(slot * d - 10, TimelineMonthLayout::labelTop, slot + 20, 16),
                      Qt::AlignHCenter | Qt::AlignTop, QString::number(d + 1));
  }
  const auto ring = [&](const QRectF& rect, const QColor& colour, double width) {
    painter->setPen(QPen(colour, width));
    painter->setBrush(Qt::NoBrush);
    const double radius = std::min(rect.height() / 2, 3.0);
    painter->drawRoundedRect(rect, radius, radius);
  };
  // No hover ring on the cursor's cell, so the thin white ring never covers the cursor ring.
  if (hover && hover != state.cursor && state.dayCount > 0)
    ring(layout.ringRect(*hover), hoverRing(), 1);
  if (state.cursor && state.dayCount > 0) {
    const QRectF rect = layout.ringRect(*state.cursor);
    // A wide playhead ring with a thin butter ring on top gives the cursor its outlined look.
    ring(rect, Style::playheadRing(), 4);
    ring(rect, look::Palette::toviButter(), 1.5);
  }
}

void TimelineMonthGrid::hoverMoveEvent(QHoverEvent* event) {
  const auto cell = layout().cell(event->position());
  // Repaints only when the pointer moves into a different cell or leaves the cells.
  if (cell == hover_) return;
  hover_ = cell;
  update();
}

void TimelineMonthGrid::hoverLeaveEvent(QHoverEvent*) {
  if (!hover_) return;
  hover_.reset();
  update();
}

void TimelineMonthGrid::mousePressEvent(QMouseEvent* event) {
  const auto cell = layout().cell(event->position());
  // A press outside every cell, or without a screen or state, is not accepted, so it can go on to
  // items beneath.
  if (!cell || !screen_ || !state_) return;
  event->accept();
  TimelineModel& model = screen_->model();
  // The snapshot decides whether a single press on this cell opens its hour; otherwise the press
  // moves the month's pointer to that hour's start.
  if (state_->opens(*cell, 1)) {
    model.openMonthHour();
    return;
  }
  // If hourStart gives no time, the press is still accepted but nothing changes.
  if (const auto start = model.month().hourStart(cell->day, cell->hour)) model.pointMonth(*start);
}

void TimelineMonthGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click opens the hour the first one pointed at.
  const auto cell = layout().cell(event->position());
  if (!cell || !screen_ || !state_) return;
  event->accept();
  if (state_->opens(*cell, 2)) screen_->model().openMonthHour();
}

void TimelineMonthGrid::wheelEvent(QWheelEvent* event) {
  if (!screen_) return;
  event->accept();
  const bool precise = !event->pixelDelta().isNull();
  // Pixel deltas are used as they are; angle deltas are divided by 120, so one standard wheel
  // notch (120) becomes 1.0.
  const QPointF delta =
      precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
  const auto [days, hours] =
      wheel_.step(delta.x(), delta.y(), precise, event->phase() == Qt::ScrollBegin);
  // The model is stepped only when the wheel yields at least one whole day or hour.
  if (days != 0 || hours != 0) screen_->model().stepMonth(days, hours);
}

}  // namespace tovi::ui
