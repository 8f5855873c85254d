#include "tovi/atspi/thread.h"

#include <atspi/atspi.h>

#include <deque>
#include <future>
#include <mutex>

namespace tovi::atspi {

struct AtspiThread::Loop {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool drainScheduled = false;

  ~Loop() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Runs what is queued, oldest first; work queued meanwhile schedules the next drain.
  static gboolean drain(gpointer data) {
    auto* self = static_cast<Loop*>(data);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(self->mutex);
      batch.swap(self->queue);
      self->drainScheduled = false;
    }
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
  }

  void schedule() {
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, &Loop::drain, this, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
  }
};

AtspiThread& AtspiThread::shared() {
  static AtspiThread thread;
  return thread;
}

AtspiThread::AtspiThread() : loop_(std::make_unique<Loop>()) {
  std::promise<bool> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, &started] {
    g_main_context_push_thread_default(loop_->context);
    const int init = atspi_init();
    atspi_set_main_context(loop_->context);
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    bool reachable = false;
    if (init == 0 || init == 1) {
      // The registry answers only when the bus is there.
      if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
        GError* error = nullptr;
        atspi_accessible_get_child_count(desktop, &error);
        reachable = error == nullptr;
        if (error) g_error_free(error);
        g_object_unref(desktop);
      }
    }
    started.set_value(reachable);
    g_main_loop_run(loop_->loop);
    g_main_context_pop_thread_default(loop_->context);
  });
  connected_ = ready.get();
}

AtspiThread::~AtspiThread() {
  post([loop = loop_->loop] { g_main_loop_quit(loop); });
  if (thread_.joinable()) thread_.join();
}

void AtspiThread::post(std::function<void()> work) {
  bool schedule = false;
  {
    std::lock_guard lock(loop_->mutex);
    loop_->queue.push_back(std::move(work));
    schedule = !std::exchange(loop_->drainScheduled, true);
  }
  if (schedule) loop_->schedule();
}

}  // namespace tovi::atspi
