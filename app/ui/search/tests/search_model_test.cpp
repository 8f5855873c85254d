/*
 * Tests SearchModel against a fake memory service that records each call, which the test then
 * resolves or fails by index. Work runs on an asio io_context that the fixture polls by hand, with
 * a manual clock and a fixed now, so debouncing, searches, recent-moment reads, filter choices and
 * thumbnails all happen in a set order. Each test drives the model, pumps the queue with poll or
 * advance, and answers the fake's pending calls. It then checks the model's state and the
 * arguments the model sent.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "tovi/model/memory_conventions.h"
#include "tovi/model/testing/fake_memory_service.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/ui/search/search_keyboard.h"
#include "tovi/ui/search/search_model.h"
#include "tovi_qt_printers.h"

namespace tovi::ui {
namespace {

using model::ActivityReport;
using model::AppRef;
using model::AppTotal;
using model::DateRange;
using model::SearchHit;
using model::TimelineTrack;
using model::TrackFrame;
using model::TrackSegment;
using namespace std::chrono_literals;

QTimeZone london() { return QTimeZone(QByteArrayLiteral("Europe/London")); }
// Builds times in a named zone, so calendar-day ranges come out the same on every machine.
QDateTime at(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), london());
}

const AppRef editor("org.gnome.TextEditor", "Text Editor");
const AppRef browser("org.mozilla.firefox", "Firefox");

// Offsets the capture time by the id in seconds, so a higher id is a later moment. Each hit has
// one "invoice" line, and its first and last sightings equal its capture time.
SearchHit hit(std::int64_t id) {
  model::Moment m;
  m.id = id;
  m.capturedAt = at(2025, 3, 12, 10).addSecs(id);
  m.app = editor;
  return SearchHit{m,
                   {model::TextLine{QStringLiteral("invoice"), QRectF(0.1, 0.1, 0.2, 0.05)}},
                   m.capturedAt,
                   m.capturedAt};
}

std::vector<SearchHit> hits(std::int64_t from, std::int64_t count) {
  std::vector<SearchHit> list;
  for (std::int64_t i = 0; i < count; ++i) list.push_back(hit(from + i));
  return list;
}

// Builds a tiny image whose pixel buffer fills exactly one row of bytesPerLine.
model::MemoryImage picture() {
  model::MemoryImage image;
  image.width = 2;
  image.height = 1;
  image.bytesPerLine = 8;
  image.pixels = QByteArray(8, '\x7f');
  return image;
}

struct SegmentSpec {
  AppRef app;
  std::optional<QString> host;
  QDateTime start;
  int frames = 2;  // 2 s apart
};

// Segments in order, each with its frames; frame ids count from `firstId`.
TimelineTrack track(const DateRange& range, const std::vector<SegmentSpec>& specs,
                    std::int64_t firstId = 1) {
  // Frame ids are firstId plus the frame's overall index, and each segment's frames pair holds
  // inclusive indices into the frame list. For example, three specs of 2 frames with firstId 1
  // give ids 1-2, 3-4 and 5-6, with frames {0,1}, {2,3} and {4,5}.
  std::vector<TrackFrame> frames;
  std::vector<TrackSegment> segments;
  for (const SegmentSpec& s : specs) {
    TrackSegment seg;
    seg.id = static_cast<std::int64_t>(segments.size());
    seg.app = s.app;
    seg.host = s.host;
    seg.title = QStringLiteral("Window of ") + s.app.name;
    seg.frames = {static_cast<std::int64_t>(frames.size()),
                  static_cast<std::int64_t>(frames.size()) + s.frames - 1};
    seg.range = DateRange(s.start, s.start.addSecs(2 * (s.frames - 1)));
    for (int i = 0; i < s.frames; ++i) {
      frames.push_back({firstId + static_cast<std::int64_t>(frames.size()), s.start.addSecs(2 * i),
                        0.1, seg.id});
    }
    segments.push_back(seg);
  }
  return TimelineTrack(range, std::move(frames), std::move(segments));
}

class SearchModelTest : public ::testing::Test {
 protected:
  asio::io_context io;
  runtime::ManualClock clock;
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  // Fixed at 12 Mar 2025 15:20 and read through the lambda in make, so expected ranges can be
  // written exactly.
  QDateTime now = at(2025, 3, 12, 15, 20);
  std::unique_ptr<SearchModel> model;

  void SetUp() override { make(QString()); }
  void TearDown() override { model.reset(); }

  void make(const QString& query) {
    model = std::make_unique<SearchModel>(
        memory, query, io.get_executor(), clock, [this] { return now; }, LocalCalendar(london()));
  }
  // The restart is needed because an io_context that has run out of work stays stopped. poll runs
  // only ready handlers and never blocks.
  void poll() {
    io.restart();
    io.poll();
  }
  // Polls before moving the clock so timers started by queued work are armed, then polls again to
  // run those that came due.
  void advance(runtime::Clock::duration d) {
    poll();
    clock.advance(d);
    poll();
  }
  // Spawns the operation detached and polls once, so it runs until it waits on a fake call.
  void run(asio::awaitable<void> op) {
    asio::co_spawn(io, std::move(op), asio::detached);
    poll();
  }
  model::SearchQuery searchRequest(std::size_t i) const {
    return std::get<0>(memory->searchCalls.arguments(i));
  }
  DateRange trackRequest(std::size_t i) const {
    return std::get<0>(memory->timelineTrackCalls.arguments(i));
  }
  // Activates the model and answers its first requests (choices and recent moments) with nothing.
  void activateQuietly() {
    model->activate();
    poll();
    if (memory->activityCalls.isPending(0)) memory->activityCalls.resolve(0, ActivityReport{});
    // A track read may not have been made, so the count is checked before asking whether it is
    // pending.
    if (memory->timelineTrackCalls.count() > 0 && memory->timelineTrackCalls.isPending(0)) {
      memory->timelineTrackCalls.resolve(0, TimelineTrack());
    }
    poll();
  }
};

// Each edit restarts the debounce, and the search goes out more than 100 ms and at most 150 ms
// after the last one. The text is trimmed, and anyTime sends no range.
TEST_F(SearchModelTest, TypingIsDebouncedAndSearchedOnceWithTheTrimmedText) {
  activateQuietly();
  model->setQuery("inv");
  advance(100ms);
  model->setQuery("invoice ");
  advance(100ms);
  EXPECT_EQ(memory->searchCalls.count(), 0u);
  advance(50ms);
  ASSERT_EQ(memory->searchCalls.count(), 1u);
  EXPECT_EQ(searchRequest(0).text, "invoice");
  EXPECT_EQ(std::get<1>(memory->searchCalls.arguments(0)), 60);
  EXPECT_EQ(searchRequest(0).range, std::nullopt);
  // Stays false until the answer has arrived.
  EXPECT_FALSE(model->hasSearched());

  memory->searchCalls.resolve(0, hits(1, 4));
  poll();
  EXPECT_TRUE(model->hasSearched());
  EXPECT_EQ(model->displayedHits(), hits(1, 4));
  // The first hit becomes selected as soon as the results land.
  EXPECT_EQ(model->selectedHitID(), 1);

  // A trailing space changes the key and clears the results, but not the text searched.
  const QString key = model->searchKey();
  model->setQuery("invoice  ");
  EXPECT_NE(model->searchKey(), key);
  EXPECT_TRUE(model->hits().empty());
  EXPECT_EQ(model->selectedHitID(), std::nullopt);
  EXPECT_FALSE(model->hasSearched());
  advance(150ms);
  ASSERT_EQ(memory->searchCalls.count(), 2u);
  EXPECT_EQ(searchRequest(1).text, "invoice");

  // No hits: completed, nothing selected. A failure looks the same.
  memory->searchCalls.resolve(1, {});
  poll();
  EXPECT_TRUE(model->hasSearched());
  EXPECT_EQ(model->selectedHitID(), std::nullopt);
  model->setQuery("receipt");
  advance(150ms);
  // A failed search marks the search done with no hits, exactly like an empty answer.
  memory->searchCalls.fail(2, std::runtime_error("store closed"));
  poll();
  EXPECT_TRUE(model->hasSearched());
  EXPECT_TRUE(model->hits().empty());
}

// The key joins the query, the app id and the time filter's raw value. An answer that arrives
// after the key has changed is dropped.
TEST_F(SearchModelTest, AKeyChangeWhileSearchingDropsTheOldOutcome) {
  activateQuietly();
  model->setQuery("invoice");
  advance(150ms);
  ASSERT_EQ(memory->searchCalls.count(), 1u);
  model->setAppFilter(browser);
  EXPECT_EQ(model->searchKey(), "invoice|org.mozilla.firefox|anyTime");
  memory->searchCalls.resolve(0, hits(1, 3));
  poll();
  EXPECT_TRUE(model->hits().empty());
  EXPECT_EQ(model->selectedHitID(), std::nullopt);
  EXPECT_FALSE(model->hasSearched());

  // The new key's search carries the filters.
  model->setTimeFilter(SearchTimeFilter::last7Days);
  advance(150ms);
  ASSERT_EQ(memory->searchCalls.count(), 2u);
  EXPECT_EQ(searchRequest(1).app, browser);
  // last7Days is worked out from the fixed now: 5 Mar 15:20 to 12 Mar 15:20.
  EXPECT_EQ(searchRequest(1).range, DateRange(at(2025, 3, 5, 15, 20), now));
  memory->searchCalls.resolve(1, hits(7, 2));
  poll();
  EXPECT_EQ(model->selectedHitID(), 7);
}

// A model dropped right after it was activated (a search screen closed at once) reads nothing
// of itself and asks the memory for nothing once it is gone.
TEST_F(SearchModelTest, AModelDroppedBeforeItsWorkRanAsksNothing) {
  // Covers an empty query, which would read recent moments, and a real query, which would search.
  for (const QString& query : {QString(), QStringLiteral("invoice")}) {
    make(query);
    model->activate();
    model.reset();
    // A full second, well past the debounce, so any queued or timed work would already have run.
    advance(std::chrono::seconds(1));
    EXPECT_EQ(memory->searchCalls.count(), 0u) << query.toStdString();
    EXPECT_EQ(memory->timelineTrackCalls.count(), 0u) << query.toStdString();
  }
}

TEST_F(SearchModelTest, SelectionStepsClampAndHoverLeavesOthersAlone) {
  model->setQuery("x");
  run(model->search());
  memory->searchCalls.resolve(0, hits(1, 6));
  poll();
  struct Step {
    std::int64_t from;  // 99 is not displayed: counts as nothing selected
    std::int64_t step;
    std::int64_t to;
  };
  // With nothing selected, the step starts from the first hit: +1 lands on id 2 and -1 clamps to
  // id 1. Stepping 5 by 3 clamps at id 6, and 2 by -3 clamps at id 1.
  for (const Step& s :
       std::vector<Step>{{99, 1, 2}, {99, -1, 1}, {5, 3, 6}, {2, -3, 1}, {6, 1, 6}, {4, -1, 3}}) {
    SCOPED_TRACE(testing::Message() << s.from << " by " << s.step);
    model->select(hit(s.from));
    EXPECT_EQ(model->selectedHit().has_value(), s.from != 99);
    model->moveSelection(s.step);
    EXPECT_EQ(model->selectedHitID(), s.to);
  }

  // Leaving a hit that isn't hovered changes nothing, while leaving the hovered hit clears the
  // hover.
  model->hover(hit(2), true);
  model->hover(hit(3), false);
  EXPECT_EQ(model->hoveredHitID(), 2);
  model->hover(hit(2), false);
  EXPECT_EQ(model->hoveredHitID(), std::nullopt);
}

TEST_F(SearchModelTest, HighlightTerms) {
  // Quoted phrases split into their words, and empty quotes are dropped. A quote inside a word
  // stays part of it. Tabs and newlines separate terms, and text such as app:firefox is a plain
  // term.
  const std::vector<std::pair<QString, QStringList>> cases{
      {"  \"quarterly report\" draft ", {"quarterly", "report", "draft"}},
      {"\"\" a\"b it's\n\tapp:firefox a", {"a\"b", "it's", "app:firefox", "a"}},
      {"   ", {}},
  };
  for (const auto& [query, terms] : cases) {
    model->setQuery(query);
    EXPECT_EQ(model->highlightTerms(), terms) << query.toStdString();
  }
}

// A whitespace query shows recent moments without a search. Under anyTime the track read covers
// the last 86400 s before now.
TEST_F(SearchModelTest, AnEmptyQueryShowsRecentMomentsNewestFirst) {
  model->setQuery("   ");
  model->setAppFilter(browser);
  model->activate();
  poll();
  EXPECT_EQ(memory->searchCalls.count(), 0u);
  ASSERT_EQ(memory->timelineTrackCalls.count(), 1u);
  EXPECT_EQ(trackRequest(0), DateRange(now.addSecs(-86400), now));
  // The browser twice (one with a host), the editor between; a segment whose last frame lies
  // outside the track gives nothing.
  TimelineTrack t = track(trackRequest(0), {{browser, "example.org", at(2025, 3, 12, 9)},
                                            {editor, std::nullopt, at(2025, 3, 12, 10)},
                                            {browser, std::nullopt, at(2025, 3, 12, 11)}});
  std::vector<TrackSegment> segments = t.segments();
  // Its frame indices 6 to 9 run past the six frames in the track.
  TrackSegment broken = segments.back();
  broken.id = 3;
  broken.frames = {6, 9};
  segments.push_back(broken);
  t = TimelineTrack(t.range(), t.frames(), segments);
  memory->timelineTrackCalls.resolve(0, t);
  poll();
  // Only the two intact browser segments are left, since the app filter drops the editor and the
  // broken segment gives nothing. Each moment takes its segment's last frame id, its host as an
  // https URL, and its first and last frame times as first and last seen.
  ASSERT_EQ(model->recent().size(), 2u);
  EXPECT_EQ(model->displayedHits(), model->recent());
  EXPECT_EQ(model->recent()[0].moment.id, 6);
  EXPECT_EQ(model->recent()[0].moment.url, std::nullopt);
  EXPECT_EQ(model->recent()[1].moment.id, 2);
  EXPECT_EQ(model->recent()[1].moment.url, QUrl("https://example.org"));
  EXPECT_EQ(model->recent()[1].firstSeen, at(2025, 3, 12, 9));
  EXPECT_EQ(model->recent()[1].lastSeen, at(2025, 3, 12, 9, 0, 2));
  EXPECT_EQ(model->recent()[1].moment.windowTitle, "Window of Firefox");
  // The newest recent moment is selected, yet hasSearched stays false because no text search ran.
  EXPECT_EQ(model->selectedHitID(), 6);
  EXPECT_FALSE(model->hasSearched());

  // Yesterday's segments, newest first; a failure keeps the list of the same filters.
  model->setTimeFilter(SearchTimeFilter::yesterday);
  poll();
  ASSERT_EQ(memory->timelineTrackCalls.count(), 2u);
  // Yesterday's range ends one millisecond before midnight.
  EXPECT_EQ(trackRequest(1),
            DateRange(at(2025, 3, 11, 0), at(2025, 3, 11, 23, 59, 59).addMSecs(999)));
}

// A failed reload under the same filters keeps the list and the selection of id 2, the last frame
// of the single segment. After a filter change, a failure leaves the list empty.
TEST_F(SearchModelTest, AFailedRecentReadKeepsItsListButNotAnotherFiltersList) {
  model->activate();
  poll();
  const TimelineTrack t = track(trackRequest(0), {{editor, std::nullopt, at(2025, 3, 12, 10)}});
  memory->timelineTrackCalls.resolve(0, t);
  poll();
  ASSERT_EQ(model->recent().size(), 1u);
  run(model->loadRecent());
  memory->timelineTrackCalls.fail(1, std::runtime_error("busy"));
  poll();
  EXPECT_EQ(model->recent().size(), 1u);
  EXPECT_EQ(model->selectedHitID(), 2);

  model->setAppFilter(browser);
  poll();
  memory->timelineTrackCalls.fail(2, std::runtime_error("busy"));
  poll();
  EXPECT_TRUE(model->recent().empty());
  EXPECT_EQ(model->selectedHitID(), std::nullopt);
}

// The first window is the last day. Each later window ends 1 ms before the previous lower bound
// and spans two days, and reading stops once 12 runs are found.
TEST_F(SearchModelTest, LongRangesAreReadInNewestFirstWindowsUntilTwelveAreFound) {
  model->setTimeFilter(SearchTimeFilter::last30Days);
  model->activate();
  poll();
  ASSERT_EQ(memory->timelineTrackCalls.count(), 1u);
  EXPECT_EQ(trackRequest(0), DateRange(now.addSecs(-86400), now));
  // Five segments today, the last of which continues into the next window's first.
  std::vector<SegmentSpec> today;
  for (int i = 0; i < 5; ++i)
    today.push_back({i % 2 ? editor : browser, std::nullopt, now.addSecs(-86000 + 600 * i)});
  memory->timelineTrackCalls.resolve(0, track(trackRequest(0), today, 100));
  poll();
  EXPECT_TRUE(model->recent().empty());
  ASSERT_EQ(memory->timelineTrackCalls.count(), 2u);
  const DateRange second = trackRequest(1);
  EXPECT_EQ(second.upper, now.addSecs(-86400).addMSecs(-1));
  EXPECT_EQ(second.lower, second.upper.addSecs(-2 * 86400));
  std::vector<SegmentSpec> older;
  for (int i = 0; i < 10; ++i)
    older.push_back({i % 2 ? browser : editor, std::nullopt, second.lower.addSecs(600 * i)});
  older.back().start =
      now.addSecs(-86400 - 4);  // runs up to the boundary: the same run as today's first
  memory->timelineTrackCalls.resolve(1, track(second, older, 1000));
  poll();
  // 5 + 9 new ones: stops at 12, and the cut run counts once, with its older start.
  ASSERT_EQ(model->recent().size(), 12u);
  EXPECT_EQ(memory->timelineTrackCalls.count(), 2u);
  // recent[4] is today's earliest run, and its first sighting moves back to the start of the
  // joining older segment.
  EXPECT_EQ(model->recent()[4].firstSeen, now.addSecs(-86400 - 4));
  EXPECT_EQ(model->recent()[5].firstSeen, older[8].start);
  EXPECT_EQ(model->selectedHitID(), model->recent()[0].id());
}

// Two loads make one activity call over the last 7 days. Choices are deduplicated by id, with the
// first name kept for "b", and sorted by name without regard to case.
TEST_F(SearchModelTest, ChoicesLoadOnceDeduplicatedAndCollated) {
  run(model->loadFilters());
  run(model->loadFilters());
  ASSERT_EQ(memory->activityCalls.count(), 1u);
  EXPECT_EQ(std::get<0>(memory->activityCalls.arguments(0)),
            DateRange(at(2025, 3, 5, 15, 20), now));
  ActivityReport report;
  for (const AppRef& a :
       {AppRef("b", "Firefox"), AppRef("c", "alacritty"), AppRef("b", "Firefox Nightly"),
        AppRef("a", "Zed"), AppRef("d", "firefox")}) {
    report.apps.push_back(AppTotal{a, 60});
  }
  memory->activityCalls.resolve(0, report);
  poll();
  EXPECT_EQ(model->appChoices(),
            (std::vector<AppRef>{AppRef("c", "alacritty"), AppRef("b", "Firefox"),
                                 AppRef("d", "firefox"), AppRef("a", "Zed")}));
}

// A cached thumbnail is never asked for again, and a picture arriving for a hit no longer
// displayed is dropped. A failure stores nothing, and a new query empties the map.
TEST_F(SearchModelTest, ThumbnailsAreKeptOnlyForDisplayedHits) {
  model->setQuery("x");
  run(model->search());
  memory->searchCalls.resolve(0, hits(1, 3));
  poll();
  run(model->loadThumbnail(hit(1)));
  run(model->loadThumbnail(hit(2)));
  ASSERT_EQ(memory->imageCalls.count(), 2u);
  EXPECT_EQ(std::get<1>(memory->imageCalls.arguments(0)), 720);
  memory->imageCalls.resolve(0, picture());
  poll();
  EXPECT_TRUE(model->images().contains(1));
  run(model->loadThumbnail(hit(1)));  // cached: not asked again
  EXPECT_EQ(memory->imageCalls.count(), 2u);

  // Hit 2 left the list before its picture came.
  run(model->search());
  memory->searchCalls.resolve(1, hits(1, 1));
  poll();
  memory->imageCalls.resolve(1, picture());
  poll();
  EXPECT_FALSE(model->images().contains(2));
  // A failure records nothing; clearing the results empties the map.
  run(model->loadThumbnail(hit(3)));
  memory->imageCalls.fail(2, std::runtime_error("gone"));
  poll();
  EXPECT_EQ(model->images().size(), 1u);
  model->setQuery("y");
  EXPECT_TRUE(model->images().empty());
}

// Return before results is swallowed but opens nothing. Down moves one row of three from hit 1 to
// hit 4, and keypad Enter opens it. Alt+Left and keys in an inactive window pass, leaving the
// selection. The first Escape clears a whitespace query, and the second closes.
TEST_F(SearchModelTest, KeysOpenClearAndClose) {
  std::vector<std::int64_t> opened;
  int closed = 0;
  auto onOpen = [&](const SearchHit& h) { opened.push_back(h.id()); };
  auto onClose = [&] { ++closed; };
  const Qt::KeyboardModifiers none;

  model->setQuery("x");
  run(model->search());
  EXPECT_TRUE(handleSearchKey(*model, Qt::Key_Return, none, true, onOpen,
                              onClose));  // nothing selected yet
  EXPECT_TRUE(opened.empty());
  memory->searchCalls.resolve(0, hits(1, 5));
  poll();
  EXPECT_TRUE(handleSearchKey(*model, Qt::Key_Down, none, true, onOpen, onClose));
  EXPECT_TRUE(handleSearchKey(*model, Qt::Key_Enter, Qt::KeypadModifier, true, onOpen, onClose));
  EXPECT_EQ(opened, std::vector<std::int64_t>{4});
  EXPECT_FALSE(handleSearchKey(*model, Qt::Key_Left, Qt::AltModifier, true, onOpen, onClose));
  EXPECT_FALSE(handleSearchKey(*model, Qt::Key_Up, none, false, onOpen, onClose));
  EXPECT_EQ(model->selectedHitID(), 4);

  model->setQuery("  ");
  EXPECT_TRUE(handleSearchKey(*model, Qt::Key_Escape, none, true, onOpen, onClose));
  EXPECT_EQ(model->query(), "");
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(handleSearchKey(*model, Qt::Key_Escape, none, true, onOpen, onClose));
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace tovi::ui
