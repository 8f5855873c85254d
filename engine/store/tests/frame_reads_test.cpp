/*
 * Exercises the store's read queries (frame_detail, neighbors, nearest_frame, frames_in_range,
 * spans_in_range and last_span_before) against rows that ReadsFixture inserts. The tests pin down
 * ordering by time with ties split by id, inclusive and exclusive bounds, sparse and empty
 * results, exact NotFound messages, and the error kinds raised when a stored value cannot be read.
 * Raw SQL through exec puts rows into states that normal writes would not produce. The ids_of
 * helpers reduce results to id vectors so that whole orderings can be compared at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include "reads_fixture.h"
#include "tovi/store/reads.h"

namespace tovi::store {
namespace {

using storetest::line;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps result order, so comparing the vectors checks ordering as well as membership.
std::vector<int64_t> ids_of(const std::vector<FrameStamp>& stamps) {
  std::vector<int64_t> ids;
  for (const auto& s : stamps) ids.push_back(s.id);
  return ids;
}

std::vector<int64_t> ids_of(const std::vector<SpanRow>& spans) {
  std::vector<int64_t> ids;
  for (const auto& s : spans) ids.push_back(s.id);
  return ids;
}

// Both the kind and the exact message text must match.
void expect_not_found(const std::function<void()>& f, const std::string& message) {
  const StoreError e = storetest::store_error(f);
  EXPECT_EQ(e.kind(), StoreError::Kind::NotFound);
  EXPECT_STREQ(e.what(), message.c_str());
}

class FrameReads : public storetest::ReadsFixture {};

TEST_F(FrameReads, DetailCarriesFrameSegmentAndLinesWithoutTheTitleLine) {
  const int64_t seg = add_segment("segments/b.mp4", 5'000, 1);
  const int64_t id = add_frame(
      9'000, "org.editor", "  Notes  ",
      {line("second", 10, 300, 50, 20), line("first", 700, 100, 40, 20, kSourceAccessibility),
       line("second", 400, 300, 50, 20)},
      seg);
  // The frame has a window title, but the expected lines below hold only the three recognised
  // boxes and no title entry.
  const FrameDetail d = store_->frame_detail(id);
  EXPECT_EQ(d.id, id);
  EXPECT_EQ(d.captured_at, 9'000);
  EXPECT_FLOAT_EQ(d.change_ratio, 0.25f);
  EXPECT_EQ(d.bundle_id, "org.editor");
  EXPECT_EQ(d.app_name, "Name of org.editor");
  EXPECT_EQ(d.window_title, "  Notes  ");
  EXPECT_EQ(d.url, "https://example.org/9000");
  EXPECT_EQ(d.segment_id, seg);
  EXPECT_EQ(d.segment_path, "segments/b.mp4");
  EXPECT_EQ(d.segment_started_at, 5'000);
  EXPECT_EQ(d.pts_ms, 4'500);
  EXPECT_EQ(d.tier, 1);
  // Stored order is top to bottom, then left to right; a line at two places gives two boxes.
  EXPECT_THAT(d.lines, ElementsAre(LineBox{"first", 700, 100, 40, 20, kSourceAccessibility},
                                   LineBox{"second", 10, 300, 50, 20, kSourceRecognition},
                                   LineBox{"second", 400, 300, 50, 20, kSourceRecognition}));
}

TEST_F(FrameReads, DetailOfSparseFrames) {
  const int64_t title_only = add_frame(1'000, "org.a", "Only a title", {});
  const int64_t no_text = add_frame(2'000, "org.a", std::nullopt, {});
  const int64_t orphan = add_frame(3'000, "org.b", std::nullopt, {line("kept")});
  // Detaching the app and clearing segment paths makes the joins find nothing to report.
  exec("UPDATE frames SET app_id = NULL WHERE id = " + std::to_string(orphan));
  exec("UPDATE segments SET path = NULL");

  EXPECT_THAT(store_->frame_detail(title_only).lines, IsEmpty());
  EXPECT_THAT(store_->frame_detail(no_text).lines, IsEmpty());
  const FrameDetail d = store_->frame_detail(orphan);
  // A missing app becomes empty strings, while a missing segment path becomes nullopt.
  EXPECT_EQ(d.bundle_id, "");
  EXPECT_EQ(d.app_name, "");
  EXPECT_EQ(d.segment_path, std::nullopt);
  // line("kept") with no coordinates gives a 100 by 20 recognition box at 0, 0.
  EXPECT_THAT(d.lines, ElementsAre(LineBox{"kept", 0, 0, 100, 20, kSourceRecognition}));
}

TEST_F(FrameReads, DetailFailures) {
  expect_not_found([&] { store_->frame_detail(42); }, "no frame with id 42");

  const int64_t id = add_frame(1'000, "org.a", std::nullopt, {line("x")});
  // A one-byte layout with a version byte the decoder does not accept yields InvalidLayout rather
  // than a raw SQLite error.
  exec("UPDATE frame_text SET layout = x'02' WHERE frame_id = " + std::to_string(id));
  const StoreError e = storetest::store_error([&] { store_->frame_detail(id); });
  EXPECT_EQ(e.kind(), StoreError::Kind::InvalidLayout);
  EXPECT_STREQ(e.what(), "invalid frame layout: unknown layout version");
  // A failed read leaves the reader usable.
  EXPECT_EQ(store_->frames_in_range(0, 10'000).size(), 1u);
}

// Counts only the batched text lookup by its SQL prefix. A trace callback must return 0, and ctx
// is the int counter passed as a void pointer.
int count_text_lookups(void* counter, const char* sql) {
  if (std::string_view(sql).starts_with("SELECT id, text FROM text_lines WHERE id IN ("))
    ++*static_cast<int*>(counter);
  return 0;
}

// With 1,200 lines and batches of 500, the lookups are 500 + 500 + 200, which is three statements.
// Each line gets its own y so that stored order matches i.
TEST_F(FrameReads, DetailResolvesManyLinesInBatchesOfFiveHundred) {
  std::vector<NewLine> lines;
  for (int i = 0; i < 1'200; ++i)
    lines.push_back(line("line " + std::to_string(i), 0, static_cast<uint16_t>(i)));
  const int64_t id = add_frame(1'000, "org.a", std::nullopt, lines);

  int lookups = 0;
  store_->with_reader([&](db::Connection& c) {
    // The trace stays on the reader connection after with_reader returns, so the count relies on
    // frame_detail running on that same connection.
    sqlite3_trace_v2(
        c.raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) {
          return count_text_lookups(ctx, sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        },
        &lookups);
    return 0;
  });
  const FrameDetail d = store_->frame_detail(id);
  ASSERT_EQ(d.lines.size(), 1'200u);
  for (int i = 0; i < 1'200; ++i) ASSERT_EQ(d.lines[i].text, "line " + std::to_string(i));
  EXPECT_EQ(lookups, 3);
}

// Order is by captured_at, then id. Frame e has a later id than b, c and d but an earlier time, so
// it sorts between a and b. The queried frame itself is never returned.
TEST_F(FrameReads, NeighborsSplitEqualTimesById) {
  const int64_t a = add_frame(1'000, "org.a", std::nullopt, {});
  const int64_t b = add_frame(2'000, "org.a", std::nullopt, {});
  const int64_t c = add_frame(2'000, "org.a", std::nullopt, {});
  const int64_t d = add_frame(2'000, "org.a", std::nullopt, {});
  const int64_t e = add_frame(1'500, "org.a", std::nullopt, {});  // later id, earlier time
  const int64_t f = add_frame(3'000, "org.a", std::nullopt, {});

  struct Case {
    int64_t frame;
    uint32_t before, after;
    std::vector<int64_t> expected;
  };
  // For c with 3/3: frames before (time, id) of c are a, e and b, and only d and f come after it,
  // so the after side returns two.
  const Case cases[] = {
      {c, 3, 3, {a, e, b, d, f}},  // b and d share c's time and fall on the side their ids give
      {c, 2, 3, {e, b, d, f}},
      {c, 1, 1, {b, d}},
      {a, 3, 3, {e, b, c}},  // the oldest frame has nothing before it
      {f, 2, 0, {c, d}},
      {c, 0, 0, {}},
      {b, 10, 10, {a, e, c, d, f}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ids_of(store_->neighbors(k.frame, k.before, k.after)), k.expected)
        << "frame " << k.frame << " " << k.before << "/" << k.after;
  }
  // FrameStamp holds id, captured_at and change_ratio, so the comparison also checks the time and
  // the ratio.
  EXPECT_EQ(store_->neighbors(f, 1, 0), (std::vector<FrameStamp>{{d, 2'000, 0.25f}}));
  expect_not_found([&] { store_->neighbors(99, 3, 3); }, "no frame with id 99");
}

// From these cases, the earlier candidate is the last frame at or before the instant by (time,
// id), and the later candidate is the first one after it. At 1,020 that gives b2 at distance 0. At
// 1,019 it gives a at 19 against b at 1, so b wins. On equal distances the earlier candidate is
// chosen.
TEST_F(FrameReads, NearestFramePrefersTheEarlierOnATie) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // An empty store has no nearest frame at all.
  EXPECT_EQ(store_->nearest_frame(0), std::nullopt);

  const int64_t a = add_frame(1'000, "org.a", std::nullopt, {});
  const int64_t b = add_frame(1'020, "org.a", std::nullopt, {});
  const int64_t b2 = add_frame(1'020, "org.a", std::nullopt, {});
  const int64_t c = add_frame(1'039, "org.a", std::nullopt, {});
  struct Case {
    int64_t at;
    int64_t expected;
  };
  const Case cases[] = {
      {1'010, a},   // 10 before, 10 after
      {1'030, c},   // 10 before, 9 after
      {1'020, b2},  // exactly on two frames: the higher id
      {1'019, b},   // just before two equal frames: the lower id
      {0, a},       // nothing before
      {kMax, c},    // nothing after
  };
  for (const Case& k : cases)
    EXPECT_EQ(store_->nearest_frame(k.at)->id, k.expected) << "at " << k.at;
}

// Frames sit at the two ends of the int64 range, so a plain subtraction would overflow.
TEST_F(FrameReads, NearestFrameDistancesSaturate) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t oldest = add_frame(kMin, "org.a", std::nullopt, {});
  const int64_t newest = add_frame(kMax, "org.a", std::nullopt, {});
  // At 0 the distance back exceeds the 64-bit range and clamps to the distance forward: a tie,
  // so the earlier frame. One step either side the clamped distances differ.
  EXPECT_EQ(store_->nearest_frame(0)->id, oldest);
  EXPECT_EQ(store_->nearest_frame(-1)->id, oldest);
  // At 1 the forward distance is 2^63 − 2, while the backward distance clamps to 2^63 − 1, so the
  // newest frame is nearer.
  EXPECT_EQ(store_->nearest_frame(1)->id, newest);
}

// The range is [start, end) and sorted by time, then id: b and c at 1,000 come before a at 2,000,
// and the frame at 3,000 falls outside.
TEST_F(FrameReads, FramesInRangeIsHalfOpenAndOrdered) {
  const int64_t a = add_frame(2'000, "org.a", std::nullopt, {});
  const int64_t b = add_frame(1'000, "org.a", std::nullopt, {});
  const int64_t c = add_frame(1'000, "org.a", std::nullopt, {});
  add_frame(3'000, "org.a", std::nullopt, {});
  EXPECT_EQ(ids_of(store_->frames_in_range(1'000, 3'000)), (std::vector<int64_t>{b, c, a}));
  EXPECT_THAT(store_->frames_in_range(1'000, 1'000), IsEmpty());
}

// A text change_ratio cannot be read as a real number and fails the read. The test checks only
// that a StoreError is thrown.
TEST_F(FrameReads, ValuesThatDoNotFitFailTheRead) {
  const int64_t id = add_frame(1'000, "org.a", std::nullopt, {});
  exec("UPDATE frames SET change_ratio = 'high' WHERE id = " + std::to_string(id));
  EXPECT_THROW(store_->frames_in_range(0, 2'000), StoreError);
  exec("UPDATE frames SET change_ratio = 0.5 WHERE id = " + std::to_string(id));
  // The read raises a Sqlite-kind error rather than storing a tier of 256.
  exec("UPDATE segments SET tier = 256");
  EXPECT_EQ(storetest::store_error([&] { store_->frame_detail(id); }).kind(),
            StoreError::Kind::Sqlite);
}

// A span is kept when it starts before the range end and is still open or ends after the range
// start. A span ending exactly at s, or starting exactly at e, is left out. Results come in start
// order.
TEST_F(FrameReads, SpansInRangeTouchTheRange) {
  // Times are in milliseconds, so this is one week.
  const int64_t week = 7 * 86'400'000LL;
  const int64_t s = 10 * week, e = s + 60'000;
  const int64_t open_old = add_span("org.a", std::nullopt, s - week, std::nullopt);
  const int64_t ends_at_start = add_span("org.a", "t", s - 5'000, s);
  const int64_t overlaps_start = add_span("org.b", "t", s - 5'000, s + 1);
  const int64_t inside = add_span("org.a", "u", s + 10, s + 20);
  const int64_t open_inside = add_span("org.c", std::nullopt, s + 10, std::nullopt);
  const int64_t starts_at_end = add_span("org.a", "t", e, e + 5);
  const int64_t open_at_end = add_span("org.a", "t", e, std::nullopt);
  (void)ends_at_start, (void)starts_at_end, (void)open_at_end;

  EXPECT_EQ(ids_of(store_->spans_in_range(s, e)),
            (std::vector<int64_t>{open_old, overlaps_start, inside, open_inside}));
  // An empty range still shows the closed spans around the instant and the open spans before it.
  EXPECT_EQ(ids_of(store_->spans_in_range(s + 15, s + 15)),
            (std::vector<int64_t>{open_old, inside, open_inside}));

  const auto rows = store_->spans_in_range(s + 15, s + 16);
  ASSERT_EQ(rows.size(), 3u);
  // The SpanRow fields are id, bundle, app name, title, an unset optional, start and end.
  EXPECT_EQ(rows[1],
            (SpanRow{inside, "org.a", "Name of org.a", "u", std::nullopt, s + 10, s + 20}));
  EXPECT_EQ(rows[0].ended_at, std::nullopt);
}

// Only spans that have ended by the instant count, and an end equal to the instant qualifies. The
// title must match exactly and case-sensitively, and nullopt matches only untitled spans.
TEST_F(FrameReads, LastSpanBeforeMatchesApplicationAndExactTitle) {
  const int64_t untitled_old = add_span("org.a", std::nullopt, 1'000, 2'000);
  const int64_t untitled = add_span("org.a", std::nullopt, 3'000, 4'000);
  const int64_t titled = add_span("org.a", "Doc", 5'000, 6'000);
  add_span("org.a", "doc", 6'500, 7'000);
  add_span("org.b", std::nullopt, 7'000, 8'000);
  add_span("org.a", std::nullopt, 8'000, 12'000);  // still going at the instant
  add_span("org.a", std::nullopt, 9'000, std::nullopt);

  // At 10,000 the span from 8,000 to 12,000 and the open span are still running, so the newest
  // finished untitled span is the one ending at 4,000.
  EXPECT_EQ(store_->last_span_before("org.a", std::nullopt, 10'000)->id, untitled);
  EXPECT_EQ(store_->last_span_before("org.a", std::nullopt, 4'000)->id, untitled);
  EXPECT_EQ(store_->last_span_before("org.a", std::nullopt, 3'999)->id, untitled_old);
  EXPECT_EQ(store_->last_span_before("org.a", "Doc", 10'000)->id, titled);
  EXPECT_EQ(store_->last_span_before("org.a", "DOC", 10'000), std::nullopt);
  EXPECT_EQ(store_->last_span_before("org.c", std::nullopt, 10'000), std::nullopt);
  // No span for org.a has ended by 1,999.
  EXPECT_EQ(store_->last_span_before("org.a", std::nullopt, 1'999), std::nullopt);
}

}  // namespace
}  // namespace tovi::store
