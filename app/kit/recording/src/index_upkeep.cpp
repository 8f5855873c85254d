#include "tovi/recording/index_upkeep.h"

#include <exception>
#include <string>

#include "tovi/log/log.h"

namespace tovi::recording {

namespace {

const log::Category upkeepLog{"IndexUpkeep"};

}  // namespace

IndexUpkeep::IndexUpkeep(Step step) : step_(std::move(step)) {}

IndexUpkeep::~IndexUpkeep() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void IndexUpkeep::setAway(bool away) {
  std::lock_guard lock(mutex_);
  if (away == away_) return;
  away_ = away;
  if (!away || !step_) return;
  due_ = true;
  if (!thread_.joinable()) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  } else {
    wake_.notify_all();
  }
}

void IndexUpkeep::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The wait answers its condition even once a stop is asked for: the stop is checked apart.
  while (wake_.wait(lock, stop, [&] { return away_ && due_; }) && !stop.stop_requested()) {
    lock.unlock();
    bool more = false;
    try {
      more = step_();
    } catch (const std::exception& e) {
      upkeepLog.error(std::string("Merging the search index failed: ") + e.what());
    }
    lock.lock();
    if (!more) due_ = false;
  }
}

}  // namespace tovi::recording
