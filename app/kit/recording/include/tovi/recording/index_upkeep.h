#pragma once
// Keeps the memory's full-text index compact while the user is away, so that erasing stays
// cheap: the store merges its index one bounded step at a time (each step holds the writer for
// tens of milliseconds), on a thread of this object's own. A run starts when the user goes away
// and takes step after step until there is nothing left to merge or the user is back; a frame
// arriving meanwhile waits for one step at most. A failing step is logged and ends the run; the
// next time away tries again.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovi::recording {

class IndexUpkeep {
 public:
  // One bounded step of merging; true while more remains. May throw.
  using Step = std::function<bool()>;

  explicit IndexUpkeep(Step step);
  // Ends a run between two steps and joins the thread.
  ~IndexUpkeep();
  IndexUpkeep(const IndexUpkeep&) = delete;
  IndexUpkeep& operator=(const IndexUpkeep&) = delete;

  // The user went away (idle, screen locked) or came back. Going away starts a run (the thread
  // with it, the first time); coming back ends it before its next step.
  void setAway(bool away);

 private:
  void run(std::stop_token stop);

  Step step_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool away_ = false;
  bool due_ = false;  // a run is asked for and has not found the index compact yet
  std::jthread thread_;
};

}  // namespace tovi::recording
