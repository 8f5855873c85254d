#include "tovi/runtime/qt_executor.h"

namespace tovi::runtime {

QtContext::QtContext() : thread_(QThread::currentThread()), receiver_(std::make_unique<QObject>()) {}

QtContext::~QtContext() {
  // Drops the queued work first (a QObject takes its posted events with it), then the services.
  receiver_.reset();
  shutdown();
  destroy();
}

}  // namespace tovi::runtime
