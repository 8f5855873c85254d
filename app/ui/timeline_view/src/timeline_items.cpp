/*
 * Two painted Qt Quick items draw from a shared TimelineScreen. The picture item fills its bounds
 * with the screen's current picture, cropped to cover. The strip item draws heat bars, pause
 * marks, app chips, hour labels and a fixed centre playhead over the screen's layout. The strip's
 * horizontal offset (contentX) follows a drag once it has moved, or a wheel scroll in progress, or
 * otherwise centres the selected frame. Mouse, wheel and native zoom input pass selection, zoom
 * and prefetch requests to the screen's model. Each item drops its links to an old screen,
 * connects to the new one's signals in setScreen, and repaints on each change.
 */
#include "tovi/ui/timeline_view/timeline_items.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cmath>

#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"
#include "tovi/ui/look/theme.h"
#include "tovi/ui/timeline/track_drawing.h"

namespace tovi::ui {

namespace Style = look::TimelineStyle;

TimelinePicture::TimelinePicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setRenderTarget(QQuickPaintedItem::FramebufferObject);
}

void TimelinePicture::setScreen(TimelineScreen* screen) {
  if (screen_ == screen) return;
  // Every connection from the previous screen to this item is removed first, so a swapped-out
  // screen stops triggering repaints here.
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen_) connect(screen_, &TimelineScreen::imageChanged, this, [this] { update(); });
  Q_EMIT screenChanged();
  update();
}

// Scales by the larger of the width and height ratios, so the image covers the target, and returns
// the centred part of the image that stays visible. For example, a 1600x900 image in an 800x800
// target gives scale max(0.5, 0.889) = 0.889, a shown size of 900x900 and an origin of (350, 0).
// An empty image or target gives an empty rect.
QRectF TimelinePicture::coverSource(QSizeF image, QSizeF target) {
  if (image.isEmpty() || target.isEmpty()) return {};
  const double scale = std::max(target.width() / image.width(), target.height() / image.height());
  const QSizeF shown(target.width() / scale, target.height() / scale);
  return QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2),
                shown);
}

void TimelinePicture::paint(QPainter* painter) {
  const QRectF target(0, 0, width(), height());
  // The ground colour is painted first, so the item is filled even with no screen or no picture.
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
        // Leaving scroll mode makes contentX centre the new selection. The wheel remainder
        // belonged to the old position, so it is dropped.
        scrolling_ = false;
        wheelRest_ = 0;
      }
      reportVisibleLower();
      update();
    });
    connect(screen_, &TimelineScreen::layoutChanged, this, [this](double joined) {
      // Older history joined in front: what was under the pointer stays under it.
      if (dragging_) {
        // Both the press origin and the current drag offset shift by the joined width, so contentX
        // keeps pointing at the same frames while the pointer keeps moving.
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

// This is the content x at the strip's left edge. When centring, it is the selected frame's centre
// minus half the width, so that frame sits under the playhead. For example, width 800 and centre
// 1200 give 800. With no screen or an out-of-range selection, content x 0 is centred instead.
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
  // An empty track ignores the press, so Qt can offer it to other items.
  if (!screen_ || screen_->frameCount() == 0) return event->ignore();
  pressSceneX_ = event->scenePosition().x();
  // The drag starts from whatever the strip shows now, including an unfinished wheel scroll.
  originContentX_ = contentX();
  dragContentX_ = originContentX_;
  moved_ = false;
  setDragging(true);
  event->accept();
}

void TimelineStrip::dragTo(double sceneX) {
  const double delta = sceneX - pressSceneX_;
  // Until the pointer first strays 3 points from the press, nothing moves, so a slightly shaky
  // click stays a click.
  if (!moved_ && std::abs(delta) < 3) return;
  moved_ = true;
  const auto& layout = screen_->layout();
  const double half = width() / 2;
  // The content moves against the pointer. It is clamped so the playhead, half a width in, stays
  // between content x 0 and the content width. With half 400 and content width 3000, the range is
  // [-400, 2600]. The max keeps the range valid when the content is narrower than half the strip.
  dragContentX_ =
      std::clamp(originContentX_ - delta, -half, std::max(-half, layout.contentWidth() - half));
  // The selection follows the frame under the playhead through a deferred select.
  screen_->model().deferSelect(layout.index(dragContentX_ + half));
  reportVisibleLower();
  update();
}

void TimelineStrip::reportVisibleLower() {
  if (!screen_ || screen_->layout().frameCenters().empty() || width() <= 0) return;
  // The strip follows a selection made by the keys or a jump as well as a drag: either way the
  // leftmost visible frame decides whether older history is fetched.
  const auto lower = screen_->layout().index(contentX());
  // A prefetch is asked for only when the leftmost visible frame index changes, not on every move
  // within the same frame.
  if (lower == lastVisibleLower_) return;
  lastVisibleLower_ = lower;
  screen_->model().deferPrefetchIfNeeded(lower);
}

void TimelineStrip::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  // A new width moves the left edge, because contentX subtracts half the width.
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
  // With moved_ and dragging_ both cleared, contentX goes back to centring the selection.
  moved_ = false;
  setDragging(false);  // snaps: the playhead stands over the selected frame again
  update();
}

// Takes a left-edge offset, not a point: adding half the width gives the frame under the centre
// playhead.
std::int64_t TimelineStrip::indexAt(double x) const {
  return screen_->layout().index(x + width() / 2);
}

void TimelineStrip::snapScroll() {
  if (!scrolling_) return;
  // Clearing scrolling_ makes contentX centre the newly selected frame, which is the snap.
  scrolling_ = false;
  screen_->model().select(indexAt(scrollContentX_));
  update();
}

void TimelineStrip::wheelEvent(QWheelEvent* event) {
  if (!screen_ || screen_->layout().frameCenters().empty()) return event->ignore();
  event->accept();
  const QPoint angle = event->angleDelta();
  const QPoint pixels = event->pixelDelta();
  // A vertical event is one whose angle delta is mostly vertical, or, when there is no angle
  // delta, whose pixel delta is mostly vertical.
  const bool vertical = std::abs(angle.y()) > std::abs(angle.x()) ||
                        (angle.isNull() && std::abs(pixels.y()) > std::abs(pixels.x()));
  if (event->modifiers().testFlag(Qt::ControlModifier)) {
    // Ctrl+wheel zooms about the frame under the playhead, a notch at a time.
    wheelNotches_ += (vertical ? angle.y() : angle.x()) / 120.0;
    // Fractions of a 120-unit notch accumulate until a whole notch is reached, and trunc keeps the
    // sign of the remainder. For example, three touchpad deltas of 40 make one notch and one zoom
    // by wheelZoomStep. A negative notch count zooms by its inverse power.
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
  // Touchpad gestures carry begin, update and end phases, while mouse notches arrive with
  // NoScrollPhase.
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
  // The wheel's index is recorded so the selectionChanged handler recognises this selection as its
  // own and does not leave scroll mode.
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
    // When a gesture ends, it simply snaps and no remainder is carried.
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
  // All other events, and zoom gestures on an empty track, go to the base item.
  return QQuickPaintedItem::event(event);
}

namespace {

// A bar with rounded top corners and a square bottom.
QPainterPath heatPath(const QRectF& r, double radius) {
  QPainterPath path;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + radius);
  // Using each top corner as the quadratic control point bends the edge into a rounded corner of
  // the given radius.
  path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
  path.lineTo(r.right() - radius, r.top());
  path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
  path.lineTo(r.bottomRight());
  path.closeSubpath();
  return path;
}

QPainterPath rounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

QFont stripFont(const QString& family, QFont::Weight weight) {
  QFont font(family);
  // The size is set in pixels, so chip text keeps an 11-pixel size whatever the family's default
  // is.
  font.setPixelSize(11);
  font.setWeight(weight);
  return font;
}

// Text drawn in a box whose height is the font's line, centred in a 22-point chip.
void drawChipText(QPainter* painter, const QFont& font, const QColor& colour, double x,
                  double width, const QString& text) {
  const QFontMetricsF metrics(font);
  const double height = std::ceil(metrics.ascent() + metrics.descent());
  painter->setFont(font);
  painter->setPen(colour);
  // The text is elided with a trailing ellipsis to fit the given width.
  painter->drawText(QRectF(x, (TrackDrawing::chipHeight - height) / 2, width, height + 2),
                    Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(text, Qt::ElideRight, width));
}

void drawIcon(QPainter* painter, const model::AppRef& app, const QRectF& target) {
  const QImage icon = AppIcons::shared().icon(app.bundleID, app.name, TrackDrawing::iconPoints);
  painter->save();
  // The corner radius is 4/14 of the icon width, so a 14-point icon gets 4-point corners. save and
  // restore keep the clip from reaching later drawing.
  painter->setClipPath(rounded(target, target.width() * 4 / 14), Qt::IntersectClip);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, icon);
  painter->restore();
}

void drawStripes(QPainter* painter, const QRectF& r) {
  painter->setPen(QPen(Style::stripe(), TrackDrawing::stripeWidth));
  QPainterPath lines;
  // The lines slant one rect height to the left. The loop starts a height before the rect and ends
  // a height after it so the corners are covered too, and the caller's clip trims the overflow.
  for (double x = r.left() - r.height(); x <= r.right() + r.height();
       x += TrackDrawing::stripeStep) {
    lines.moveTo(x, r.top());
    lines.lineTo(x - r.height(), r.bottom());
  }
  painter->drawPath(lines);
}

}  // namespace

void TimelineStrip::paint(QPainter* painter) {
  namespace D = TrackDrawing;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::TextAntialiasing);
  if (!screen_) return;
  const auto& layout = screen_->layout();
  const auto& track = screen_->model().track();
  const double left = contentX();
  const double w = width();
  // The device pixel ratio goes to heatBar. Without a window, 2 is assumed.
  const double ratio = window() ? window()->effectiveDevicePixelRatio() : 2;

  if (track && !layout.frameCenters().empty()) {
    const auto& centers = layout.frameCenters();
    const auto& levels = track->heatLevels();
    const double ppf = layout.pointsPerFrame();
    // Only the frames in view, widened by one slot on each side.
    auto first = std::lower_bound(centers.begin(), centers.end(), left - ppf);
    for (auto it = first; it != centers.end() && *it - left <= w + ppf; ++it) {
      const auto i = static_cast<std::size_t>(it - centers.begin());
      // There may be fewer heat levels than centres, so drawing stops at the last level.
      if (i >= levels.size()) break;
      const int level = levels[i];
      painter->fillPath(heatPath(D::heatBar(*it - left, ppf, level, ratio), D::barRadius),
                        Style::trackHeat(level));
    }

    const QFont regular = stripFont(family_, QFont::Normal);
    // The striped pause marks in the gap in front of each new session.
    for (const auto& chip : layout.chips()) {
      if (!chip.run.startsSession || chip.gapWidth <= 0) continue;
      const QRectF mark = D::pauseMark(chip.minX - left, chip.gapWidth);
      // Marks wholly outside the visible width are skipped.
      if (mark.right() < 0 || mark.left() > w) continue;
      painter->save();
      painter->setClipPath(rounded(mark, D::chipRadius), Qt::IntersectClip);
      painter->fillRect(mark, Style::chipFill());
      drawStripes(painter, mark);
      painter->restore();
      // The label is inset 8 points on each side of the mark.
      drawChipText(painter, regular, Style::pauseLabel(), mark.left() + 8, mark.width() - 16,
                   QStringLiteral("Paused"));
    }

    // The application chips.
    const auto& segments = track->segments();
    const auto selectedSegment = screen_->model().selectedSegment();
    const QFont nameFont = stripFont(family_, QFont::Medium);
    const QFont selectedNameFont = stripFont(family_, QFont::DemiBold);
    for (const auto& chip : layout.chips()) {
      // Chips whose lead segment index is out of range are skipped rather than read.
      if (chip.run.lead < 0 || chip.run.lead >= static_cast<std::int64_t>(segments.size()))
        continue;
      if (chip.maxX < left || chip.minX > left + w) continue;
      const QRectF box(chip.minX - left, 0, chip.maxX - chip.minX, D::chipHeight);
      if (box.width() <= 0) continue;
      // A chip counts as selected when the selected segment's id lies in the run's inclusive id
      // range.
      const bool selected = selectedSegment && chip.run.segments.lower <= selectedSegment->id &&
                            selectedSegment->id <= chip.run.segments.upper;
      const double radius = selected ? D::selectedChipRadius : D::chipRadius;
      painter->fillPath(rounded(box, radius),
                        selected ? Style::chipSelectedFill() : Style::chipFill());
      // A selected chip shows the selected frame's segment, the others their lead segment.
      const model::TrackSegment& shown =
          selected ? *selectedSegment : segments[static_cast<std::size_t>(chip.run.lead)];
      const QString name = shown.app.name;
      const QString detail = shown.detail().value_or(QString());
      const QFont& font = selected ? selectedNameFont : nameFont;
      const double nameWidth = QFontMetricsF(font).horizontalAdvance(name);
      // chipContent decides, from the box and the name width, whether the icon, name and detail
      // fit and where each goes.
      const D::ChipContent content = D::chipContent(box, nameWidth);
      painter->save();
      painter->setClipPath(rounded(box, radius), Qt::IntersectClip);
      if (!content.icon.isEmpty()) drawIcon(painter, shown.app, content.icon);
      if (content.showText && nameWidth > 0)
        drawChipText(painter, font, selected ? look::Palette::toviButter() : Style::chipName(),
                     content.nameX, nameWidth, name);
      if (content.showDetail && content.detailWidth > 0 && !detail.isEmpty())
        drawChipText(painter, regular, selected ? Style::chipDetailSelected() : Style::chipDetail(),
                     content.detailX, content.detailWidth, detail);
      painter->restore();
    }

    // Hour labels under the bars, centred on the frame that opens the hour.
    painter->setFont(regular);
    painter->setPen(Style::hourLabel());
    const QFontMetricsF metrics(regular);
    for (const auto& label : layout.hourLabels()) {
      const double tw = metrics.horizontalAdvance(label.text);
      // This centres the label text on label.x.
      const double x = label.x - left - tw / 2;
      if (x > w || x + tw < 0) continue;
      // The baseline sits one ascent below hourLabelTop, so the text's top lines up with
      // hourLabelTop.
      painter->drawText(QPointF(x, D::hourLabelTop + metrics.ascent()), label.text);
    }
  }

  // The fixed playhead in the middle: a butter bar with a ringed knob on its top end.
  const double x = w / 2;
  painter->setPen(Qt::NoPen);
  painter->setBrush(look::Palette::toviButter());
  painter->drawRoundedRect(D::playheadBar(x), 1, 1);
  painter->drawEllipse(D::playheadKnob(x));
  // The knob is drawn twice: first filled, then stroked with the ring pen and no brush.
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(Style::playheadRing(), D::playheadRing));
  painter->drawEllipse(D::playheadKnob(x));
}

}  // namespace tovi::ui
