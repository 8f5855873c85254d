/*
 * Implements the fake memory service. Each request operation passes its arguments to its own
 * FakeCalls list and returns that call's awaitable, so the caller stays suspended until a test
 * resolves or fails it. Recorder status instead goes through a shared hub that keeps the latest
 * status and one single-slot mailbox per open stream. Publishing wakes a waiting reader or else
 * overwrites that stream's mailbox, and a new stream starts with the latest status. Each stream
 * holds the hub by shared pointer.
 */
#include "tovi/model/testing/fake_memory_service.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace tovi::model::testing {

// The latest status and one single-slot mailbox per open stream.
class FakeMemoryService::StatusHub : public std::enable_shared_from_this<StatusHub> {
 public:
  // newest holds the one undelivered status, and a newer one overwrites it; waiting holds a
  // suspended reader. Publishing and reading never leave both set at once.
  struct Mailbox {
    std::optional<RecorderStatus> newest;
    std::unique_ptr<detail::Completion<std::optional<RecorderStatus>>> waiting;
  };

  class Stream final : public AsyncStream<RecorderStatus> {
   public:
    Stream(std::shared_ptr<StatusHub> hub, std::shared_ptr<Mailbox> box)
        : hub_(std::move(hub)), box_(std::move(box)) {}
    // A consumer still waiting when its stream goes hears the end of the stream.
    ~Stream() override {
      // The mailbox is unregistered first, so no later publish can fill it or take its reader. A
      // reader still parked is then completed with nullopt outside the lock, and it resumes later
      // on its own executor.
      hub_->remove(box_);
      std::unique_ptr<detail::Completion<std::optional<RecorderStatus>>> waiting;
      {
        std::lock_guard lock(hub_->mutex_);
        waiting = std::move(box_->waiting);
      }
      if (waiting) waiting->complete(nullptr, std::nullopt);
    }

    asio::awaitable<std::optional<RecorderStatus>> next() override {
      std::optional<RecorderStatus> ready;
      {
        std::lock_guard lock(hub_->mutex_);
        // Taking the status out of the mailbox clears it, so the same status is never delivered
        // twice.
        ready = std::exchange(box_->newest, std::nullopt);
      }
      if (ready) co_return ready;
      auto park = [hub = hub_, box = box_](
                      std::unique_ptr<detail::Completion<std::optional<RecorderStatus>>> c) {
        std::unique_lock lock(hub->mutex_);
        if (box->newest) {  // a status arrived between the check and the suspension
          auto value = std::exchange(box->newest, std::nullopt);
          lock.unlock();
          c->complete(nullptr, std::move(value));
          return;
        }
        // Parking happens under the hub's lock, so a publish either sees this reader waiting or
        // has already filled the mailbox checked just above.
        box->waiting = std::move(c);
      };
      auto value = co_await detail::suspend<std::optional<RecorderStatus>>(std::move(park));
      co_return value;
    }

   private:
    std::shared_ptr<StatusHub> hub_;
    std::shared_ptr<Mailbox> box_;
  };

  // The mailbox is seeded with the latest status and registered under the same lock, so the first
  // next() returns at once and no publish slips in between.
  std::unique_ptr<AsyncStream<RecorderStatus>> subscribe() {
    auto box = std::make_shared<Mailbox>();
    {
      std::lock_guard lock(mutex_);
      box->newest = latest_;
      boxes_.push_back(box);
    }
    return std::make_unique<Stream>(shared_from_this(), std::move(box));
  }

  // Completions are collected under the lock but run after it is released; they post to each
  // reader's executor, so readers resume only when that context is polled.
  void publish(RecorderStatus status) {
    std::vector<std::unique_ptr<detail::Completion<std::optional<RecorderStatus>>>> wake;
    {
      std::lock_guard lock(mutex_);
      latest_ = status;
      for (auto& box : boxes_) {
        if (box->waiting) {
          wake.push_back(std::move(box->waiting));
        } else {
          // A stream that is not waiting keeps only this newest status, and older undelivered ones
          // are lost.
          box->newest = status;
        }
      }
    }
    for (auto& c : wake) c->complete(nullptr, status);
  }

  void remove(const std::shared_ptr<Mailbox>& box) {
    std::lock_guard lock(mutex_);
    // Mailboxes are matched by pointer identity, so only this stream's box is removed.
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return boxes_.size();
  }

 private:
  mutable std::mutex mutex_;
  // Streams opened before any setStatus start with the stopped status.
  RecorderStatus latest_ = RecorderStatus::stopped();
  std::vector<std::shared_ptr<Mailbox>> boxes_;
};

FakeMemoryService::FakeMemoryService(QUrl dataDirectory)
    : dataDirectory_(std::move(dataDirectory)), statusHub_(std::make_shared<StatusHub>()) {}

FakeMemoryService::~FakeMemoryService() = default;

void FakeMemoryService::setStatus(RecorderStatus status) { statusHub_->publish(std::move(status)); }

std::size_t FakeMemoryService::openStatusStreams() const { return statusHub_->size(); }

// Each operation returns the FakeCalls coroutine unstarted. Because asio awaitables are lazy, the
// call is recorded only when the caller first awaits it.
asio::awaitable<TimelineSlice> FakeMemoryService::timeline(DateRange range, std::int64_t buckets) {
  return timelineCalls(std::move(range), buckets);
}

asio::awaitable<TimelineTrack> FakeMemoryService::timelineTrack(DateRange range) {
  return timelineTrackCalls(std::move(range));
}

asio::awaitable<std::vector<DayHeat>> FakeMemoryService::hourlyHeat(DateRange range) {
  return hourlyHeatCalls(std::move(range));
}

asio::awaitable<MomentDetail> FakeMemoryService::moment(std::int64_t id) { return momentCalls(id); }

asio::awaitable<std::optional<Moment>> FakeMemoryService::nearestMoment(QDateTime date) {
  return nearestMomentCalls(std::move(date));
}

asio::awaitable<std::vector<SearchHit>> FakeMemoryService::search(SearchQuery query,
                                                                  std::int64_t limit) {
  return searchCalls(std::move(query), limit);
}

asio::awaitable<void> FakeMemoryService::erase(DateRange range) {
  return eraseCalls(std::move(range));
}

asio::awaitable<ActivityReport> FakeMemoryService::activity(DateRange range) {
  return activityCalls(std::move(range));
}

asio::awaitable<TodaySummary> FakeMemoryService::todaySummary() { return todaySummaryCalls(); }

asio::awaitable<StorageReport> FakeMemoryService::storage() { return storageCalls(); }

asio::awaitable<MemoryImage> FakeMemoryService::image(std::int64_t id, std::int64_t maxPixelSize) {
  return imageCalls(id, maxPixelSize);
}

asio::awaitable<ToviSettings> FakeMemoryService::settings() { return settingsCalls(); }

asio::awaitable<void> FakeMemoryService::update(ToviSettings settings) {
  return updateCalls(std::move(settings));
}

asio::awaitable<void> FakeMemoryService::addReminder(std::optional<std::int64_t> momentId,
                                                     QDateTime due, QString note) {
  return addReminderCalls(momentId, std::move(due), std::move(note));
}

// Every call opens a new, independent stream that counts toward openStatusStreams until it is
// destroyed.
std::unique_ptr<AsyncStream<RecorderStatus>> FakeMemoryService::status() const {
  return statusHub_->subscribe();
}

QUrl FakeMemoryService::dataDirectory() const { return dataDirectory_; }

asio::awaitable<void> FakeMemoryService::setRecording(bool on) { return setRecordingCalls(on); }

}  // namespace tovi::model::testing
