/*
 * Keeps one search screen's state and drives its reads from the MemoryService as tasks on the
 * main-thread executor. A change to the query or a filter clears the results and, once activate
 * has run, cancels the keyed task and spawns runKeyed, which debounces a non-empty query and then
 * runs searchIn or loadRecentIn; each read compares searchKey before and after its await and drops
 * stale outcomes. Thumbnails go through their own queue: requestThumbnail collects asks,
 * startRequestedThumbnails ranks them by distance from the selection and spawns up to
 * thumbnailParallelLoads tasks, and a generation counter keeps loads from before a drop away from
 * the new bookkeeping. The life_ pointer, captured weakly, tells every continuation whether the
 * model still exists.
 */
#include "tovi/ui/search/search_model.h"

#include "tovi/ui/common/failure_log.h"

#include <QtCore/QCollator>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <asio/post.hpp>

#include <algorithm>
#include <thread>
#include <utility>

namespace tovi::ui {

const log::Category kLog{"Search"};

using model::AppRef;
using model::DateRange;
using model::SearchHit;

SearchModel::SearchModel(std::shared_ptr<model::MemoryService> service, QString query,
                         asio::any_io_executor mainThread, runtime::Clock& clock, Now now,
                         LocalCalendar calendar, QObject* parent)
    : QObject(parent),
      service_(std::move(service)),
      mainThread_(std::move(mainThread)),
      clock_(clock),
      now_(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      calendar_(std::move(calendar)),
      query_(std::move(query)) {}

// Cancels every task the model owns; the shared life_ member is destroyed after this body, so
// continuations that check their weak copy see it expired.
SearchModel::~SearchModel() {
  keyedTask_.cancel();
  filtersTask_.cancel();
  for (const UiTask& t : thumbnailTasks_) t.cancel();
}

std::size_t SearchModel::thumbnailParallelLoads() {
  // hardware_concurrency may return 0 when it cannot tell, and the floor of 2 covers that too.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

// Uses the untrimmed query, so "cat" and "cat " give different keys and outcomes of the earlier
// text are dropped.
QString SearchModel::searchKey() const {
  return query_ + QLatin1Char('|') + (appFilter_ ? appFilter_->bundleID : QString()) +
         QLatin1Char('|') + rawValue(timeFilter_);
}

QString SearchModel::filterKey() const {
  // Both fields of the application: two entries with one identifier are different filters.
  return appFilter_ ? appFilter_->bundleID + QChar(0x1f) + appFilter_->name + QLatin1Char('|') +
                          rawValue(timeFilter_)
                    : QStringLiteral("|") + rawValue(timeFilter_);
}

// Splits the trimmed query at whitespace and strips double quotes from the ends of each piece: for
// say "hello world" the terms are say, hello and world, and a piece made only of quotes gives no
// term.
QStringList SearchModel::highlightTerms() const {
  QStringList terms;
  QString piece;
  const QString text = trimmedQuery();
  auto flush = [&] {
    qsizetype from = 0;
    qsizetype to = piece.size();
    while (from < to && piece.at(from) == QLatin1Char('"')) ++from;
    while (to > from && piece.at(to - 1) == QLatin1Char('"')) --to;
    if (to > from) terms << piece.mid(from, to - from);
    piece.clear();
  };
  for (QChar c : text) {
    if (c.isSpace()) {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return terms;
}

const std::vector<SearchHit>& SearchModel::displayedHits() const {
  // A query of only spaces counts as empty here, so the grid shows the recent moments while the
  // field still holds those spaces.
  return trimmedQuery().isEmpty() ? recent_ : hits_;
}

std::optional<SearchHit> SearchModel::selectedHit() const {
  if (!selectedHitID_) return std::nullopt;
  // Only a selection among the displayed hits counts; an ID left from the other list gives none.
  for (const SearchHit& h : displayedHits()) {
    if (h.id() == *selectedHitID_) return h;
  }
  return std::nullopt;
}

bool SearchModel::isDisplayed(std::int64_t id) const { return displayedIndex(id).has_value(); }

std::optional<std::size_t> SearchModel::displayedIndex(std::int64_t id) const {
  const auto& shown = displayedHits();
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].id() == id) return i;
  return std::nullopt;
}

void SearchModel::setQuery(const QString& query) {
  // Compares the raw text, so adding a space restarts the work even though the trimmed query is
  // unchanged.
  if (query == query_) return;
  query_ = query;
  Q_EMIT queryChanged();
  clearResults();
  restartKeyedWork();
}

void SearchModel::setAppFilter(const std::optional<AppRef>& app) {
  if (app == appFilter_) return;
  appFilter_ = app;
  Q_EMIT appFilterChanged();
  clearResults();
  restartKeyedWork();
}

void SearchModel::setTimeFilter(SearchTimeFilter filter) {
  if (filter == timeFilter_) return;
  timeFilter_ = filter;
  Q_EMIT timeFilterChanged();
  clearResults();
  restartKeyedWork();
}

void SearchModel::clearQuery() {
  // setQuery clears only when the text changes; the second clearResults also clears when the query
  // was already empty.
  setQuery(QString());
  clearResults();
}

// Leaves the recent moments alone: only loadRecentIn replaces them.
void SearchModel::clearResults() {
  setHits({});
  setSelectedHitID(std::nullopt);
  setImages({});
  setHasSearched(false);
}

void SearchModel::activate() {
  // Runs once; before it the setters only clear, so nothing is read until the screen appears.
  if (isActive_) return;
  isActive_ = true;
  // The application choices load in their own task, which later key changes do not cancel.
  filtersTask_ = UiTask::spawn(
      mainThread_, [this, life = Life(life_)](std::stop_token) -> asio::awaitable<void> {
        if (life.expired()) co_return;
        co_await loadFilters();
      });
  restartKeyedWork();
}

void SearchModel::restartKeyedWork() {
  if (!isActive_) return;
  keyedTask_.cancel();
  // Thumbnail loads for the old list end with it; the generation raised here keeps their
  // completions from starting more loads.
  dropThumbnailRequests();
  // Only a non-empty query waits out the debounce, so clearing the query shows the recent moments
  // at once.
  const bool debounced = !trimmedQuery().isEmpty();
  keyedTask_ =
      UiTask::spawn(mainThread_, [this, life = Life(life_), debounced](std::stop_token stop) {
        return runKeyed(life, stop, debounced);
      });
}

asio::awaitable<void> SearchModel::runKeyed(Life life, std::stop_token stop, bool debounced) {
  // A model gone before the task ran leaves nothing to read.
  if (life.expired() || stop.stop_requested()) co_return;
  runtime::Clock& clock = clock_;
  if (debounced) {
    auto sleep = clock.sleepFor(searchDebounce, stop);
    co_await std::move(sleep);
  }
  // Checked again after the pause: a key change during it requests a stop, and the model may have
  // gone meanwhile.
  if (life.expired() || stop.stop_requested()) co_return;
  // The query is read again here, so the branch follows the current text rather than the text at
  // spawn time.
  if (trimmedQuery().isEmpty()) {
    auto op = loadRecentIn(life, stop);
    co_await std::move(op);
  } else {
    auto op = searchIn(life, stop);
    co_await std::move(op);
  }
}

asio::awaitable<void> SearchModel::search() {
  // A default stop_token never requests a stop, so a direct call is cut short only when the model
  // goes or the key changes.
  auto op = searchIn(Life(life_), std::stop_token());
  co_await std::move(op);
}

asio::awaitable<void> SearchModel::loadRecent() {
  auto op = loadRecentIn(Life(life_), std::stop_token());
  co_await std::move(op);
}

asio::awaitable<void> SearchModel::searchIn(Life life, std::stop_token stop) {
  const QString text = trimmedQuery();
  if (text.isEmpty()) {
    clearResults();
    co_return;
  }
  // hasSearched stays false while this search runs, so the grid keeps showing results rather than
  // no matches until it ends.
  setHasSearched(false);
  const QString key = searchKey();
  // The time range is computed from the current date at each search, so a filter such as today
  // follows the clock.
  model::SearchQuery query(text, appFilter_, searchRange(timeFilter_, now_(), calendar_));
  // A reference, not an owner: a call parked in the service must not keep the service alive.
  model::MemoryService& service = *service_;
  std::optional<std::vector<SearchHit>> found;
  try {
    auto op = service.search(std::move(query), resultLimit);
    found = co_await std::move(op);
  } catch (...) {
    // A failure is only logged; the code below then stores an empty, finished search.
    logFailure(kLog, "Searching", std::current_exception());
  }
  // Stale outcomes are dropped: hits for "cat" arriving after the query became "cats" are
  // discarded because the key changed.
  if (life.expired() || stop.stop_requested() || searchKey() != key) co_return;
  if (found) {
    std::optional<std::int64_t> first;
    // The first hit becomes the selection, so Return opens it without any arrow key.
    if (!found->empty()) first = found->front().id();
    setHits(std::move(*found));
    setSelectedHitID(first);
  } else {
    setHits({});
    setSelectedHitID(std::nullopt);
  }
  setHasSearched(true);
}

namespace {

std::optional<QUrl> pageOf(const std::optional<QString>& host) {
  if (!host) return std::nullopt;
  const QUrl url(QStringLiteral("https://") + *host, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

// A segment continues a found moment only when application, window title and page all match it.
bool sameRun(const model::TrackSegment& segment, const SearchHit& newer) {
  return segment.app == newer.moment.app && segment.title == newer.moment.windowTitle &&
         pageOf(segment.host) == newer.moment.url;
}

}  // namespace

asio::awaitable<void> SearchModel::loadRecentIn(Life life, std::stop_token stop) {
  const QDateTime now = now_();
  // anyTime, or a range the calendar cannot give, falls back to the last recentWindowSeconds
  // before now.
  const DateRange range = searchRange(timeFilter_, now, calendar_)
                              .value_or(DateRange(now.addSecs(-recentWindowSeconds), now));
  const QString key = searchKey();
  const QString filters = filterKey();
  const std::optional<AppRef> app = appFilter_;
  model::MemoryService& service = *service_;

  // A short range is one read. A longer one is read newest first, a day and then two days at a
  // time, until enough moments are found or the range is exhausted: one read of a month could hold
  // more frames than the memory hands out at once, and would move them all to pick twelve.
  const bool windowed = range.lower.secsTo(range.upper) > recentSingleReadSeconds;
  std::vector<SearchHit> found;
  QDateTime windowEnd = range.upper;
  // For last7Days the first read covers the newest day and each later read two days, clipped at
  // the range's start: one day, then two, two and two.
  std::int64_t windowSeconds = windowed ? recentWindowSeconds : range.lower.secsTo(range.upper);
  bool failed = false;
  bool first = true;
  while (found.size() < recentLimit) {
    const QDateTime windowStart =
        windowed ? std::max(range.lower, windowEnd.addSecs(-windowSeconds)) : range.lower;
    const DateRange window(windowStart, windowEnd);
    std::optional<model::TimelineTrack> track;
    try {
      auto op = service.timelineTrack(window);
      track = co_await std::move(op);
    } catch (...) {
      logFailure(kLog, "Reading the recent moments", std::current_exception());
    }
    if (life.expired() || stop.stop_requested() || searchKey() != key) co_return;
    // A failed read ends the loop; moments found in earlier windows are still kept below.
    if (!track) {
      failed = true;
      break;
    }
    const auto& segments = track->segments();
    bool firstOfWindow = true;
    // Segments are walked newest first, so found stays newest first across windows and stops at
    // recentLimit.
    for (auto s = segments.rbegin(); s != segments.rend() && found.size() < recentLimit; ++s) {
      if (app && s->app != *app) continue;
      // A segment whose last frame the track cannot give yields no moment.
      const auto frame = track->frame(s->frames.upper);
      if (!frame) continue;
      // A run cut by the boundary of two windows stays one moment: its newer part.
      if (firstOfWindow && !first && !found.empty() && sameRun(*s, found.back()) &&
          s->range.upper.secsTo(found.back().firstSeen) <=
              model::TimelineTrack::sessionGapSeconds) {
        // The merged moment keeps its newer end and takes this older segment's start.
        found.back().firstSeen = s->range.lower;
        firstOfWindow = false;
        continue;
      }
      firstOfWindow = false;
      model::Moment moment;
      moment.id = frame->id;
      moment.capturedAt = frame->capturedAt;
      moment.app = s->app;
      moment.windowTitle = s->title;
      moment.url = pageOf(s->host);
      found.push_back(SearchHit{std::move(moment), {}, s->range.lower, s->range.upper});
    }
    first = false;
    // Ends after one read when not windowed, or once a window has reached the range's start.
    if (!windowed || windowStart <= range.lower) break;
    // The next window ends one millisecond before this one began, so no instant is read twice.
    windowEnd = windowStart.addMSecs(-1);
    windowSeconds = recentSingleReadSeconds;
  }

  if (failed && found.empty()) {
    // What is shown stays, unless it was read for other filters: it would be wrong for these.
    if (recentFilterKey_ != filters) {
      recentFilterKey_ = filters;
      setRecent({});
      // The selection is cleared only while the recent list is what the grid displays.
      if (trimmedQuery().isEmpty()) setSelectedHitID(std::nullopt);
    }
    co_return;
  }
  std::optional<std::int64_t> selected;
  if (!found.empty()) selected = found.front().id();
  // Even an empty read is stored, and recentFilterKey_ records the filters the list now belongs
  // to.
  recentFilterKey_ = filters;
  setRecent(std::move(found));
  setSelectedHitID(selected);
}

asio::awaitable<void> SearchModel::loadFilters() {
  // The flag is set before any read, so the choices are read at most once, even when that read
  // fails.
  if (hasLoadedFilters_) co_return;
  hasLoadedFilters_ = true;
  Life life(life_);
  const QDateTime now = now_();
  // Choices come from the last filterHistoryDays of activity; no start date means no choices.
  const auto start = calendar_.addingDays(now, -filterHistoryDays);
  if (!start) co_return;
  model::MemoryService& service = *service_;
  std::optional<model::ActivityReport> report;
  try {
    auto op = service.activity(DateRange(*start, now));
    report = co_await std::move(op);
  } catch (...) {
    logFailure(kLog, "Reading the applications to filter by", std::current_exception());
  }
  if (life.expired() || !report) co_return;
  std::vector<AppRef> choices;
  QSet<QString> seen;
  for (const auto& total : report->apps) {
    // The first entry of each identifier is kept; later ones with the same identifier are dropped
    // even when named differently.
    if (seen.contains(total.app.bundleID)) continue;
    seen.insert(total.app.bundleID);
    choices.push_back(total.app);
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Sorted by name ignoring case with the default locale's collation; stable, so equal names keep
  // the report's order.
  std::stable_sort(choices.begin(), choices.end(), [&collator](const AppRef& a, const AppRef& b) {
    return collator.compare(a.name, b.name) < 0;
  });
  if (choices != appChoices_) {
    appChoices_ = std::move(choices);
    Q_EMIT appChoicesChanged();
  }
}

asio::awaitable<void> SearchModel::loadThumbnail(SearchHit hit) {
  auto op = loadThumbnailIn(Life(life_), std::stop_token(), std::move(hit));
  co_await std::move(op);
}

void SearchModel::requestThumbnail(const SearchHit& hit) {
  const std::int64_t id = hit.id();
  // A hit already loaded, loading or queued is not queued again.
  if (images_.contains(id) || std::ranges::count(loadingThumbnails_, id) > 0 ||
      std::ranges::any_of(wantedThumbnails_, [id](const SearchHit& h) { return h.id() == id; }))
    return;
  wantedThumbnails_.push_back(hit);
  // The cards of one layout pass ask one after another: they are ranked together on the next
  // turn of the main thread.
  if (thumbnailStartPosted_) return;
  thumbnailStartPosted_ = true;
  asio::post(mainThread_, [this, life = Life(life_)] {
    if (life.expired()) return;
    thumbnailStartPosted_ = false;
    startRequestedThumbnails();
  });
}

void SearchModel::startRequestedThumbnails() {
  // Finished tasks are pruned, and requests for hits that already have an image or left the
  // displayed list are dropped.
  std::erase_if(thumbnailTasks_, [](const UiTask& t) { return t.isFinished(); });
  std::erase_if(wantedThumbnails_, [this](const SearchHit& h) {
    return images_.contains(h.id()) || !isDisplayed(h.id());
  });
  // With no selection, or one not among the displayed hits, ranking starts from the first card.
  const std::size_t anchor =
      selectedHitID_ ? displayedIndex(*selectedHitID_).value_or(0) : std::size_t{0};
  // Nearest the selected card first; of two as near, the earlier one.
  const auto rank = [&](const SearchHit& h) {
    const std::size_t at = displayedIndex(h.id()).value_or(0);
    // Rank is the distance from the anchor, then the position: with anchor 4, cards 3 and 5 tie at
    // distance 1 and card 3 goes first.
    return std::make_pair(at > anchor ? at - anchor : anchor - at, at);
  };
  // Starts loads until the parallel limit is reached; each finishing load calls back here to fill
  // its slot.
  while (loadingThumbnails_.size() < thumbnailParallelLoads() && !wantedThumbnails_.empty()) {
    const auto nearest = std::ranges::min_element(
        wantedThumbnails_,
        [&](const SearchHit& a, const SearchHit& b) { return rank(a) < rank(b); });
    SearchHit hit = *nearest;
    wantedThumbnails_.erase(nearest);
    loadingThumbnails_.push_back(hit.id());
    thumbnailTasks_.push_back(
        UiTask::spawn(mainThread_, [this, life = Life(life_), hit = std::move(hit),
                                    generation = thumbnailGeneration_](std::stop_token stop) {
          return loadRequestedThumbnail(life, stop, hit, generation);
        }));
  }
}

asio::awaitable<void> SearchModel::loadRequestedThumbnail(Life life, std::stop_token stop,
                                                          SearchHit hit, std::uint64_t generation) {
  const std::int64_t id = hit.id();
  auto op = loadThumbnailIn(life, stop, std::move(hit));
  co_await std::move(op);
  // After a drop the bookkeeping belongs to the new list, so a load started before it leaves the
  // lists alone and starts nothing.
  if (life.expired() || generation != thumbnailGeneration_) co_return;
  std::erase(loadingThumbnails_, id);
  startRequestedThumbnails();
}

void SearchModel::dropThumbnailRequests() {
  for (const UiTask& t : thumbnailTasks_) t.cancel();
  thumbnailTasks_.clear();
  wantedThumbnails_.clear();
  loadingThumbnails_.clear();
  ++thumbnailGeneration_;
}

asio::awaitable<void> SearchModel::loadThumbnailIn(Life life, std::stop_token stop, SearchHit hit) {
  if (stop.stop_requested()) co_return;
  const std::int64_t id = hit.id();
  if (images_.contains(id)) co_return;
  model::MemoryService& service = *service_;
  std::optional<model::MemoryImage> image;
  try {
    auto op = service.image(id, thumbnailMaxSizePixels);
    image = co_await std::move(op);
  } catch (...) {
    logFailure(kLog, "Reading a result's thumbnail", std::current_exception());
  }
  if (life.expired() || stop.stop_requested() || !image) co_return;
  // The image is kept only for a hit still displayed and not already loaded by another call.
  if (!isDisplayed(id) || images_.contains(id)) co_return;
  images_.emplace(id, std::move(*image));
  Q_EMIT imagesChanged();
}

void SearchModel::select(const SearchHit& hit) { setSelectedHitID(hit.id()); }

void SearchModel::hover(const SearchHit& hit, bool inside) {
  if (inside) {
    // Entering the card already hovered emits nothing.
    if (hoveredHitID_ == hit.id()) return;
    hoveredHitID_ = hit.id();
    Q_EMIT hoveredHitIDChanged();
  } else if (hoveredHitID_ == hit.id()) {
    hoveredHitID_.reset();
    Q_EMIT hoveredHitIDChanged();
  }
}

void SearchModel::moveSelection(std::int64_t step) {
  const auto& shown = displayedHits();
  if (shown.empty()) return;
  std::int64_t position = 0;
  // With no selection, or one not displayed, moves start from the first hit: Right then selects
  // the second.
  if (selectedHitID_) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].id() == *selectedHitID_) {
        position = static_cast<std::int64_t>(i);
        break;
      }
    }
  }
  const auto last = static_cast<std::int64_t>(shown.size()) - 1;
  // Clamped at the ends: with 5 hits and index 3, Down asks for 6 and selects index 4.
  const std::int64_t target = std::clamp<std::int64_t>(position + step, 0, last);
  setSelectedHitID(shown[static_cast<std::size_t>(target)].id());
}

void SearchModel::setHits(std::vector<SearchHit> hits) {
  if (hits == hits_) return;
  hits_ = std::move(hits);
  Q_EMIT hitsChanged();
}

void SearchModel::setRecent(std::vector<SearchHit> recent) {
  if (recent == recent_) return;
  recent_ = std::move(recent);
  Q_EMIT recentChanged();
}

void SearchModel::setSelectedHitID(std::optional<std::int64_t> id) {
  if (id == selectedHitID_) return;
  selectedHitID_ = id;
  Q_EMIT selectedHitIDChanged();
}

void SearchModel::setHasSearched(bool value) {
  if (value == hasSearched_) return;
  hasSearched_ = value;
  Q_EMIT hasSearchedChanged();
}

void SearchModel::setImages(std::map<std::int64_t, model::MemoryImage> images) {
  // Clearing an already empty map emits nothing; any other replacement emits, even when the
  // contents are unchanged.
  if (images.empty() && images_.empty()) return;
  images_ = std::move(images);
  Q_EMIT imagesChanged();
}

}  // namespace tovi::ui
