#pragma once
// The one state object of an open timeline: the loaded stretch of history, the selected frame,
// the zoom, the selected frame's picture (debounced, cached, neighbours prefetched), paging into
// older history and the month actions. Main thread only; it reaches recorded data only through
// the MemoryService, and its present is the date it was opened at, never the clock.
//
// Asynchronous work runs as tasks on the main-thread executor that hold the model weakly: after
// each suspension they check their cancellation and that the model still exists. Late results
// are told apart by the count of track replacements (the epoch), by load serials and by frame ids.
#include <QtCore/QDateTime>
#include <QtCore/QObject>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/desktop_actions.h"
#include "tovi/ui/common/local_calendar.h"
#include "tovi/ui/common/ui_task.h"
#include "tovi/ui/timeline/timeline_month.h"
#include "tovi/ui/timeline/timeline_scale.h"

namespace tovi::ui {

class TimelineModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
  Q_PROPERTY(double pointsPerFrame READ pointsPerFrame NOTIFY pointsPerFrameChanged)
  Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
  Q_PROPERTY(qint64 scrollGeneration READ scrollGeneration NOTIFY scrollGenerationChanged)
  Q_PROPERTY(
      bool isChoosingDate READ isChoosingDate WRITE setChoosingDate NOTIFY isChoosingDateChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

 public:
  using Duration = runtime::Clock::duration;

  static constexpr TimelineScale initialScale = TimelineScale::sixHours;
  static constexpr Duration imageDebounce = std::chrono::milliseconds(60);
  static constexpr Duration prefetchPause = std::chrono::milliseconds(40);
  static constexpr Duration monthLoadDelay = std::chrono::milliseconds(80);
  static constexpr std::int64_t maxPixelSize = 2000;
  static constexpr std::size_t imageCacheCapacity = 7;
  static constexpr std::array<std::int64_t, 6> neighbourOffsets{1, -1, 2, -2, 3, -3};
  static constexpr std::int64_t pagingThreshold = 200;
  static constexpr std::int64_t firstPagingDays = 2;
  static constexpr std::int64_t maxPagingDays = 365;

  // A frame named so that it survives a change of indices (a join of older history).
  struct FrameRef {
    std::int64_t id = 0;
    QDateTime capturedAt;
  };

  TimelineModel(std::shared_ptr<model::MemoryService> service, QDateTime now, double pointsPerFrame,
                asio::any_io_executor mainThread, runtime::Clock& clock,
                std::shared_ptr<DesktopActions> desktop, LocalCalendar calendar = LocalCalendar(),
                QObject* parent = nullptr);
  ~TimelineModel() override;

  // State.
  const std::optional<model::TimelineTrack>& track() const { return track_; }
  qint64 selectedIndex() const { return selectedIndex_; }
  double pointsPerFrame() const { return pointsPerFrame_; }
  std::optional<TimelineScale> activeScale() const { return activeScale_; }
  const std::optional<model::MemoryImage>& image() const { return image_; }
  bool hasImage() const { return image_.has_value(); }
  bool hasLoaded() const { return hasLoaded_; }
  qint64 scrollGeneration() const { return scrollGeneration_; }
  bool isChoosingDate() const { return isChoosingDate_; }
  double trackWidth() const { return trackWidth_; }
  const QDateTime& referenceDate() const { return referenceDate_; }
  const LocalCalendar& calendar() const { return calendar_; }
  TimelineMonth& month() { return *month_; }
  const TimelineMonth& month() const { return *month_; }
  bool isLoadingOlder() const { return isLoadingOlder_; }
  bool reachedHistoryStart() const { return reachedHistoryStart_; }
  std::int64_t prefetchDays() const { return prefetchDays_; }
  // Ids of the cached pictures, stored earliest first.
  const std::vector<std::int64_t>& cachedOrder() const { return cachedOrder_; }

  // Derived.
  std::optional<model::TrackFrame> selectedFrame() const;
  std::optional<model::TrackSegment> selectedSegment() const;
  QDateTime selectedDate() const;
  std::optional<model::Moment> selectedMoment() const;
  bool canOpenMoment() const { return selectedFrame().has_value(); }
  bool isEmpty() const;
  bool canGoNow() const;

  // The window from the start of the day before `date` up to and including `date`.
  model::DateRange historyRange(const QDateTime& date) const;

  // Loading and jumping.
  asio::awaitable<void> load(std::stop_token stop = {});
  void load(const model::DateRange& range, const QDateTime& selecting, Duration delay);
  void jump(const QDateTime& date);
  void jumpToToday();
  void jumpToYesterday();

  // Selection.
  void select(std::int64_t index);
  void reportScrolledIndex(std::int64_t index);
  void step(std::int64_t frames) { select(selectedIndex_ + frames); }
  void stepSegment(std::int64_t runs);
  void setChoosingDate(bool choosing);

  // The scrubber's callbacks, run after the current event: the frame is named now by its index and
  // found again when the call runs, so a join of older history in between does not shift it.
  void deferSelect(std::int64_t index);
  void deferReportScrolled(std::int64_t index);
  void deferPrefetchIfNeeded(std::int64_t visibleLowerBound);
  std::optional<FrameRef> frameRef(std::int64_t index) const;
  std::optional<std::int64_t> indexOf(const FrameRef& frame) const;

  // Zoom.
  void setScale(TimelineScale scale, double trackWidth);
  void applyInitialScale(double trackWidth);
  void zoom(double factor, std::int64_t keeping);

  // Paging into older history.
  void prefetchIfNeeded(std::int64_t visibleLowerBound);

  // Month actions.
  void pointMonth(const QDateTime& date);
  void stepMonth(std::int64_t days, std::int64_t hours);
  void openMonthHour();

  // The selected moment.
  void copyImage();
  void openSource();

 Q_SIGNALS:
  void trackChanged();
  void selectedIndexChanged();
  void pointsPerFrameChanged();
  void activeScaleChanged();
  void imageChanged();
  void hasLoadedChanged();
  void scrollGenerationChanged();
  void isChoosingDateChanged();
  void pagingChanged();

 private:
  using Life = std::weak_ptr<int>;

  model::DateRange dayRange(const QDateTime& date) const;
  void apply(model::TimelineTrack track, const QDateTime& selecting);
  bool claimLoad(std::uint64_t serial);
  asio::awaitable<void> runLoad(Life life, std::stop_token stop, std::uint64_t serial,
                                model::DateRange range, QDateTime selecting, Duration delay);

  void updateImage(bool debounced);
  asio::awaitable<void> loadImage(Life life, std::stop_token stop, std::int64_t id,
                                  std::uint64_t epoch, bool debounced);
  void store(model::MemoryImage image, std::int64_t id);
  void prefetchNeighbours(std::int64_t around, std::uint64_t epoch);
  asio::awaitable<void> prefetch(Life life, std::stop_token stop,
                                 std::vector<model::TrackFrame> frames, std::uint64_t epoch);

  asio::awaitable<void> loadOlder(Life life, std::stop_token stop, std::uint64_t epoch);
  void mergeOlder(const model::TimelineTrack& older);

  asio::awaitable<void> openHourAfter(Life life, std::stop_token stop, UiTask pending);
  template <class Call>
  void defer(std::int64_t index, Call call);

  void setSelectedIndex(std::int64_t index);
  void setPointsPerFrame(double points);
  void setActiveScale(std::optional<TimelineScale> scale);
  void setImage(std::optional<model::MemoryImage> image);
  void setHasLoaded();
  void setLoadingOlder(bool loading);
  void setPrefetchDays(std::int64_t days);
  void bumpScrollGeneration();

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  runtime::Clock& clock_;
  std::shared_ptr<DesktopActions> desktop_;
  LocalCalendar calendar_;
  QDateTime referenceDate_;
  std::unique_ptr<TimelineMonth> month_;

  std::optional<model::TimelineTrack> track_;
  std::int64_t selectedIndex_ = 0;
  double pointsPerFrame_ = TimelineMetrics::defaultPointsPerFrame;
  std::optional<TimelineScale> activeScale_;
  std::optional<model::MemoryImage> image_;
  bool hasLoaded_ = false;
  std::int64_t scrollGeneration_ = 0;
  bool isChoosingDate_ = false;
  bool appliedInitialScale_ = false;
  double trackWidth_ = 0;

  std::int64_t prefetchDays_ = firstPagingDays;
  bool reachedHistoryStart_ = false;
  bool isLoadingOlder_ = false;
  std::uint64_t trackEpoch_ = 0;
  // Every history load takes the next serial; a result applies only when no later load has.
  std::uint64_t nextLoadSerial_ = 0;
  std::uint64_t appliedLoadSerial_ = 0;

  std::map<std::int64_t, model::MemoryImage> cachedImages_;
  std::vector<std::int64_t> cachedOrder_;

  UiTask loadTask_;
  UiTask olderTask_;
  UiTask imageTask_;
  UiTask prefetchTask_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
