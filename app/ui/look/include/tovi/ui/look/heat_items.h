#pragma once
// The heat art on screen (QML module Tovi.Look): WelcomeArtImage draws the welcome art at its
// `time` (QML animates it from 0 to `duration` once, or sets it to `duration` under reduced
// motion; the resting frame is rendered once), ProgressMarkImage the step mark with its first
// `heated` parts lit. Both are decorative.
#include <QtQml/qqmlregistration.h>
#include <QtGui/QImage>
#include <QtQuick/QQuickPaintedItem>

namespace tovi::ui::look {

class WelcomeArtImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
  Q_PROPERTY(double duration READ duration CONSTANT)
  Q_PROPERTY(bool resting READ resting NOTIFY timeChanged)

 public:
  explicit WelcomeArtImage(QQuickItem* parent = nullptr);
  double time() const { return time_; }
  void setTime(double time);
  double duration() const;
  bool resting() const { return time_ >= duration(); }
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void timeChanged();

 private:
  double time_ = 0;
  QImage resting_;
};

class ProgressMarkImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int heated READ heated WRITE setHeated NOTIFY heatedChanged)

 public:
  explicit ProgressMarkImage(QQuickItem* parent = nullptr);
  int heated() const { return heated_; }
  void setHeated(int heated);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void heatedChanged();

 private:
  int heated_ = 0;
};

}  // namespace tovi::ui::look
