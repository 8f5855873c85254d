/*
 * Shows the picture of the timeline's selected frame, read from the memory service through a small
 * cache. update() cancels running reads and shows a cached picture at once. Otherwise it spawns
 * load(), which may wait a debounce before reading. After a picture is shown, neighbouring frames
 * are prefetched into the cache one at a time, with a pause between reads. Each asynchronous step
 * checks that the object is alive, the task is not stopped and the timeline epoch is unchanged
 * before touching state, so results for an earlier selection are dropped. image and failed change
 * signals fire only on real changes.
 */
#include "tovi/ui/timeline/timeline_pictures.h"

#include <algorithm>
#include <exception>

#include "tovi/ui/common/failure_log.h"

namespace tovi::ui {

using model::TrackFrame;

namespace {

const log::Category kLog{"Timeline"};

bool sameImage(const std::optional<model::MemoryImage>& a,
               const std::optional<model::MemoryImage>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // Images match by pixel buffer identity and geometry, not content, so two separately read copies
  // of one frame count as different.
  return a->pixels.constData() == b->pixels.constData() && a->width == b->width &&
         a->height == b->height && a->bytesPerLine == b->bytesPerLine;
}

}  // namespace

TimelinePictures::TimelinePictures(std::shared_ptr<model::MemoryService> service,
                                   asio::any_io_executor mainThread, runtime::Clock& clock,
                                   Timeline timeline, QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      mainThread_(std::move(mainThread)),
      clock_(clock),
      timeline_(std::move(timeline)) {}

TimelinePictures::~TimelinePictures() = default;

void TimelinePictures::update(bool debounced) {
  // Both tasks are cancelled first so a read for the previous selection cannot land after this
  // one.
  imageTask_.cancel();
  prefetchTask_.cancel();
  // The failure flag is cleared up front; only a failed read of this frame sets it again.
  setFailed(false);
  const auto frame = timeline_.selectedFrame();
  if (!frame) {
    setImage(std::nullopt);
    return;
  }
  const std::uint64_t epoch = timeline_.epoch();
  // A cache hit skips the debounce and the read, but still prefetches around the frame.
  if (const auto cached = cached_.find(frame->id); cached != cached_.end()) {
    setImage(cached->second);
    prefetchNeighbours(epoch);
    return;
  }
  imageTask_ = UiTask::spawn(
      mainThread_, [this, life = Life(life_), id = frame->id, epoch, debounced](
                       std::stop_token stop) { return load(life, stop, id, epoch, debounced); });
}

asio::awaitable<void> TimelinePictures::load(Life life, std::stop_token stop, std::int64_t id,
                                             std::uint64_t epoch, bool debounced) {
  runtime::Clock& clock = clock_;
  // A reference, not an owner: a call parked in the service must not keep the service alive.
  model::MemoryService& service = *service_;
  // Each update() cancels the previous task, so with debounce a burst of updates reads only the
  // last selection. The sleep takes the stop token and ends early on cancellation.
  if (debounced) co_await clock.sleepFor(debounce, stop);
  if (life.expired() || stop.stop_requested()) co_return;
  std::optional<model::MemoryImage> picture;
  QString failure;
  try {
    picture = co_await service.image(id, maxPixelSize);
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  // The selection may have moved during the read, so both the epoch and the selected frame's id
  // are checked before anything is shown.
  if (life.expired() || stop.stop_requested() || epoch != timeline_.epoch()) co_return;
  const auto frame = timeline_.selectedFrame();
  if (!frame || frame->id != id) co_return;
  if (!picture) {
    // The picture shown stays (another frame's, or none): the screen says this one is missing.
    qWarning("The timeline could not read the picture of frame %lld: %s",
             static_cast<long long>(id), qPrintable(failure));
    setFailed(true);
    co_return;
  }
  // store takes its image by value, so the cache gets a copy before the picture is moved into
  // image_.
  store(*picture, id);
  setImage(std::move(*picture));
  prefetchNeighbours(epoch);
}

// Keeps at most cacheCapacity pictures. cachedOrder_ holds ids oldest-stored first, and storing an
// id again moves it to the back. With capacity 3 and order [1,2,3], storing 4 evicts 1 and leaves
// [2,3,4]. Cache hits in update() do not reorder.
void TimelinePictures::store(model::MemoryImage image, std::int64_t id) {
  cached_[id] = std::move(image);
  std::erase(cachedOrder_, id);
  cachedOrder_.push_back(id);
  while (cachedOrder_.size() > cacheCapacity) {
    cached_.erase(cachedOrder_.front());
    cachedOrder_.erase(cachedOrder_.begin());
  }
}

void TimelinePictures::prefetchNeighbours(std::uint64_t epoch) {
  std::vector<TrackFrame> wanted;
  for (const TrackFrame& frame : timeline_.neighbours())
    if (!cached_.contains(frame.id)) wanted.push_back(frame);
  // When every neighbour is already cached, no prefetch task is spawned.
  if (wanted.empty()) return;
  prefetchTask_ = UiTask::spawn(
      mainThread_, [this, life = Life(life_), wanted = std::move(wanted),
                    epoch](std::stop_token stop) { return prefetch(life, stop, wanted, epoch); });
}

asio::awaitable<void> TimelinePictures::prefetch(Life life, std::stop_token stop,
                                                 std::vector<TrackFrame> frames,
                                                 std::uint64_t epoch) {
  runtime::Clock& clock = clock_;
  // A reference, not an owner: a call parked in the service must not keep the service alive.
  model::MemoryService& service = *service_;
  for (const TrackFrame& frame : frames) {
    // The pause also comes before the first read, spacing prefetches out; it returns early on
    // stop.
    co_await clock.sleepFor(prefetchPause, stop);
    if (life.expired() || stop.stop_requested() || epoch != timeline_.epoch()) co_return;
    std::optional<model::MemoryImage> picture;
    try {
      picture = co_await service.image(frame.id, maxPixelSize);
    } catch (...) {
      // A neighbour that cannot be read is skipped; the selected frame's own read says so.
      logFailure(kLog, "Reading a nearby frame's picture ahead", std::current_exception());
    }
    // Liveness is checked first because store touches members. A neighbour with no picture then
    // just moves the loop on.
    if (life.expired()) co_return;
    if (!picture) continue;
    if (stop.stop_requested() || epoch != timeline_.epoch()) co_return;
    store(std::move(*picture), frame.id);
  }
}

void TimelinePictures::setImage(std::optional<model::MemoryImage> image) {
  // Setting the buffer already shown, such as a cache hit for the current frame, emits nothing.
  if (sameImage(image_, image)) return;
  image_ = std::move(image);
  Q_EMIT imageChanged();
}

void TimelinePictures::setFailed(bool failed) {
  if (failed_ == failed) return;
  failed_ = failed;
  Q_EMIT failedChanged();
}

}  // namespace tovi::ui
