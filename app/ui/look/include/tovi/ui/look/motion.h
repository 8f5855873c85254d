#pragma once
// Whether the screens move: one process-wide flag, set from the desktop's own animation setting.
// When it is on, staged entrances only fade in a short ease-out and nothing slides, scales or
// blurs. QML reads it as Motion.reduced and is told when it changes.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>

class QQmlEngine;
class QJSEngine;

namespace tovi::ui::look {

class Motion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged)

 public:
  // The one instance, shared by every engine of the process.
  static Motion& shared();
  static Motion* create(QQmlEngine*, QJSEngine*);

  bool reduced() const { return reduced_; }
  void setReduced(bool reduced);

 Q_SIGNALS:
  void reducedChanged();

 private:
  explicit Motion(QObject* parent = nullptr) : QObject(parent) {}
  bool reduced_ = false;
};

}  // namespace tovi::ui::look
