/*
 * Draws a screen's picture inside the item and lets the mouse and keyboard select and copy the
 * text recognised in it. A painted thumbnail item also draws one moment's neighbour image cropped
 * to fill its frame. MomentPicture fits the picture to its own size with fitted(). It uses that
 * same rectangle for drawing, match marks, selection highlights and every hit test, so a point
 * under the mouse maps to the text drawn there. A selection is a TextRange held here and rebuilt
 * from an anchor set on press or double click, then extended by moves at the chosen unit:
 * character, word or line. New detail lines on the screen drop both anchor and selection.
 */
#include "tovi/ui/moment_view/moment_items.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStyleHints>

#include <algorithm>

#include "tovi/ui/look/palette.h"

namespace tovi::ui {

namespace Palette = look::Palette;

MomentPicture::MomentPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
  setFlag(QQuickItem::ItemIsFocusScope, false);
  setAntialiasing(true);
}

void MomentPicture::setScreen(MomentScreen* screen) {
  if (screen_ == screen) return;
  // Drops every connection from the old screen to this item, so the old screen's signals no longer
  // repaint it or clear its selection.
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen_) {
    connect(screen_, &MomentScreen::pictureChanged, this, [this] { update(); });
    // New lines: a selection of the old ones means nothing any more.
    connect(screen_, &MomentScreen::detailChanged, this, [this] {
      // With no anchor, mouseMoveEvent returns at once, so a drag under way when the lines change
      // stops extending.
      anchor_.reset();
      setSelection(std::nullopt);
      update();
    });
  }
  Q_EMIT screenChanged();
  update();
}

// Empty when there is no screen. paint() then draws nothing, and positionAt gets an empty
// rectangle.
QRectF MomentPicture::fitted() const {
  if (!screen_) return {};
  return fittedPictureRect(QSizeF(width(), height()), screen_->picture().size());
}

void MomentPicture::paint(QPainter* painter) {
  if (!screen_ || screen_->picture().isNull()) return;
  const QRectF target = fitted();
  if (target.isEmpty()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::Antialiasing);
  // The picture stays inside the frame's rounded corners.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
  painter->setClipPath(clip);
  painter->drawImage(target, screen_->picture());
  painter->setPen(Qt::NoPen);
  painter->setBrush(Palette::toviMatchMark());
  // Marks are computed against the same fitted rectangle, so they land on the drawn picture and
  // not on the item's whole area.
  for (const MomentScreen::Mark& mark : screen_->marks(target))
    painter->drawRoundedRect(mark.rect, mark.radius, mark.radius);
  if (selection_) {
    painter->setBrush(Palette::toviSelection());
    for (const QRectF& r : screen_->pictureText().highlight(*selection_, target))
      painter->drawRect(r);
  }
}

QString MomentPicture::selectedText() const {
  if (!screen_ || !selection_) return {};
  return screen_->pictureText().text(*selection_);
}

void MomentPicture::copySelection() {
  if (screen_) screen_->copySelection(selectedText());
}

void MomentPicture::clearSelection() { setSelection(std::nullopt); }

void MomentPicture::setSelection(std::optional<TextRange> range) {
  // An empty range is stored as no selection, so selection_ is either absent or non-empty, and
  // selectedText() and Ctrl+C see nothing to copy.
  if (range && range->isEmpty()) range.reset();
  if (selection_ == range) return;
  selection_ = range;
  update();
  Q_EMIT selectionChanged();
}

void MomentPicture::mousePressEvent(QMouseEvent* event) {
  forceActiveFocus(Qt::MouseFocusReason);
  event->accept();
  if (!screen_) return;
  const PictureText& text = screen_->pictureText();
  // A press beside the text starts a selection at the nearest line, as in a document.
  const auto at = text.positionAt(event->position(), fitted(), true);
  // A press counts as the third click only within the system double-click interval after the
  // double click and within the drag distance of it, measured as x plus y. If the drag distance
  // were 10, a double click at (100, 50) and a press at (104, 55) give 9 and select the line.
  const bool third =
      sinceDoubleClick_.isValid() &&
      sinceDoubleClick_.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
      (event->position() - doubleClickAt_).manhattanLength() <=
          QGuiApplication::styleHints()->startDragDistance();
  // Invalidated on every press, so a fourth quick press starts a character selection instead of
  // another line selection.
  sinceDoubleClick_.invalidate();
  // A press that finds no position leaves no anchor, so later moves select nothing until the next
  // press.
  if (!at) {
    anchor_.reset();
    setSelection(std::nullopt);
    return;
  }
  if (third) {
    unit_ = Unit::Line;
    // anchorUnit_ keeps the whole line, so dragging extends from the full line rather than from
    // the pressed character.
    anchorUnit_ = text.lineRange(at->line);
    anchor_ = at;
    setSelection(anchorUnit_);
    return;
  }
  unit_ = Unit::Character;
  anchor_ = at;
  // A plain press selects nothing yet; only a following move gives a range.
  setSelection(std::nullopt);
}

void MomentPicture::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (!screen_) return;
  const PictureText& text = screen_->pictureText();
  const auto at = text.positionAt(event->position(), fitted(), false);
  // Started even when the double click misses the text, so a quick third press on text still
  // selects its line.
  sinceDoubleClick_.start();
  doubleClickAt_ = event->position();
  if (!at) return;
  unit_ = Unit::Word;
  anchor_ = at;
  anchorUnit_ = text.wordAt(*at);
  setSelection(anchorUnit_);
}

void MomentPicture::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!screen_ || !anchor_) return;
  const PictureText& text = screen_->pictureText();
  const auto at = text.positionAt(event->position(), fitted(), true);
  if (!at) return;
  switch (unit_) {
    case Unit::Character: setSelection(PictureText::range(*anchor_, *at)); break;
    case Unit::Word:
    case Unit::Line: {
      // The selection is the union of the anchor's unit and the unit under the mouse. It spans the
      // earlier start and the later end, so dragging back past the anchor keeps the anchor word or
      // line whole. For example, an anchor word {5,6}–{5,12} and a focus word {3,0}–{3,4} give
      // {3,0}–{5,12}.
      const TextRange focus = unit_ == Unit::Word ? text.wordAt(*at) : text.lineRange(at->line);
      setSelection(TextRange{std::min(anchorUnit_.start, focus.start),
                             std::max(anchorUnit_.end, focus.end)});
      break;
    }
  }
}

void MomentPicture::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void MomentPicture::hoverMoveEvent(QHoverEvent* event) {
  // Unlike a press, no nearest line is used here, so the I-beam shows only over a line's own box.
  const bool overText = screen_ && screen_->pictureText().lineAt(event->position(), fitted());
  setCursor(QCursor(overText ? Qt::IBeamCursor : Qt::ArrowCursor));
}

void MomentPicture::keyPressEvent(QKeyEvent* event) {
  // Copy with no selection falls through to ignore(), so the key stays free for other handlers.
  if (event->matches(QKeySequence::Copy) && selection_) {
    copySelection();
    event->accept();
    return;
  }
  // The guard keeps lines.back() from running on an empty list. Twelve lines whose last has 5
  // characters give a selection from {0,0} to {11,5}.
  if (event->matches(QKeySequence::SelectAll) && screen_ &&
      !screen_->pictureText().lines().empty()) {
    const auto& lines = screen_->pictureText().lines();
    setSelection(TextRange{{0, 0}, {lines.size() - 1, static_cast<int>(lines.back().text.size())}});
    event->accept();
    return;
  }
  // Ignored keys go on to the parent items, which is how Escape reaches the screen's handlers.
  event->ignore();
}

MomentThumbnail::MomentThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void MomentThumbnail::setScreen(MomentScreen* screen) {
  if (screen_ == screen) return;
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen_) connect(screen_, &MomentScreen::thumbnailsChanged, this, [this] { update(); });
  Q_EMIT screenChanged();
  update();
}

void MomentThumbnail::setMomentId(qint64 id) {
  if (id_ == id) return;
  id_ = id;
  Q_EMIT momentIdChanged();
  update();
}

void MomentThumbnail::paint(QPainter* painter) {
  const QRectF target(0, 0, width(), height());
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(target, radius_, radius_);
  painter->setClipPath(clip);
  // The image is looked up by id on every paint. An id with no neighbour image gives a null image
  // and the surface fill.
  const QImage image = screen_ ? screen_->thumbnail(id_) : QImage();
  if (image.isNull() || target.isEmpty()) {
    painter->fillRect(target, Palette::toviSurface());
    return;
  }
  // Scaled to fill, aspect kept, the overflow cut.
  const double scale = std::max(target.width() / image.width(), target.height() / image.height());
  const QSizeF shown(target.width() / scale, target.height() / scale);
  const QRectF source(
      QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
  painter->drawImage(target, image, source);
}

}  // namespace tovi::ui
