#pragma once
// What a hosted screen calls to lead on: given to its QML as the context property `surface`.
#include <QtCore/QObject>

#include <functional>

namespace tovi::shell {

class SurfaceRelay : public QObject {
  Q_OBJECT

 public:
  explicit SurfaceRelay(QObject* parent = nullptr) : QObject(parent) {}

  std::function<void()> onClose;
  std::function<void()> onOpenMoment;
  std::function<void()> onOpenTimeline;

  Q_INVOKABLE void close() {
    if (onClose) onClose();
  }
  Q_INVOKABLE void openMoment() {
    if (onOpenMoment) onOpenMoment();
  }
  Q_INVOKABLE void openTimeline() {
    if (onOpenTimeline) onOpenTimeline();
  }
};

}  // namespace tovi::shell
