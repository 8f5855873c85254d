#pragma once
// The staged arrival of a screen's parts: one progress value from 0 to 1 drives every part, and
// each part maps it to its own opacity, offset, scale and blur by its place in the order. The
// progress runs on a critically damped spring, or under reduced motion on a short ease-out in
// which the parts only fade. QML plays the progress (ArrivalStage.qml) and reads the looks here.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QPointF>

namespace tovi::ui {

class Arrival : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // The side a part arrives from; leading is always left and trailing always right.
  enum Edge { Above, Below, Leading, Trailing, Center, InPlace };
  Q_ENUM(Edge)

  static constexpr double springResponse = 0.42;  // seconds, no overshoot
  static constexpr double reducedSeconds = 0.16;  // the ease-out under reduced motion
  static constexpr double travel = 12;            // points a part slides
  static constexpr double maxBlur = 8;            // blur radius at the start
  static constexpr double minScale = 0.98;        // a centred part's scale at the start
  static constexpr int lastOrder = 5;             // later parts arrive together with this one

  explicit Arrival(QObject* parent = nullptr) : QObject(parent) {}

  // How far part `order` has arrived at stage progress `progress`, 0 to 1.
  Q_INVOKABLE static double share(double progress, int order);
  // What is still to go of a part's movement: none under reduced motion.
  Q_INVOKABLE static double remaining(double progress, int order, bool reduced);
  Q_INVOKABLE static QPointF offset(double progress, int order, Edge edge, bool reduced);
  Q_INVOKABLE static double scale(double progress, int order, Edge edge, bool reduced);
  Q_INVOKABLE static double blur(double progress, int order, bool blurs, bool reduced);

  // The stage's progress `seconds` after it started playing, and how long it plays.
  Q_INVOKABLE static double progressAt(double seconds, bool reduced);
  Q_INVOKABLE static double duration(bool reduced);
};

}  // namespace tovi::ui
