/*
 * Runs submitted jobs on detached threads that share one mutex-guarded queue and its counters.
 * submit queues a task and starts a new thread unless enough idle threads are waiting to take it.
 * Each thread pops tasks, gets its thread-local engine for the task's model outside the lock, and
 * runs either the job or its failure callback. A thread leaves when the queue is empty and enough
 * others are idle, or when it has waited idle past idleRelease. Each leaving thread lowers
 * running_ and signals gone_, which the destructor waits on.
 */
#include "tovi/ocr/workers.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

namespace tovi::ocr {

namespace {

// The engines of the calling thread, one per model, kept for the thread's life.
Engine& engineFor(const ModelSet& model) {
  thread_local std::map<std::string, std::unique_ptr<Engine>> engines;
  // The key leaves out scale, so models that differ only in scale share one engine.
  const std::string key = model.dataPath + '\n' + model.languages;
  auto& slot = engines[key];
  // If the constructor throws, the slot stays null, so the next call tries to load again.
  if (!slot) slot = std::make_unique<Engine>(model);
  return *slot;
}

}  // namespace

Workers::Workers(int niceness, std::size_t idleWorkers, std::chrono::milliseconds idleRelease)
    : niceness_(niceness), idleWorkers_(idleWorkers), idleRelease_(idleRelease) {}

Workers::~Workers() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  tasks_.clear();
  stop_.request_stop();
  wake_.notify_all();
  // This wait is required because the detached threads keep using this object's members until they
  // leave.
  gone_.wait(lock, [this] { return running_ == 0; });
}

std::size_t Workers::workerCount() {
  std::lock_guard lock(mutex_);
  return running_;
}

Workers& Workers::process() {
  static Workers workers;
  return workers;
}

void Workers::submit(ModelSet model, Job job, LoadFailure failed) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  tasks_.push_back(Task{std::move(model), std::move(job), std::move(failed)});
  // One task with one idle thread gets a wake-up. Two queued tasks with one idle thread start a
  // new thread.
  if (idle_ >= tasks_.size()) {
    wake_.notify_one();
    return;
  }
  // running_ is counted before the thread starts, so a destructor that runs meanwhile still waits
  // for it.
  ++running_;
  std::thread([this] { work(); }).detach();
}

void Workers::work() {
  pthread_setname_np(pthread_self(), "tovi-text");
  // Niceness is per thread on Linux: this applies to the calling thread only.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceness_);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (tasks_.empty()) {
      if (stopping_ || idle_ >= idleWorkers_) break;
      ++idle_;
      const bool woken =
          wake_.wait_for(lock, idleRelease_, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      if (!woken) break;  // idle long enough: the thread goes, and its engines with it
      continue;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    Engine* engine = nullptr;
    try {
      engine = &engineFor(task.model);
    } catch (const OcrError& e) {
      task.failed(e);
    }
    if (engine) task.job(*engine);
    // Destroys the job and its captures before the lock is taken again.
    task = {};
    lock.lock();
  }
  --running_;
  gone_.notify_all();
}

}  // namespace tovi::ocr
