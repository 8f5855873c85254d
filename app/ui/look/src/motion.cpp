/*
 * Holds the process-wide reduced-motion flag and hands the same instance to QML as a singleton.
 */
#include "tovi/ui/look/motion.h"

#include <QtQml/QJSEngine>

namespace tovi::ui::look {

Motion& Motion::shared() {
  static Motion* motion = new Motion();
  return *motion;
}

Motion* Motion::create(QQmlEngine*, QJSEngine*) {
  Motion* motion = &shared();
  // CppOwnership keeps a QML engine from deleting the shared object, which is never freed.
  QJSEngine::setObjectOwnership(motion, QJSEngine::CppOwnership);
  return motion;
}

void Motion::setReduced(bool reduced) {
  if (reduced == reduced_) return;
  reduced_ = reduced;
  Q_EMIT reducedChanged();
}

}  // namespace tovi::ui::look
