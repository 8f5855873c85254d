/*
 * Holds the loaded track of frames and the selected index in it, and loads, pages and rescales
 * that track. Loads go through the memory service as coroutines on the main thread. Each load
 * takes a serial, and claimLoad lets it apply only if no later-started load has applied already.
 * Paging into older history is tied to a track epoch that every apply increments, so a stale page
 * is dropped. apply and mergeOlder set the selection before trackChanged is emitted. Month
 * navigation points TimelineMonth's cursor and loads the days around it, and TimelinePictures
 * reads the selection through callbacks.
 */
#include "tovi/ui/timeline/timeline_model.h"

#include "tovi/ui/common/failure_log.h"
#include "tovi/ui/timeline/track_join.h"

#include <asio/post.hpp>

#include <algorithm>
#include <cmath>

namespace tovi::ui {

const log::Category kLog{"Timeline"};

using model::DateRange;
using model::TimelineTrack;
using model::TrackFrame;

namespace {

// The store leaves out a range's upper millisecond: a window asked to end at a date ends one
// millisecond later, so a frame captured exactly then is part of it.
DateRange windowUpTo(const QDateTime& lower, const QDateTime& upper) {
  return DateRange(lower, upper.addMSecs(1));
}

std::int64_t ms(const QDateTime& date) { return date.toMSecsSinceEpoch(); }

double clampSpacing(double points) {
  return std::clamp(points, TimelineMetrics::minPointsPerFrame, TimelineMetrics::maxPointsPerFrame);
}

}  // namespace

TimelineModel::TimelineModel(std::shared_ptr<model::MemoryService> service, QDateTime now,
                             double pointsPerFrame, asio::any_io_executor mainThread,
                             runtime::Clock& clock, std::shared_ptr<DesktopActions> desktop,
                             LocalCalendar calendar, QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      mainThread_(std::move(mainThread)),
      clock_(clock),
      desktop_(std::move(desktop)),
      calendar_(std::move(calendar)),
      referenceDate_(std::move(now)),
      month_(std::make_unique<TimelineMonth>(service_, mainThread_, calendar_)),
      pointsPerFrame_(std::isnan(pointsPerFrame) ? TimelineMetrics::defaultPointsPerFrame
                                                 : clampSpacing(pointsPerFrame)) {
  TimelinePictures::Timeline timeline;
  // These callbacks read the model whenever TimelinePictures calls them, not when they are
  // created. Offsets that fall off either end of the track are skipped.
  timeline.selectedFrame = [this] { return selectedFrame(); };
  timeline.neighbours = [this] {
    std::vector<TrackFrame> frames;
    if (!track_) return frames;
    for (const std::int64_t offset : TimelinePictures::neighbourOffsets)
      if (const auto frame = track_->frame(selectedIndex_ + offset)) frames.push_back(*frame);
    return frames;
  };
  timeline.epoch = [this] { return trackEpoch_; };
  pictures_ =
      std::make_unique<TimelinePictures>(service_, mainThread_, clock_, std::move(timeline));
  connect(pictures_.get(), &TimelinePictures::imageChanged, this, &TimelineModel::imageChanged);
  connect(pictures_.get(), &TimelinePictures::failedChanged, this,
          &TimelineModel::imageFailedChanged);
}

TimelineModel::~TimelineModel() = default;

// ---- Derived -------------------------------------------------------------------------------

std::optional<TrackFrame> TimelineModel::selectedFrame() const {
  return track_ ? track_->frame(selectedIndex_) : std::nullopt;
}

std::optional<model::TrackSegment> TimelineModel::selectedSegment() const {
  return track_ ? track_->segmentAtFrame(selectedIndex_) : std::nullopt;
}

// Falls back to the end of the track's range when nothing is selected, and to the reference date
// when no track is loaded.
QDateTime TimelineModel::selectedDate() const {
  if (const auto frame = selectedFrame()) return frame->capturedAt;
  if (track_) return track_->range().upper;
  return referenceDate_;
}

std::optional<model::Moment> TimelineModel::selectedMoment() const {
  const auto frame = selectedFrame();
  const auto segment = selectedSegment();
  if (!frame || !segment) return std::nullopt;
  model::Moment moment;
  moment.id = frame->id;
  moment.capturedAt = frame->capturedAt;
  moment.app = segment->app;
  moment.windowTitle = segment->title;
  // The host becomes an https URL only if it parses in strict mode with a non-empty host.
  // Otherwise url stays unset, and openSource launches the application instead.
  if (segment->host && !segment->host->isEmpty()) {
    const QUrl url(QStringLiteral("https://") + *segment->host, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) moment.url = url;
  }
  return moment;
}

// False until the first load finishes, so a model still loading is not reported as empty.
bool TimelineModel::isEmpty() const { return hasLoaded_ && (!track_ || track_->isEmpty()); }

bool TimelineModel::canGoNow() const {
  if (!track_ || track_->isEmpty()) return false;
  // True whenever the reference date lies outside the loaded range; otherwise true only when the
  // selection is not on the last frame.
  if (referenceDate_ < track_->range().lower || referenceDate_ > track_->range().upper) return true;
  return selectedIndex_ < static_cast<std::int64_t>(track_->frames().size()) - 1;
}

// Runs from the start of the day before the date's local day to the date itself, inclusive. For
// example, a date at 14:30 yields the previous day's 00:00 up to 14:30 plus 1 ms.
DateRange TimelineModel::historyRange(const QDateTime& date) const {
  const QDateTime dayStart = calendar_.startOfDay(date);
  const QDateTime lower = calendar_.addingDays(dayStart, -1).value_or(dayStart);
  return windowUpTo(lower, std::max(lower, date));
}

// Spans the previous, current and next local day, capped at the reference date and never ending
// before its lower bound.
DateRange TimelineModel::dayRange(const QDateTime& date) const {
  const QDateTime s = calendar_.startOfDay(date);
  const QDateTime lower = calendar_.addingDays(s, -1).value_or(s);
  QDateTime upper = calendar_.addingDays(s, 1).value_or(date);
  upper = std::min(upper, referenceDate_);
  upper = std::max(upper, lower);
  return windowUpTo(lower, upper);
}

// ---- Loading ---------------------------------------------------------------------------------

asio::awaitable<void> TimelineModel::load(std::stop_token stop) {
  // Runs only until the first load completes, covering the history up to the reference date.
  if (hasLoaded_) co_return;
  // The serial is taken before the await, so any load started while this one waits gets a higher
  // serial.
  const std::uint64_t serial = ++nextLoadSerial_;
  const Life life = life_;
  // A reference, not an owner: a call parked in the service must not keep the service alive.
  model::MemoryService& service = *service_;
  const DateRange range = historyRange(referenceDate_);
  std::optional<TimelineTrack> loaded;
  try {
    loaded = co_await service.timelineTrack(range);
  } catch (...) {
    logFailure(kLog, "Loading the timeline", std::current_exception());
  }
  // A failed load only marks loading as done. A successful one applies only if no later-started
  // load has applied already.
  if (life.expired() || stop.stop_requested()) co_return;
  if (!loaded) {
    setHasLoaded();
  } else if (claimLoad(serial)) {
    apply(std::move(*loaded), referenceDate_);
  }
}

// Serials only grow. For example, if a jump starts load 3 while load 2 is in flight and 3 applies
// first, load 2 finds 2 ≤ 3 and is dropped.
bool TimelineModel::claimLoad(std::uint64_t serial) {
  // A jump or month step started after this load may already have replaced the track.
  if (serial <= appliedLoadSerial_) return false;
  appliedLoadSerial_ = serial;
  return true;
}

// Cancels any pending load and paging, and resets the paging window, before starting the new load.
void TimelineModel::load(const DateRange& range, const QDateTime& selecting, Duration delay) {
  loadTask_.cancel();
  olderTask_.cancel();
  setLoadingOlder(false);
  setPrefetchDays(firstPagingDays);
  const std::uint64_t serial = ++nextLoadSerial_;
  loadTask_ = UiTask::spawn(mainThread_, [this, life = Life(life_), serial, range, selecting,
                                          delay](std::stop_token stop) {
    return runLoad(life, stop, serial, range, selecting, delay);
  });
}

asio::awaitable<void> TimelineModel::runLoad(Life life, std::stop_token stop, std::uint64_t serial,
                                             DateRange range, QDateTime selecting, Duration delay) {
  runtime::Clock& clock = clock_;
  // A reference, not an owner: a call parked in the service must not keep the service alive.
  model::MemoryService& service = *service_;
  // Every new load cancels the one before it, so during this delay a burst of month steps ends in
  // only one request.
  if (delay > Duration::zero()) co_await clock.sleepFor(delay, stop);
  if (life.expired() || stop.stop_requested()) co_return;
  std::optional<TimelineTrack> loaded;
  try {
    loaded = co_await service.timelineTrack(range);
  } catch (...) {
    logFailure(kLog, "Loading the timeline", std::current_exception());
  }
  if (life.expired() || stop.stop_requested()) co_return;
  if (!loaded) {
    setHasLoaded();
  } else if (claimLoad(serial)) {
    apply(std::move(*loaded), selecting);
  }
}

void TimelineModel::apply(TimelineTrack track, const QDateTime& selecting) {
  // The selection is the new track's before the track is announced: whoever fits a scale or lays
  // the strip out on trackChanged reads the frame the track opens on, not the old index.
  const bool replaced = track_ != track;
  if (replaced) track_ = std::move(track);
  const std::int64_t selected = track_->nearestIndex(selecting).value_or(0);
  const bool reselected = selected != selectedIndex_;
  selectedIndex_ = selected;
  if (replaced) Q_EMIT trackChanged();
  if (reselected) Q_EMIT selectedIndexChanged();
  // Raising the epoch makes any loadOlder still in flight drop its page.
  ++trackEpoch_;
  setHasLoaded();
  // A new track may have older history again, so the history-start flag is cleared.
  if (reachedHistoryStart_) {
    reachedHistoryStart_ = false;
    Q_EMIT pagingChanged();
  }
  setPrefetchDays(firstPagingDays);
  setLoadingOlder(false);
  bumpScrollGeneration();
  pictures_->clear();
  updateImage(false);
}

// At month scale this moves the cursor. A date inside the loaded range selects its nearest frame;
// any other date loads that date's history window at once.
void TimelineModel::jump(const QDateTime& date) {
  setChoosingDate(false);
  if (activeScale_ == TimelineScale::month) {
    pointMonth(date);
    return;
  }
  if (track_ && track_->range().lower <= date && date <= track_->range().upper) {
    if (const auto index = track_->nearestIndex(date)) {
      select(*index);
      return;
    }
  }
  load(historyRange(date), date, Duration::zero());
}

void TimelineModel::jumpToToday() { jump(referenceDate_); }

void TimelineModel::jumpToYesterday() {
  jump(calendar_.addingDays(referenceDate_, -1).value_or(referenceDate_));
}

// ---- Selection -------------------------------------------------------------------------------

void TimelineModel::select(std::int64_t index) {
  // select clamps through reportScrolledIndex and then always raises the scroll generation.
  // reportScrolledIndex alone, used for positions the view has already reached, does not.
  if (!track_ || track_->isEmpty()) return;
  reportScrolledIndex(index);
  bumpScrollGeneration();
}

void TimelineModel::reportScrolledIndex(std::int64_t index) {
  if (!track_ || track_->isEmpty()) return;
  const auto last = static_cast<std::int64_t>(track_->frames().size()) - 1;
  const std::int64_t clamped = std::clamp<std::int64_t>(index, 0, last);
  if (clamped == selectedIndex_) return;
  setSelectedIndex(clamped);
  updateImage(true);
}

// Finds the chip run holding the selected segment, moves `runs` chips along and selects the first
// frame of that chip's first segment. A target before the first chip or past the last does
// nothing, with no wrap-around.
void TimelineModel::stepSegment(std::int64_t runs) {
  if (!track_) return;
  const auto segment = selectedSegment();
  if (!segment) return;
  const std::vector<model::TrackRun> chips = track_->chipRuns();
  const auto at = std::find_if(chips.begin(), chips.end(), [&](const model::TrackRun& run) {
    return run.segments.lower <= segment->id && segment->id <= run.segments.upper;
  });
  if (at == chips.end()) return;
  const std::int64_t target = (at - chips.begin()) + runs;
  if (target < 0 || target >= static_cast<std::int64_t>(chips.size())) return;
  const std::int64_t first = chips[static_cast<std::size_t>(target)].segments.lower;
  if (first < 0 || first >= static_cast<std::int64_t>(track_->segments().size())) return;
  select(track_->segments()[static_cast<std::size_t>(first)].frames.lower);
}

void TimelineModel::setChoosingDate(bool choosing) {
  if (isChoosingDate_ == choosing) return;
  isChoosingDate_ = choosing;
  Q_EMIT isChoosingDateChanged();
}

// Identifies a frame by id and capture time, so it can be found again after the track is replaced
// or extended.
std::optional<TimelineModel::FrameRef> TimelineModel::frameRef(std::int64_t index) const {
  if (!track_) return std::nullopt;
  const auto frame = track_->frame(index);
  if (!frame) return std::nullopt;
  return FrameRef{frame->id, frame->capturedAt};
}

std::optional<std::int64_t> TimelineModel::indexOf(const FrameRef& frame) const {
  if (!track_) return std::nullopt;
  const auto nearest = track_->nearestIndex(frame.capturedAt);
  if (!nearest) return std::nullopt;
  const auto& frames = track_->frames();
  // Frames captured at the same time stand together; the nearest is the first of them.
  for (auto i = static_cast<std::size_t>(*nearest);
       i < frames.size() && frames[i].capturedAt == frame.capturedAt; ++i) {
    if (frames[i].id == frame.id) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

template <class Call>
void TimelineModel::defer(std::int64_t index, Call call) {
  const auto frame = frameRef(index);
  if (!frame) return;
  asio::post(mainThread_, [this, life = Life(life_), frame = *frame, call] {
    if (life.expired()) return;
    if (const auto now = indexOf(frame)) call(*now);
  });
}

void TimelineModel::deferSelect(std::int64_t index) {
  defer(index, [this](std::int64_t i) { select(i); });
}

void TimelineModel::deferReportScrolled(std::int64_t index) {
  defer(index, [this](std::int64_t i) { reportScrolledIndex(i); });
}

void TimelineModel::deferPrefetchIfNeeded(std::int64_t visibleLowerBound) {
  defer(visibleLowerBound, [this](std::int64_t i) { prefetchIfNeeded(i); });
}

// ---- Zoom ------------------------------------------------------------------------------------

void TimelineModel::setScale(TimelineScale scale, double trackWidth) {
  // Month scale points the cursor at the selected date and leaves spacing unchanged.
  if (scale == TimelineScale::month) {
    setActiveScale(TimelineScale::month);
    month_->point(selectedDate());
    return;
  }
  // Spacing is set so the frames within half the span on either side of the selected date fill the
  // track width. For example, 600 frames in a 3600 s span on a 1200-point track give 2 points per
  // frame, before clamping.
  const double span = spanSeconds(scale).value_or(0);
  if (!track_) return;
  // The negated test also rejects a NaN width.
  if (!(trackWidth > 0)) return;
  // The width is kept so openHourAfter can fit the hour scale later without being given one.
  trackWidth_ = trackWidth;
  const std::int64_t centre = ms(selectedDate());
  const auto halfSpan = static_cast<std::int64_t>(span * 1000 / 2);
  const auto& frames = track_->frames();
  const auto from =
      std::lower_bound(frames.begin(), frames.end(), centre - halfSpan,
                       [](const TrackFrame& f, std::int64_t t) { return ms(f.capturedAt) < t; });
  const auto to =
      std::upper_bound(frames.begin(), frames.end(), centre + halfSpan,
                       [](std::int64_t t, const TrackFrame& f) { return t < ms(f.capturedAt); });
  const auto count = std::max<std::ptrdiff_t>(to - from, 0);
  // With no frames in the span, the current spacing is kept.
  const double spacing = count > 0 ? trackWidth / static_cast<double>(count) : pointsPerFrame_;
  setPointsPerFrame(clampSpacing(spacing));
  setActiveScale(scale);
  bumpScrollGeneration();
}

void TimelineModel::applyInitialScale(double trackWidth) {
  // Runs once, and only when both a track and a positive width are known.
  if (appliedInitialScale_ || !track_ || !(trackWidth > 0)) return;
  appliedInitialScale_ = true;
  setScale(initialScale, trackWidth);
}

void TimelineModel::zoom(double factor, std::int64_t keeping) {
  if (!(factor > 0)) return;
  const double spacing = clampSpacing(pointsPerFrame_ * factor);
  // Changes of 0.001 point or less are ignored. A real change clears the named scale, since the
  // spacing no longer matches one.
  if (std::abs(spacing - pointsPerFrame_) <= 0.001) return;
  setPointsPerFrame(spacing);
  setActiveScale(std::nullopt);
  const auto count = track_ ? static_cast<std::int64_t>(track_->frames().size()) : 0;
  // The kept frame is clamped into the track; with no track it is 0.
  const std::int64_t target =
      std::clamp<std::int64_t>(keeping, 0, std::max<std::int64_t>(count - 1, 0));
  if (target != selectedIndex_) {
    setSelectedIndex(target);
    updateImage(true);
  }
  bumpScrollGeneration();
}

// ---- Paging into older history ---------------------------------------------------------------

void TimelineModel::prefetchIfNeeded(std::int64_t visibleLowerBound) {
  // Paging starts only when the visible start lies within pagingThreshold frames of the first
  // frame, no page is loading, the start of history has not been reached and a frame is selected.
  if (visibleLowerBound > pagingThreshold) return;
  if (isLoadingOlder_ || reachedHistoryStart_) return;
  if (!selectedFrame()) return;
  const std::uint64_t epoch = trackEpoch_;
  setLoadingOlder(true);
  olderTask_ = UiTask::spawn(mainThread_, [this, life = Life(life_), epoch](std::stop_token stop) {
    return loadOlder(life, stop, epoch);
  });
}

asio::awaitable<void> TimelineModel::loadOlder(Life life, std::stop_token stop,
                                               std::uint64_t epoch) {
  // A reference, not an owner: a call parked in the service must not keep the service alive.
  model::MemoryService& service = *service_;
  // Each pass asks for the prefetchDays_ before the track's first date. A page with no new frames
  // doubles the window up to maxPagingDays and tries again. An empty page at that cap marks the
  // start of history.
  while (true) {
    if (life.expired() || stop.stop_requested() || epoch != trackEpoch_) co_return;
    if (!track_) {
      setLoadingOlder(false);
      co_return;
    }
    const QDateTime end = track_->range().lower;
    const auto start = calendar_.addingDays(end, -prefetchDays_);
    // A calendar that cannot step back, or a start not before the end, stops paging.
    if (!start || !(*start < end)) {
      setLoadingOlder(false);
      co_return;
    }
    // Up to and including the current track's start.
    const DateRange range = windowUpTo(*start, end);
    std::optional<TimelineTrack> older;
    try {
      older = co_await service.timelineTrack(range);
    } catch (...) {
      logFailure(kLog, "Loading older history", std::current_exception());
    }
    if (life.expired()) co_return;
    if (!older) {
      // The loading flag is cleared only if this task is still current, so a newer task's flag is
      // left alone.
      if (!stop.stop_requested() && epoch == trackEpoch_) setLoadingOlder(false);
      co_return;
    }
    // Checked again after the await, since apply may have replaced the track meanwhile.
    if (stop.stop_requested() || epoch != trackEpoch_ || !track_) co_return;
    // Pages meet at the track's first date, so frames already held are removed before the merge.
    const TimelineTrack fresh = withoutFramesOf(*older, *track_);
    if (!fresh.isEmpty()) {
      setLoadingOlder(false);
      // After a successful page the window resets, so the next page starts small again.
      setPrefetchDays(firstPagingDays);
      mergeOlder(fresh);
      co_return;
    }
    if (prefetchDays_ >= maxPagingDays) {
      setLoadingOlder(false);
      reachedHistoryStart_ = true;
      Q_EMIT pagingChanged();
      co_return;
    }
    setPrefetchDays(std::min(prefetchDays_ * 2, maxPagingDays));
  }
}

// Prepending shifts every index, so the selection is found again by its FrameRef.
void TimelineModel::mergeOlder(const TimelineTrack& older) {
  if (!track_) return;
  // The frame selected now, which may differ from the one selected when paging began.
  const auto selected = frameRef(selectedIndex_);
  track_ = track_->prepending(older);
  // As with a new track: the index follows the selected frame before the join is announced.
  bool reselected = false;
  if (selected) {
    if (const auto index = indexOf(*selected); index && *index != selectedIndex_) {
      selectedIndex_ = *index;
      reselected = true;
    }
  }
  Q_EMIT trackChanged();
  if (reselected) Q_EMIT selectedIndexChanged();
  bumpScrollGeneration();
}

// ---- Month actions ---------------------------------------------------------------------------

void TimelineModel::pointMonth(const QDateTime& date) {
  // Dates after now are clamped to now. The selection goes to the middle of the cursor's interval,
  // also capped at now.
  const QDateTime target = date > referenceDate_ ? referenceDate_ : date;
  month_->point(target);
  const auto& cursor = month_->cursor();
  if (!cursor) return;
  const QDateTime t = std::min(cursor->start.addMSecs(cursor->milliseconds() / 2), referenceDate_);
  if (track_) {
    const DateInterval day = calendar_.dayInterval(t);
    const auto index = track_->nearestIndex(t);
    // Selects in place only when the track covers the whole cursor day, up to now if the day is
    // not over. Otherwise it loads that day's window after monthLoadDelay.
    if (track_->range().lower <= day.start &&
        track_->range().upper >= std::min(referenceDate_, day.end) && index) {
      // A load still waiting for an earlier cursor position must not replace this selection.
      loadTask_.cancel();
      select(*index);
      return;
    }
  }
  load(dayRange(t), t, monthLoadDelay);
}

void TimelineModel::stepMonth(std::int64_t days, std::int64_t hours) {
  if (const auto date = month_->cursorDate(days, hours)) pointMonth(*date);
}

void TimelineModel::openMonthHour() {
  // Holds a copy of the pending load task and waits for it to end, so the hour scale is fitted to
  // the track that load brings.
  UiTask::spawn(mainThread_, [this, life = Life(life_), pending = loadTask_](std::stop_token stop) {
    return openHourAfter(life, stop, pending);
  });
}

asio::awaitable<void> TimelineModel::openHourAfter(Life life, std::stop_token stop,
                                                   UiTask pending) {
  co_await pending.ended();
  if (life.expired()) co_return;
  // Uses the width from the last setScale; if none was ever positive, setScale returns without
  // rescaling.
  setScale(TimelineScale::hour, trackWidth_);
}

// ---- The selected moment ---------------------------------------------------------------------

void TimelineModel::copyImage() {
  if (image() && desktop_) desktop_->copyImage(*image());
}

void TimelineModel::openSource() {
  const auto moment = selectedMoment();
  if (!moment || !desktop_) return;
  // Opens the moment's web address when it has one; otherwise it launches the captured
  // application.
  if (moment->url) {
    desktop_->openUrl(*moment->url);
  } else {
    desktop_->launchApplication(moment->app.bundleID);
  }
}

// ---- Setters that notify only on a change ----------------------------------------------------

void TimelineModel::setSelectedIndex(std::int64_t index) {
  if (selectedIndex_ == index) return;
  selectedIndex_ = index;
  Q_EMIT selectedIndexChanged();
}

void TimelineModel::setPointsPerFrame(double points) {
  if (pointsPerFrame_ == points) return;
  pointsPerFrame_ = points;
  Q_EMIT pointsPerFrameChanged();
}

void TimelineModel::setActiveScale(std::optional<TimelineScale> scale) {
  if (activeScale_ == scale) return;
  activeScale_ = scale;
  Q_EMIT activeScaleChanged();
}

void TimelineModel::setHasLoaded() {
  if (hasLoaded_) return;
  hasLoaded_ = true;
  Q_EMIT hasLoadedChanged();
}

void TimelineModel::setLoadingOlder(bool loading) {
  if (isLoadingOlder_ == loading) return;
  isLoadingOlder_ = loading;
  Q_EMIT pagingChanged();
}

void TimelineModel::setPrefetchDays(std::int64_t days) {
  if (prefetchDays_ == days) return;
  prefetchDays_ = days;
  Q_EMIT pagingChanged();
}

void TimelineModel::bumpScrollGeneration() {
  // Unlike the setters above, it always emits, so selecting the same index again still notifies
  // observers.
  ++scrollGeneration_;
  Q_EMIT scrollGenerationChanged();
}

}  // namespace tovi::ui
