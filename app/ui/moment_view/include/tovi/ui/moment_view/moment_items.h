#pragma once
// The painted parts of the moment screen: the picture, fitted whole and centred, with the match
// marks and the selection of its text (press and drag, double-click a word, triple-click a line,
// Ctrl+C copies); and one thumbnail of the filmstrip.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtQuick/QQuickPaintedItem>

#include <optional>

#include "tovi/ui/moment/picture_geometry.h"
#include "tovi/ui/moment_view/moment_screen.h"

namespace tovi::ui {

class MomentPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::MomentScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)
  Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius)

 public:
  explicit MomentPicture(QQuickItem* parent = nullptr);
  MomentScreen* screen() const { return screen_; }
  void setScreen(MomentScreen* screen);
  void paint(QPainter* painter) override;
  double radius() const { return radius_; }
  void setRadius(double r) { radius_ = r; }

  // Where the picture lies in the item.
  QRectF fitted() const;
  QString selectedText() const;
  std::optional<TextRange> selection() const { return selection_; }
  Q_INVOKABLE void copySelection();
  Q_INVOKABLE void clearSelection();

 Q_SIGNALS:
  void screenChanged();
  void selectionChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;

 private:
  void setSelection(std::optional<TextRange> range);

  QPointer<MomentScreen> screen_;
  double radius_ = 0;
  std::optional<TextPosition> anchor_;
  std::optional<TextRange> selection_;
  // What a drag extends: characters, or the words or lines of a double or triple click.
  enum class Unit { Character, Word, Line } unit_ = Unit::Character;
  TextRange anchorUnit_;
  QElapsedTimer sinceDoubleClick_;
  QPointF doubleClickAt_;
};

class MomentThumbnail : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tovi::ui::MomentScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)
  // A number in QML: moment ids fit the 53 bits of a double.
  Q_PROPERTY(double momentId READ momentId WRITE setMomentId NOTIFY momentIdChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius)

 public:
  explicit MomentThumbnail(QQuickItem* parent = nullptr);
  MomentScreen* screen() const { return screen_; }
  void setScreen(MomentScreen* screen);
  qint64 momentId() const { return id_; }
  void setMomentId(qint64 id);
  double radius() const { return radius_; }
  void setRadius(double r) { radius_ = r; }
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void screenChanged();
  void momentIdChanged();

 private:
  QPointer<MomentScreen> screen_;
  qint64 id_ = 0;
  double radius_ = 8;
};

}  // namespace tovi::ui
