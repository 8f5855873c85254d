#include "tovi/ui/timeline_view/timeline_items.h"

#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/theme.h"

namespace tovi::ui {

namespace HeatMetrics = look::HeatMetrics;
namespace Style = look::TimelineStyle;

TimelinePicture::TimelinePicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setRenderTarget(QQuickPaintedItem::FramebufferObject);
}

void TimelinePicture::setScreen(TimelineScreen* screen) {
  if (screen_ == screen) return;
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen_) connect(screen_, &TimelineScreen::imageChanged, this, [this] { update(); });
  Q_EMIT screenChanged();
  update();
}

QRectF TimelinePicture::coverSource(QSizeF image, QSizeF target) {
  if (image.isEmpty() || target.isEmpty()) return {};
  const double scale = std::max(target.width() / image.width(), target.height() / image.height());
  const QSizeF shown(target.width() / scale, target.height() / scale);
  return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2),
                shown);
}

void TimelinePicture::paint(QPainter* painter) {
  const QRectF target(0, 0, width(), height());
  painter->fillRect(target, look::Palette::toviGround());
  if (!screen_ || screen_->picture().isNull()) return;
  const QImage& picture = screen_->picture();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, picture, coverSource(picture.size(), target.size()));
}

TimelineStrip::TimelineStrip(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAntialiasing(true);
}

void TimelineStrip::setScreen(TimelineScreen* screen) {
  if (screen_ == screen) return;
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen_) {
    connect(screen_, &TimelineScreen::selectionChanged, this, [this] {
      // Selected by something else than the wheel (the keys, a jump): the strip follows it.
      if (screen_->selectedIndex() != wheelIndex_) {
        scrolling_ = false;
        wheelRest_ = 0;
      }
      reportVisibleLower();
      update();
    });
    connect(screen_, &TimelineScreen::layoutChanged, this, [this](double joined) {
      // Older history joined in front: what was under the pointer stays under it.
      if (dragging_) {
        originContentX_ += joined;
        dragContentX_ += joined;
      }
      scrolling_ = false;  // a new layout centres the selection
      wheelRest_ = 0;
      reportVisibleLower();
      update();
    });
  }
  Q_EMIT screenChanged();
  update();
}

double TimelineStrip::contentX() const {
  if (dragging_ && moved_) return dragContentX_;
  if (scrolling_) return scrollContentX_;
  if (!screen_) return -width() / 2;
  const auto& centers = screen_->layout().frameCenters();
  const auto index = screen_->selectedIndex();
  const double center = (index >= 0 && index < static_cast<qint64>(centers.size()))
                            ? centers[static_cast<std::size_t>(index)]
                            : 0.0;
  return center - width() / 2;
}

void TimelineStrip::setDragging(bool on) {
  if (dragging_ == on) return;
  dragging_ = on;
  Q_EMIT draggingChanged();
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) {
  if (!screen_ || screen_->frameCount() == 0) return event->ignore();
  pressSceneX_ = event->scenePosition().x();
  originContentX_ = contentX();
  dragContentX_ = originContentX_;
  moved_ = false;
  setDragging(true);
  event->accept();
}

void TimelineStrip::dragTo(double sceneX) {
  const double delta = sceneX - pressSceneX_;
  if (!moved_ && std::abs(delta) < 3) return;
  moved_ = true;
  const auto& layout = screen_->layout();
  const double half = width() / 2;
  dragContentX_ =
      std::clamp(originContentX_ - delta, -half, std::max(-half, layout.contentWidth() - half));
  screen_->model().deferSelect(layout.index(dragContentX_ + half));
  reportVisibleLower();
  update();
}

void TimelineStrip::reportVisibleLower() {
  if (!screen_ || screen_->layout().frameCenters().empty() || width() <= 0) return;
  // The strip follows a selection made by the keys or a jump as well as a drag: either way the
  // leftmost visible frame decides whether older history is fetched.
  const auto lower = screen_->layout().index(contentX());
  if (lower == lastVisibleLower_) return;
  lastVisibleLower_ = lower;
  screen_->model().deferPrefetchIfNeeded(lower);
}

void TimelineStrip::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.width() != oldGeometry.width()) reportVisibleLower();
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !screen_) return;
  dragTo(event->scenePosition().x());
}

void TimelineStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || !screen_) return;
  if (moved_) {
    dragTo(event->scenePosition().x());
  } else {
    // A click selects the frame under it.
    const double x = contentX() + event->position().x();
    screen_->model().select(screen_->layout().index(x));
  }
  moved_ = false;
  setDragging(false);  // snaps: the playhead stands over the selected frame again
  update();
}

std::int64_t TimelineStrip::indexAt(double x) const {
  return screen_->layout().index(x + width() / 2);
}

void TimelineStrip::snapScroll() {
  if (!scrolling_) return;
  scrolling_ = false;
  screen_->model().select(indexAt(scrollContentX_));
  update();
}

void TimelineStrip::wheelEvent(QWheelEvent* event) {
  if (!screen_ || screen_->layout().frameCenters().empty()) return event->ignore();
  event->accept();
  const QPoint angle = event->angleDelta();
  const QPoint pixels = event->pixelDelta();
  const bool vertical = std::abs(angle.y()) > std::abs(angle.x()) ||
                        (angle.isNull() && std::abs(pixels.y()) > std::abs(pixels.x()));
  if (event->modifiers().testFlag(Qt::ControlModifier)) {
    // Ctrl+wheel zooms about the frame under the playhead, a notch at a time.
    wheelNotches_ += (vertical ? angle.y() : angle.x()) / 120.0;
    const auto notches = static_cast<int>(std::trunc(wheelNotches_));
    wheelNotches_ -= notches;
    if (notches != 0) screen_->model().zoom(std::pow(wheelZoomStep, notches), indexAt(contentX()));
    return;
  }
  // Precise deltas (a touchpad) move by their points; a mouse's notches by 12 points a line.
  const bool precise = !pixels.isNull();
  const double delta = precise ? (vertical ? pixels.y() : pixels.x())
                               : (vertical ? angle.y() : angle.x()) / 120.0 * lineScrollPoints;
  const double half = width() / 2;
  const double lowest = -half;
  const double highest = std::max(lowest, screen_->layout().contentWidth() - half);
  const bool gesture = event->phase() != Qt::NoScrollPhase;
  if (!scrolling_) {
    // Starts where the strip stands, plus what earlier notches moved short of a frame.
    scrollContentX_ = contentX() + (gesture ? 0 : wheelRest_);
    wheelRest_ = 0;
    scrolling_ = true;
  }
  // A positive delta shows earlier frames.
  scrollContentX_ = std::clamp(scrollContentX_ - delta, lowest, highest);
  const std::int64_t index = indexAt(scrollContentX_);
  wheelIndex_ = index;
  // The selection follows the playhead live, without asking the strip to re-centre.
  screen_->model().reportScrolledIndex(index);
  reportVisibleLower();
  update();
  if (!gesture) {
    // A notch ends at once: the frame under the playhead is centred, and the part of the move
    // that did not reach it is kept for the next notch.
    const auto& centres = screen_->layout().frameCenters();
    if (index >= 0 && index < static_cast<std::int64_t>(centres.size()))
      wheelRest_ = scrollContentX_ + half - centres[static_cast<std::size_t>(index)];
    snapScroll();
  } else if (event->phase() == Qt::ScrollEnd) {
    wheelRest_ = 0;
    snapScroll();
  }
}

bool TimelineStrip::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture && screen_ &&
      !screen_->layout().frameCenters().empty()) {
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // Applied at once, about the frame under the playhead.
      screen_->model().zoom(1 + gesture->value(), indexAt(contentX()));
      event->accept();
      return true;
    }
  }
  return QQuickPaintedItem::event(event);
}

void TimelineStrip::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  if (!screen_) return;
  const auto& layout = screen_->layout();
  const auto& track = screen_->model().track();
  const double left = contentX();
  const double w = width();
  const double barsTop = labelBand;
  const double barsHeight = HeatMetrics::defaultHeight;
  QFont font(family_);
  font.setPixelSize(11);
  painter->setFont(font);

  if (track && !layout.frameCenters().empty()) {
    const auto& centers = layout.frameCenters();
    const auto& levels = track->heatLevels();
    const double ppf = layout.pointsPerFrame();
    const double gap = std::max(HeatMetrics::minimumGap, ppf * HeatMetrics::gapFraction);
    const double barWidth = std::max(HeatMetrics::minimumBarWidth, ppf - gap);
    // Only the frames in view are drawn: the first whose slot reaches the left edge onwards.
    auto first = std::lower_bound(centers.begin(), centers.end(), left - ppf);
    for (auto it = first; it != centers.end() && *it - left <= w + ppf; ++it) {
      const auto i = static_cast<std::size_t>(it - centers.begin());
      const int level = i < levels.size() ? levels[i] : 0;
      const double h = std::max(HeatMetrics::minimumBarHeight, barsHeight * (0.25 + 0.15 * level));
      const QRectF bar(*it - left - barWidth / 2, barsTop + barsHeight - h, barWidth, h);
      painter->fillRect(bar, Style::trackHeat(level));
    }
    // Application chips and the pause marks in front of new sessions.
    const auto& segments = track->segments();
    for (const auto& chip : layout.chips()) {
      if (chip.maxX < left || chip.minX > left + w) continue;
      const bool selected = screen_->model().selectedSegment() &&
                            chip.run.segments.lower <= screen_->model().selectedSegment()->id &&
                            screen_->model().selectedSegment()->id <= chip.run.segments.upper;
      if (chip.gapWidth >= 78) {
        const QRectF pause(chip.minX - chip.gapWidth + 6 - left, chipTop, chip.gapWidth - 12,
                           chipHeight);
        QPainterPath path;
        path.addRoundedRect(pause, 8, 8);
        painter->fillPath(path, Style::chipFill());
        painter->setPen(Style::pauseLabel());
        painter->drawText(pause, Qt::AlignCenter, QStringLiteral("Paused"));
      }
      const QRectF box(chip.minX - left, chipTop, std::max(2.0, chip.maxX - chip.minX), chipHeight);
      QPainterPath path;
      path.addRoundedRect(box, 8, 8);
      painter->fillPath(path, selected ? Style::chipSelectedFill() : Style::chipFill());
      if (box.width() > 28 && chip.run.lead >= 0 &&
          chip.run.lead < static_cast<std::int64_t>(segments.size())) {
        const auto& lead = segments[static_cast<std::size_t>(chip.run.lead)];
        QFont nameFont = font;
        nameFont.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        painter->setFont(nameFont);
        painter->setPen(selected ? look::Palette::toviButter() : Style::chipName());
        const QRectF textBox = box.adjusted(8, 0, -8, 0);
        QString label = lead.app.name;
        if (const auto detail = lead.detail()) label += QStringLiteral("  ") + *detail;
        painter->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(label, Qt::ElideRight,
                                                            static_cast<int>(textBox.width())));
        painter->setFont(font);
      }
    }
    // Hour labels, centred on the frame that opens the hour.
    painter->setPen(Style::hourLabel());
    for (const auto& label : layout.hourLabels()) {
      if (label.x < left - 40 || label.x > left + w + 40) continue;
      painter->drawText(QRectF(label.x - left - 30, 0, 60, labelBand - 2), Qt::AlignCenter,
                        label.text);
    }
  }

  // The fixed playhead in the middle: a butter line with a ringed knob above the bars.
  const double x = w / 2;
  painter->fillRect(QRectF(x - HeatMetrics::playheadWidth / 2, barsTop - HeatMetrics::playheadInset,
                           HeatMetrics::playheadWidth, barsHeight + 2 * HeatMetrics::playheadInset),
                    look::Palette::toviButter());
  const double d = HeatMetrics::playheadDiameter;
  painter->setPen(QPen(Style::playheadRing(), 3));
  painter->setBrush(look::Palette::toviButter());
  painter->drawEllipse(QRectF(x - d / 2, barsTop - d / 2 - 2, d, d));
}

}  // namespace tovi::ui
