#pragma once
// The threads that run text recognition, apart from the actors' pool and at low priority.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "tovi/ocr/engine.h"

namespace tovi::ocr {

// Runs jobs on worker threads of their own, each job handed the engine of its thread for the
// model it asks for (loaded on the thread's first use of that model and kept while the thread
// lives). A worker is added whenever a job arrives and every worker is busy, so a read that hangs
// never holds up the next one; at most `idleWorkers` stay when there is nothing to do, and those
// go too, with their engines' memory, after `idleRelease` without a job. Workers run at nice
// `niceness` (with one OpenMP thread each). The destructor drops queued jobs, requests
// `stopToken()` so that reads under it end early, and waits for the running jobs to return.
class Workers {
 public:
  using Job = std::function<void(Engine& engine)>;
  // Called instead of the job when its engine cannot be loaded.
  using LoadFailure = std::function<void(const OcrError& error)>;

  explicit Workers(int niceness = 10, std::size_t idleWorkers = 1,
                   std::chrono::milliseconds idleRelease = std::chrono::minutes(2));
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void submit(ModelSet model, Job job, LoadFailure failed);

  // Stopped when the workers go away; reads pass it in their ReadLimits.
  std::stop_token stopToken() const noexcept { return stop_.get_token(); }

  // The workers of the process's text recognition.
  static Workers& process();

  // Workers alive now (busy or idle).
  std::size_t workerCount();

 private:
  struct Task {
    ModelSet model;
    Job job;
    LoadFailure failed;
  };
  void work();

  int niceness_;
  std::size_t idleWorkers_;
  std::chrono::milliseconds idleRelease_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::condition_variable gone_;
  std::stop_source stop_;
};

}  // namespace tovi::ocr
