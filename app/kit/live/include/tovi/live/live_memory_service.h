#pragma once
// The application's memory service over the engine: reads, pictures, settings, recording
// control, erase, retention passes and the reminder operations of the reminder loop.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "tovi/live/frame_locations.h"
#include "tovi/live/live_engine.h"
#include "tovi/live/picture_cache.h"
#include "tovi/live/recorder.h"
#include "tovi/live/segment_media.h"
#include "tovi/model/memory_service.h"
#include "tovi/runtime/actor.h"
#include "tovi/runtime/async_lock.h"
#include "tovi/runtime/broadcast.h"
#include "tovi/runtime/one_shot.h"
#include "tovi/system/login_item.h"

namespace tovi::live {

// A due reminder as the reminder loop sees it.
struct LiveReminder {
  std::int64_t id = 0;
  std::optional<std::int64_t> momentID;
  QDateTime dueAt;
  QString note;
  friend bool operator==(const LiveReminder&, const LiveReminder&) = default;
};

class LiveMemoryService final : public model::MemoryService, public runtime::Actor {
 public:
  // What the service is built on besides the engine. Every member has a working default but the
  // recorder factory, the frame source and the reducer, which the application plugs in.
  struct Parts {
    RecorderFactory recorderFactory;
    std::shared_ptr<FrameSource> frames;
    std::shared_ptr<SegmentReducer> reducer;
    std::shared_ptr<system::LoginItem> loginItem;
    // Whether the screen can be recorded now (the X display is reachable).
    std::function<bool()> screenCaptureAllowed;
    std::function<QDateTime()> now;       // the wall clock
    std::function<QString()> timeZoneId;  // an IANA zone name
  };

  LiveMemoryService(std::shared_ptr<LiveEngine> engine, QString dataDirectory, Parts parts);
  ~LiveMemoryService() override;

  // MemoryService.
  asio::awaitable<model::TimelineSlice> timeline(model::DateRange range,
                                                 std::int64_t buckets) override;
  asio::awaitable<model::TimelineTrack> timelineTrack(model::DateRange range) override;
  asio::awaitable<std::vector<model::DayHeat>> hourlyHeat(model::DateRange range) override;
  asio::awaitable<model::MomentDetail> moment(std::int64_t id) override;
  asio::awaitable<std::optional<model::Moment>> nearestMoment(QDateTime date) override;
  asio::awaitable<std::vector<model::SearchHit>> search(model::SearchQuery query,
                                                        std::int64_t limit) override;
  asio::awaitable<void> erase(model::DateRange range) override;
  asio::awaitable<model::ActivityReport> activity(model::DateRange range) override;
  asio::awaitable<model::TodaySummary> todaySummary() override;
  asio::awaitable<model::StorageReport> storage() override;
  asio::awaitable<model::MemoryImage> image(std::int64_t id, std::int64_t maxPixelSize) override;
  asio::awaitable<model::ToviSettings> settings() override;
  asio::awaitable<void> update(model::ToviSettings settings) override;
  asio::awaitable<void> addReminder(std::optional<std::int64_t> momentId, QDateTime due,
                                    QString note) override;
  std::unique_ptr<model::AsyncStream<model::RecorderStatus>> status() const override;
  QUrl dataDirectory() const override;
  asio::awaitable<void> setRecording(bool on) override;

  // The application's own controls.
  asio::awaitable<void> startIfEnabled();
  asio::awaitable<void> pause(std::optional<QDateTime> until);
  asio::awaitable<void> shutdown();
  // The newest picture: the recorder's newest preview, else the nearest stored frame at 1280.
  asio::awaitable<std::optional<model::MemoryImage>> latestImage();

  // Carries out the engine's retention plan one action at a time, each under the mutation lock
  // (so a pause, stop or erase waits at most one action). Throws OperationCancelled once `stop`
  // is requested, before an action or from inside a reduction.
  asio::awaitable<void> runRetention(std::stop_token stop = {});
  asio::awaitable<std::vector<LiveReminder>> dueReminders();
  asio::awaitable<void> completeReminder(std::int64_t id);
  // Empties the picture cache and closes the frame reader's files (the overlay closed).
  asio::awaitable<void> releaseImageMemory();

  // For tests and the shell: the latest status published.
  model::RecorderStatus currentStatus() const { return broadcast_->value(); }
  std::size_t cachedPictureCount() const { return images_.count(); }
  std::size_t knownLocationCount() const { return locations_->count(); }
  std::size_t mutationWaiters() const { return mutation_.waiterCount(); }

 private:
  struct Forwarder {
    std::stop_source stop;
    std::shared_ptr<runtime::OneShot<bool>> done;
  };
  using Broadcast = runtime::StatusBroadcast<model::RecorderStatus>;

  asio::awaitable<model::MemoryImage> doImage(std::int64_t id, std::int64_t maxPixelSize);
  asio::awaitable<model::ToviSettings> doSettings();
  asio::awaitable<void> doUpdate(model::ToviSettings settings);
  asio::awaitable<void> doSetRecording(bool on);
  asio::awaitable<void> doStartIfEnabled();
  asio::awaitable<void> doPause(std::optional<QDateTime> until);
  asio::awaitable<void> doShutdown();
  asio::awaitable<void> doErase(model::DateRange range);
  asio::awaitable<std::optional<model::MemoryImage>> doLatestImage();
  asio::awaitable<void> doRunRetention(std::stop_token stop);
  asio::awaitable<void> doReleaseImageMemory();

  // With the mutation lock held.
  asio::awaitable<void> applyRecording(model::ToviSettings settings);
  asio::awaitable<void> stopRecorder();
  asio::awaitable<void> restorePause();
  asio::awaitable<void> logPendingFileDeletions();
  void forgetPictures();  // raises the generation, empties the cache and the known locations

  std::int64_t nowMs() const;

  const std::shared_ptr<LiveEngine> engine_;
  const QString dataDirectory_;
  Parts parts_;
  const std::shared_ptr<Broadcast> broadcast_;
  runtime::AsyncLock mutation_;
  PictureCache images_;
  // Filled on the engine's thread by the reads that carry them; see FrameLocations.
  const std::shared_ptr<FrameLocations> locations_ = std::make_shared<FrameLocations>();

  // On the service's strand.
  std::shared_ptr<Recorder> recorder_;
  std::optional<Forwarder> forwarder_;
  bool userPaused_ = false;
  std::optional<QDateTime> pauseUntil_;
  bool shuttingDown_ = false;
  std::uint64_t imageGeneration_ = 0;
};

}  // namespace tovi::live
