#pragma once
// The state of one search screen: the query as typed, the application and time filters, the hits
// of the last search, the recent moments shown while the query is empty, the selection and hover
// of the result grid and the thumbnails of the displayed hits. Main thread only; it reaches
// recorded data only through the MemoryService and never shows a failed call.
//
// Each change of the search key (query as typed, application, time filter) cancels the running
// work and starts anew: a non-empty query is searched after a 150 ms pause on the injected clock,
// an empty one shows the recent moments at once. Outcomes that arrive after the key changed are
// dropped.
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "tovi/model/memory_service.h"
#include "tovi/runtime/clock.h"
#include "tovi/ui/common/local_calendar.h"
#include "tovi/ui/common/ui_task.h"
#include "tovi/ui/search/search_time_filter.h"

namespace tovi::ui {

class SearchModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY hasSearchedChanged)
  Q_PROPERTY(qint64 selectedHitID READ selectedHitIDOrNone NOTIFY selectedHitIDChanged)
  Q_PROPERTY(qint64 hoveredHitID READ hoveredHitIDOrNone NOTIFY hoveredHitIDChanged)

 public:
  using Duration = runtime::Clock::duration;
  using Now = std::function<QDateTime()>;

  static constexpr std::int64_t resultLimit = 60;
  static constexpr Duration searchDebounce = std::chrono::milliseconds(150);
  static constexpr std::int64_t resultColumnCount = 3;
  static constexpr std::size_t recentLimit = 12;
  static constexpr std::int64_t filterHistoryDays = 7;
  static constexpr std::int64_t thumbnailMaxSizePixels = 720;
  static constexpr std::int64_t recentWindowSeconds = 86400;
  // Longer ranges are read for recent moments newest first, one window at a time, so that no
  // single read holds more frames than the memory allows.
  static constexpr std::int64_t recentSingleReadSeconds = 2 * 86400;

  // `now` gives the current date (the system clock unless a test injects one); `clock` times the
  // debounce.
  SearchModel(std::shared_ptr<model::MemoryService> service, QString query,
              asio::any_io_executor mainThread, runtime::Clock& clock, Now now = {},
              LocalCalendar calendar = LocalCalendar(), QObject* parent = nullptr);
  ~SearchModel() override;

  // State.
  const QString& query() const { return query_; }
  const std::optional<model::AppRef>& appFilter() const { return appFilter_; }
  SearchTimeFilter timeFilter() const { return timeFilter_; }
  const std::vector<model::AppRef>& appChoices() const { return appChoices_; }
  const std::vector<model::SearchHit>& hits() const { return hits_; }
  const std::vector<model::SearchHit>& recent() const { return recent_; }
  std::optional<std::int64_t> selectedHitID() const { return selectedHitID_; }
  std::optional<std::int64_t> hoveredHitID() const { return hoveredHitID_; }
  const std::map<std::int64_t, model::MemoryImage>& images() const { return images_; }
  bool hasSearched() const { return hasSearched_; }
  qint64 selectedHitIDOrNone() const { return selectedHitID_.value_or(-1); }
  qint64 hoveredHitIDOrNone() const { return hoveredHitID_.value_or(-1); }

  // Derived.
  QString trimmedQuery() const { return query_.trimmed(); }
  QString searchKey() const;
  QStringList highlightTerms() const;
  const std::vector<model::SearchHit>& displayedHits() const;
  std::optional<model::SearchHit> selectedHit() const;

  // Changes; each one that changes the value clears the results and restarts the keyed work.
  void setQuery(const QString& query);
  void setAppFilter(const std::optional<model::AppRef>& app);
  void setTimeFilter(SearchTimeFilter filter);

  // Shows the screen's first results (recent moments or the debounced search) and loads the
  // application choices; called once the screen is on screen.
  void activate();

  // The operations, each awaitable on its own (the keyed work and tests call them).
  asio::awaitable<void> search();
  asio::awaitable<void> loadRecent();
  asio::awaitable<void> loadFilters();
  asio::awaitable<void> loadThumbnail(model::SearchHit hit);
  // Asks for a hit's thumbnail as its card appears. The pictures asked for are loaded side by
  // side, thumbnailParallelLoads() at a time, those of the cards nearest the selected one first
  // (the first card when nothing is selected); a hit that left the list is no longer loaded.
  void requestThumbnail(const model::SearchHit& hit);
  // How many thumbnails load at once: one per processor, at least two.
  static std::size_t thumbnailParallelLoads();

  void select(const model::SearchHit& hit);
  void hover(const model::SearchHit& hit, bool inside);
  // Moves by a signed number of hits, clamped to the first and last displayed hit.
  void moveSelection(std::int64_t step);
  void clearQuery();

 Q_SIGNALS:
  void queryChanged();
  void appFilterChanged();
  void timeFilterChanged();
  void appChoicesChanged();
  void hitsChanged();
  void recentChanged();
  void selectedHitIDChanged();
  void hoveredHitIDChanged();
  void imagesChanged();
  void hasSearchedChanged();

 private:
  using Life = std::weak_ptr<int>;

  void clearResults();
  void restartKeyedWork();
  asio::awaitable<void> runKeyed(Life life, std::stop_token stop, bool debounced);
  asio::awaitable<void> searchIn(Life life, std::stop_token stop);
  asio::awaitable<void> loadRecentIn(Life life, std::stop_token stop);
  asio::awaitable<void> loadThumbnailIn(Life life, std::stop_token stop, model::SearchHit hit);
  asio::awaitable<void> loadRequestedThumbnail(Life life, std::stop_token stop,
                                               model::SearchHit hit, std::uint64_t generation);
  void startRequestedThumbnails();
  void dropThumbnailRequests();
  std::optional<std::size_t> displayedIndex(std::int64_t id) const;
  QString filterKey() const;
  bool isDisplayed(std::int64_t id) const;

  void setHits(std::vector<model::SearchHit> hits);
  void setRecent(std::vector<model::SearchHit> recent);
  void setSelectedHitID(std::optional<std::int64_t> id);
  void setHasSearched(bool value);
  void setImages(std::map<std::int64_t, model::MemoryImage> images);

  std::shared_ptr<model::MemoryService> service_;
  asio::any_io_executor mainThread_;
  runtime::Clock& clock_;
  Now now_;
  LocalCalendar calendar_;

  QString query_;
  std::optional<model::AppRef> appFilter_;
  SearchTimeFilter timeFilter_ = SearchTimeFilter::anyTime;
  std::vector<model::AppRef> appChoices_;
  std::vector<model::SearchHit> hits_;
  std::vector<model::SearchHit> recent_;
  QString recentFilterKey_;  // the filters the recent moments were read for
  std::optional<std::int64_t> selectedHitID_;
  std::optional<std::int64_t> hoveredHitID_;
  std::map<std::int64_t, model::MemoryImage> images_;
  bool hasSearched_ = false;
  bool hasLoadedFilters_ = false;
  bool isActive_ = false;

  UiTask keyedTask_;
  UiTask filtersTask_;
  std::vector<UiTask> thumbnailTasks_;
  std::vector<model::SearchHit> wantedThumbnails_;  // asked for, not started yet
  std::vector<std::int64_t> loadingThumbnails_;     // started, not ended yet
  std::uint64_t thumbnailGeneration_ = 0;           // raised when the requests are dropped
  bool thumbnailStartPosted_ = false;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
