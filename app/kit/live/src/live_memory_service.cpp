#include "tovi/live/live_memory_service.h"

#include <QtCore/QTimeZone>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <exception>

#include "tovi/live/conversions.h"
#include "tovi/live/engine_adapter.h"
#include "tovi/log/log.h"
#include "tovi/model/memory_conventions.h"
#include "tovi/model/memory_errors.h"
#include "tovi/runtime/pool.h"

namespace tovi::live {

namespace {
const log::Category serviceLog{"LiveMemoryService"};
const log::Category retentionLog{"Retention"};
}  // namespace

using app::EngineProtocol;
using model::LiveMemoryError;
using model::RecorderStatus;
using FC = FfiConversions;

namespace {

class StatusStream final : public model::AsyncStream<RecorderStatus> {
 public:
  explicit StatusStream(runtime::Stream<RecorderStatus> stream) : stream_(std::move(stream)) {}
  asio::awaitable<std::optional<RecorderStatus>> next() override {
    co_return co_await stream_.next();
  }

 private:
  runtime::Stream<RecorderStatus> stream_;
};

std::string zoneOf(const std::function<QString()>& timeZoneId) {
  return timeZoneId().toStdString();
}

void rememberLocation(FrameLocations& locations, const app::FfiMoment& moment) {
  locations.remember(moment.stamp.id, {moment.segmentPath, moment.ptsMs});
}

}  // namespace

LiveMemoryService::LiveMemoryService(std::shared_ptr<LiveEngine> engine, QString dataDirectory,
                                     Parts parts)
    : engine_(std::move(engine)),
      dataDirectory_(std::move(dataDirectory)),
      parts_(std::move(parts)),
      broadcast_(std::make_shared<Broadcast>(RecorderStatus::stopped())) {
  if (!parts_.loginItem) parts_.loginItem = std::make_shared<system::LoginItem>();
  if (!parts_.screenCaptureAllowed) {
    parts_.screenCaptureAllowed = [] { return !qEnvironmentVariableIsEmpty("DISPLAY"); };
  }
  if (!parts_.now) parts_.now = [] { return QDateTime::currentDateTimeUtc(); };
  if (!parts_.timeZoneId) parts_.timeZoneId = [] { return currentTimeZoneId(); };
}

LiveMemoryService::~LiveMemoryService() {
  if (forwarder_) forwarder_->stop.request_stop();
}

std::int64_t LiveMemoryService::nowMs() const { return FC::milliseconds(parts_.now()); }

// --- Reads ---

asio::awaitable<model::TimelineSlice> LiveMemoryService::timeline(model::DateRange range,
                                                                  std::int64_t buckets) {
  const std::int64_t start = FC::milliseconds(range.lower);
  const std::int64_t end = FC::milliseconds(range.upper);
  const std::uint32_t count = model::bucketCountForStore(buckets);
  // Engine work is named before it is awaited: GCC 12 destroys a lambda temporary inside a
  // co_await expression twice.
  auto work1 = [=](EngineProtocol& e) { return FC::timeline(e.timeline(start, end, count)); };
  co_return co_await engine_->call(std::move(work1));
}

asio::awaitable<model::TimelineTrack> LiveMemoryService::timelineTrack(model::DateRange range) {
  const std::int64_t start = FC::milliseconds(range.lower);
  const std::int64_t end = FC::milliseconds(range.upper);
  auto work2 = [=](EngineProtocol& e) { return FC::track(e.timelineTrack(start, end)); };
  co_return co_await engine_->call(std::move(work2));
}

asio::awaitable<std::vector<model::DayHeat>> LiveMemoryService::hourlyHeat(model::DateRange range) {
  const std::int64_t start = FC::milliseconds(range.lower);
  const std::int64_t end = FC::milliseconds(range.upper);
  const std::string zone = zoneOf(parts_.timeZoneId);
  auto work3 = [=](EngineProtocol& e) {
    std::vector<model::DayHeat> days;
    for (const auto& day : e.hourlyHeat(start, end, zone)) days.push_back(FC::dayHeat(day));
    return days;
  };
  co_return co_await engine_->call(std::move(work3));
}

asio::awaitable<model::MomentDetail> LiveMemoryService::moment(std::int64_t id) {
  const std::string zone = zoneOf(parts_.timeZoneId);
  auto work4 = [=, locations = locations_](EngineProtocol& e) {
    const app::FfiMoment record = e.moment(id, zone);
    rememberLocation(*locations, record);
    std::vector<model::Moment> neighbors;
    for (const auto& stamp : record.neighbors) {
      const app::FfiMoment neighbor = e.moment(stamp.id, zone);
      rememberLocation(*locations, neighbor);
      neighbors.push_back(FC::moment(neighbor));
    }
    return FC::detail(record, std::move(neighbors));
  };
  co_return co_await engine_->call(std::move(work4));
}

asio::awaitable<std::optional<model::Moment>> LiveMemoryService::nearestMoment(QDateTime date) {
  const std::int64_t at = FC::milliseconds(date);
  const std::string zone = zoneOf(parts_.timeZoneId);
  auto work5 = [=, locations = locations_](EngineProtocol& e) -> std::optional<model::Moment> {
    const auto stamp = e.nearestMoment(at);
    if (!stamp) return std::nullopt;
    const app::FfiMoment record = e.moment(stamp->id, zone);
    rememberLocation(*locations, record);
    return FC::moment(record);
  };
  co_return co_await engine_->call(std::move(work5));
}

asio::awaitable<std::vector<model::SearchHit>> LiveMemoryService::search(model::SearchQuery query,
                                                                         std::int64_t limit) {
  if (limit < 1) co_return std::vector<model::SearchHit>{};
  const QString zone = parts_.timeZoneId();
  const std::string text = model::searchText(query, QTimeZone(zone.toUtf8())).toStdString();
  const std::uint32_t capped = model::searchLimitForStore(limit);
  auto work6 = [=, zone = zone.toStdString(), locations = locations_](EngineProtocol& e) {
    std::vector<model::SearchHit> hits;
    for (const auto& hit : e.search(text, capped, zone)) {
      // The hit's picture is read from here, without reading its moment again.
      locations->remember(hit.frameId, {hit.segmentPath, hit.ptsMs});
      hits.push_back(FC::hit(hit));
    }
    return hits;
  };
  co_return co_await engine_->call(std::move(work6));
}

asio::awaitable<model::ActivityReport> LiveMemoryService::activity(model::DateRange range) {
  const std::int64_t start = FC::milliseconds(range.lower);
  const std::int64_t end = FC::milliseconds(range.upper);
  const std::string zone = zoneOf(parts_.timeZoneId);
  auto work7 = [=](EngineProtocol& e) { return FC::activity(e.activity(start, end, zone)); };
  co_return co_await engine_->call(std::move(work7));
}

asio::awaitable<model::TodaySummary> LiveMemoryService::todaySummary() {
  const QDateTime now = parts_.now();
  const QString zoneId = parts_.timeZoneId();
  const QTimeZone zone(zoneId.toUtf8());
  const QDateTime start = now.toTimeZone(zone).date().startOfDay(zone);
  const model::DateRange today(start, now);
  const std::int64_t at = FC::milliseconds(now);
  auto work8 = [=, zone = zoneId.toStdString()](EngineProtocol& e) {
    return FC::today(e.todaySummary(at, zone, 48), today);
  };
  co_return co_await engine_->call(std::move(work8));
}

asio::awaitable<model::StorageReport> LiveMemoryService::storage() {
  const std::int64_t at = nowMs();
  const std::string zone = zoneOf(parts_.timeZoneId);
  auto work9 = [=](EngineProtocol& e) {
    const std::int64_t todayBytes = FC::saturated(e.todaySummary(at, zone, 1).keptBytes);
    return FC::storage(e.storage(), todayBytes);
  };
  co_return co_await engine_->call(std::move(work9));
}

asio::awaitable<void> LiveMemoryService::addReminder(std::optional<std::int64_t> momentId,
                                                     QDateTime due, QString note) {
  const std::int64_t dueMs = FC::milliseconds(due);
  const std::string text = note.toStdString();
  auto work10 = [=](EngineProtocol& e) { e.addReminder(momentId, dueMs, text); };
  co_await engine_->call(std::move(work10));
}

std::unique_ptr<model::AsyncStream<RecorderStatus>> LiveMemoryService::status() const {
  return std::make_unique<StatusStream>(broadcast_->subscribe());
}

QUrl LiveMemoryService::dataDirectory() const { return QUrl::fromLocalFile(dataDirectory_); }

asio::awaitable<void> LiveMemoryService::logPendingFileDeletions() {
  std::uint64_t pending = 0;
  try {
    auto work11 = [](EngineProtocol& e) { return e.pendingFileCount(); };
    pending = co_await engine_->call(std::move(work11));
  } catch (const std::exception&) {
    co_return;
  }
  if (pending > 0) {
    serviceLog.notice(std::to_string(pending) +
                      " deleted videos could not be removed and stay queued");
  }
}

// --- Pictures ---

void LiveMemoryService::forgetPictures() {
  ++imageGeneration_;
  images_.clear();
  locations_->clear();
}

asio::awaitable<model::MemoryImage> LiveMemoryService::image(std::int64_t id,
                                                             std::int64_t maxPixelSize) {
  return onStrand(doImage(id, maxPixelSize));
}

asio::awaitable<model::MemoryImage> LiveMemoryService::doImage(std::int64_t id,
                                                               std::int64_t maxPixelSize) {
  const std::uint64_t generation = imageGeneration_;
  const std::int64_t size = model::effectiveMaxPixelSize(maxPixelSize);
  const QString key = PictureCache::key(id, size);
  if (auto cached = images_.find(key)) co_return std::move(*cached);

  if (const auto recorder = recorder_) {
    if (auto preview = co_await recorder->recentFrame(id)) {
      model::MemoryImage scaled = scaledPicture(*preview, size);
      if (imageGeneration_ != generation)
        throw LiveMemoryError(LiveMemoryError::Kind::historyChanged);
      images_.insert(key, scaled);
      co_return scaled;
    }
  }

  // Where the picture lies: known from the search hit or moment that led here, else read.
  std::optional<FrameLocations::Location> location = locations_->find(id);
  if (!location) {
    const std::string zone = zoneOf(parts_.timeZoneId);
    auto work12 = [=, locations = locations_](EngineProtocol& e) {
      const app::FfiMoment m = e.moment(id, zone);
      rememberLocation(*locations, m);
      return FrameLocations::Location{m.segmentPath, m.ptsMs};
    };
    location = co_await engine_->call(std::move(work12));
  }
  if (!location->segmentPath || !parts_.frames)
    throw LiveMemoryError(LiveMemoryError::Kind::imageUnavailable);
  const QString path = QString::fromStdString(*location->segmentPath);
  model::MemoryImage picture = co_await parts_.frames->image(path, location->ptsMilliseconds, size);
  if (imageGeneration_ != generation) throw LiveMemoryError(LiveMemoryError::Kind::historyChanged);
  images_.insert(key, picture);
  co_return picture;
}

asio::awaitable<std::optional<model::MemoryImage>> LiveMemoryService::latestImage() {
  return onStrand(doLatestImage());
}

asio::awaitable<std::optional<model::MemoryImage>> LiveMemoryService::doLatestImage() {
  const std::uint64_t generation = imageGeneration_;
  if (const auto recorder = recorder_) {
    auto latest = co_await recorder->latestFrame();
    if (latest && imageGeneration_ == generation) co_return std::move(latest->image);
  }
  const auto nearest = co_await nearestMoment(parts_.now());
  if (!nearest) co_return std::nullopt;
  co_return co_await doImage(nearest->id, 1280);
}

asio::awaitable<void> LiveMemoryService::releaseImageMemory() {
  return onStrand(doReleaseImageMemory());
}

asio::awaitable<void> LiveMemoryService::doReleaseImageMemory() {
  images_.clear();
  if (parts_.frames) co_await parts_.frames->invalidate();
}

// --- Settings and recording ---

asio::awaitable<model::ToviSettings> LiveMemoryService::settings() {
  return onStrand(doSettings());
}

asio::awaitable<model::ToviSettings> LiveMemoryService::doSettings() {
  auto work13 = [](EngineProtocol& e) { return FC::settings(e.settings()); };
  model::ToviSettings stored = co_await engine_->call(std::move(work13));
  stored.launchAtLogin = parts_.loginItem->isEnabled();
  co_return stored;
}

asio::awaitable<void> LiveMemoryService::update(model::ToviSettings settings) {
  return onStrand(doUpdate(settings));
}

asio::awaitable<void> LiveMemoryService::doUpdate(model::ToviSettings settings) {
  auto guard = co_await mutation_.lock();
  if (shuttingDown_) co_return;
  const app::FfiSettings record = FC::settings(settings);
  auto work14 = [record](EngineProtocol& e) { e.updateSettings(record); };
  co_await engine_->call(std::move(work14));
  // The engine normalises what it stores; from here on the stored values count.
  auto work15 = [](EngineProtocol& e) { return FC::settings(e.settings()); };
  const model::ToviSettings stored = co_await engine_->call(std::move(work15));
  parts_.loginItem->setEnabled(stored.launchAtLogin);
  co_await applyRecording(stored);
}

asio::awaitable<void> LiveMemoryService::setRecording(bool on) {
  return onStrand(doSetRecording(on));
}

asio::awaitable<void> LiveMemoryService::doSetRecording(bool on) {
  auto guard = co_await mutation_.lock();
  if (shuttingDown_) co_return;
  model::ToviSettings settings;
  std::string failure;
  try {
    auto work16 = [](EngineProtocol& e) { return FC::settings(e.settings()); };
    settings = co_await engine_->call(std::move(work16));
    settings.isRecording = on;
    const app::FfiSettings record = FC::settings(settings);
    auto work17 = [record](EngineProtocol& e) { e.updateSettings(record); };
    co_await engine_->call(std::move(work17));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty()) {
    serviceLog.error("Changing recording failed: " + failure);
    co_return;
  }
  userPaused_ = false;
  pauseUntil_.reset();
  co_await applyRecording(settings);
  if (on) {
    if (const auto recorder = recorder_) co_await recorder->resume();
  }
}

asio::awaitable<void> LiveMemoryService::startIfEnabled() { return onStrand(doStartIfEnabled()); }

asio::awaitable<void> LiveMemoryService::doStartIfEnabled() {
  auto guard = co_await mutation_.lock();
  if (shuttingDown_) co_return;
  auto work18 = [](EngineProtocol& e) { return FC::settings(e.settings()); };
  const model::ToviSettings stored = co_await engine_->call(std::move(work18));
  parts_.loginItem->restore(stored.launchAtLogin);
  co_await applyRecording(stored);
}

asio::awaitable<void> LiveMemoryService::applyRecording(model::ToviSettings settings) {
  if (!parts_.screenCaptureAllowed()) {
    co_await stopRecorder();
    broadcast_->publish(RecorderStatus::needsPermission());
    co_return;
  }
  if (!settings.isRecording) {
    co_await stopRecorder();
    co_return;
  }
  const RecorderConfiguration configuration = FC::configuration(settings);
  if (const auto recorder = recorder_) {
    const RecorderState state = co_await recorder->currentState();
    const auto kind = state.status.kind();
    // A recorder that stopped, or never started for want of permission, is built anew.
    if (kind == RecorderStatus::Kind::stopped || kind == RecorderStatus::Kind::needsPermission) {
      co_await stopRecorder();
    } else {
      co_await recorder->apply(configuration);
      co_return;
    }
  }
  if (!parts_.recorderFactory) {
    serviceLog.error("Recording is not available: no recorder was given to the memory service");
    co_return;
  }
  auto adapter = std::make_shared<EngineAdapter>(engine_->engine());
  std::shared_ptr<Recorder> recorder =
      parts_.recorderFactory(dataDirectory_, std::move(adapter), configuration);
  recorder_ = recorder;

  // The forwarder runs before start(), so no state reported while starting is lost.
  Forwarder forwarder;
  forwarder.done = std::make_shared<runtime::OneShot<bool>>();
  asio::co_spawn(
      runtime::processPool(),
      [states = recorder->takeStates(), broadcast = broadcast_, stop = forwarder.stop.get_token(),
       done = forwarder.done]() mutable -> asio::awaitable<void> {
        while (auto state = co_await states.next(stop)) {
          if (stop.stop_requested()) break;
          broadcast->publish(state->status);
        }
        done->resolve(true);
      },
      asio::detached);
  forwarder_ = std::move(forwarder);

  co_await recorder->start();
  co_await restorePause();
}

asio::awaitable<void> LiveMemoryService::stopRecorder() {
  if (const auto recorder = recorder_) co_await recorder->stop();
  if (forwarder_) {
    forwarder_->stop.request_stop();
    auto done = std::move(forwarder_->done);
    forwarder_.reset();
    co_await runtime::OneShot<bool>::wait(std::move(done));
  }
  recorder_.reset();
  broadcast_->publish(RecorderStatus::stopped());
}

asio::awaitable<void> LiveMemoryService::restorePause() {
  const auto recorder = recorder_;
  if (userPaused_ && (!pauseUntil_ || *pauseUntil_ > parts_.now())) {
    if (recorder) co_await recorder->pause(pauseUntil_);
    co_return;
  }
  userPaused_ = false;
  pauseUntil_.reset();
  if (recorder) co_await recorder->resume();
}

asio::awaitable<void> LiveMemoryService::pause(std::optional<QDateTime> until) {
  return onStrand(doPause(until));
}

asio::awaitable<void> LiveMemoryService::doPause(std::optional<QDateTime> until) {
  auto guard = co_await mutation_.lock();
  const auto recorder = recorder_;
  if (!recorder || shuttingDown_) co_return;
  userPaused_ = true;
  pauseUntil_ = until;
  co_await recorder->pause(until);
}

asio::awaitable<void> LiveMemoryService::shutdown() { return onStrand(doShutdown()); }

asio::awaitable<void> LiveMemoryService::doShutdown() {
  auto guard = co_await mutation_.lock();
  shuttingDown_ = true;
  co_await stopRecorder();
  // The background pass over old segments ends with the service, not after the process.
  auto check = engine_->stopBackgroundCheck();
  co_await std::move(check);
}

// --- Erase ---

asio::awaitable<void> LiveMemoryService::erase(model::DateRange range) {
  return onStrand(doErase(range));
}

asio::awaitable<void> LiveMemoryService::doErase(model::DateRange range) {
  auto guard = co_await mutation_.lock();
  if (shuttingDown_) co_return;
  const auto recorder = recorder_;
  if (recorder) {
    co_await recorder->pause(std::nullopt);
    co_await recorder->discardPending(range);
    co_await recorder->finishOpenSegment();
  }
  forgetPictures();
  const std::int64_t start = FC::milliseconds(range.lower);
  const std::int64_t end = FC::milliseconds(range.upper);
  app::FfiEraseResult result;
  std::exception_ptr failure;
  try {
    auto work19 = [=](EngineProtocol& e) { return e.erase(start, end); };
    result = co_await engine_->call(std::move(work19));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await restorePause();
    std::rethrow_exception(failure);
  }
  if (recorder)
    co_await recorder->discardPending(FC::range(result.erasedFromMs, result.erasedToMs));
  if (!result.purgeComplete) {
    serviceLog.notice(
        "Erased text may remain in the database journal until the next erase or retention pass");
  }
  co_await logPendingFileDeletions();
  if (parts_.frames) co_await parts_.frames->invalidate();
  forgetPictures();
  co_await restorePause();
}

// --- Retention and reminders ---

asio::awaitable<void> LiveMemoryService::runRetention(std::stop_token stop) {
  return onStrand(doRunRetention(stop));
}

asio::awaitable<void> LiveMemoryService::doRunRetention(std::stop_token stop) {
  std::vector<app::FfiRetentionAction> plan;
  {
    auto guard = co_await mutation_.lock();
    if (shuttingDown_) co_return;
    const std::int64_t now = nowMs();
    auto work20 = [now](EngineProtocol& e) { return e.retentionPlan(now); };
    plan = co_await engine_->call(std::move(work20));
  }
  for (const app::FfiRetentionAction& action : plan) {
    if (stop.stop_requested()) throw OperationCancelled();
    // One action at a time under the lock: a pause, stop or erase waits for one action at most.
    auto guard = co_await mutation_.lock();
    if (shuttingDown_) co_return;
    if (stop.stop_requested()) throw OperationCancelled();

    std::optional<std::uint64_t> newBytes;
    if (action.kind == app::FfiRetentionKind::reduce) {
      if (!action.segmentPath || !parts_.reducer) continue;
      std::int64_t bytes = 0;
      std::string failure;
      try {
        bytes = co_await parts_.reducer->reduce(QString::fromStdString(*action.segmentPath), stop);
      } catch (const OperationCancelled&) {
        throw;
      } catch (const std::exception& error) {
        failure = error.what();
      }
      if (!failure.empty()) {
        retentionLog.error("Segment " + std::to_string(action.segmentId) +
                           " retention failed: " + failure);
        continue;
      }
      newBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0));
    }
    std::string failure;
    try {
      auto work21 = [action, newBytes](EngineProtocol& e) { e.applyRetention(action, newBytes); };
      co_await engine_->call(std::move(work21));
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (!failure.empty()) {
      retentionLog.error("Segment " + std::to_string(action.segmentId) +
                         " retention failed: " + failure);
      continue;
    }
    forgetPictures();
    if (parts_.frames) co_await parts_.frames->invalidate();
  }
  co_await logPendingFileDeletions();
}

asio::awaitable<std::vector<LiveReminder>> LiveMemoryService::dueReminders() {
  const std::int64_t now = nowMs();
  auto work22 = [now](EngineProtocol& e) {
    std::vector<LiveReminder> due;
    for (const auto& r : e.dueReminders(now)) {
      due.push_back(
          LiveReminder{r.id, r.frameId, FC::date(r.dueAtMs), QString::fromStdString(r.note)});
    }
    return due;
  };
  co_return co_await engine_->call(std::move(work22));
}

asio::awaitable<void> LiveMemoryService::completeReminder(std::int64_t id) {
  const std::int64_t now = nowMs();
  auto work23 = [=](EngineProtocol& e) { e.completeReminder(id, now); };
  co_await engine_->call(std::move(work23));
}

}  // namespace tovi::live
