#include "tovi/runtime/qt_executor.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <cstdint>

namespace tovi::runtime {
namespace {

// Qt hands an event from thread to thread with locks and reference counts that ThreadSanitizer
// cannot see into. A release here before posting, paired with an acquire wherever the work or
// its event is touched on the other side, shows it the hand-over.
std::atomic<std::uint64_t> handOver{0};

QEvent::Type workEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class WorkEvent final : public QEvent {
 public:
  explicit WorkEvent(std::unique_ptr<QtContext::Work> work)
      : QEvent(workEventType()), work_(std::move(work)) {}
  // Also reached unrun, on whichever thread drops the queued event.
  ~WorkEvent() override { handOver.load(std::memory_order_acquire); }
  void run() { work_->run(); }

 private:
  std::unique_ptr<QtContext::Work> work_;
};

class Receiver final : public QObject {
 public:
  bool event(QEvent* event) override {
    handOver.load(std::memory_order_acquire);  // before touching the event at all
    if (event->type() != workEventType()) return QObject::event(event);
    static_cast<WorkEvent*>(event)->run();
    return true;
  }
};

}  // namespace

QtContext::QtContext()
    : thread_(QThread::currentThread()), receiver_(std::make_unique<Receiver>()) {}

QtContext::~QtContext() {
  // Drops the queued work first (a QObject takes its posted events with it), then the services.
  receiver_.reset();
  shutdown();
  destroy();
}

void QtContext::postWork(std::unique_ptr<Work> work) {
  auto* event = new WorkEvent(std::move(work));
  handOver.fetch_add(1, std::memory_order_release);  // after everything the other side will touch
  QCoreApplication::postEvent(receiver_.get(), event);
}

}  // namespace tovi::runtime

#if defined(__SANITIZE_THREAD__)
// Qt is not built for ThreadSanitizer: the locks inside its event queue are invisible to it, so
// the queue's own memory traffic would read as races. Our side of the hand-over stays checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libQt6Core.so.6\n"; }
#endif
