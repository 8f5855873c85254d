// The span bounds that let range reads stop their walk of the started_at index: what each span
// write makes of them, and range reads that answer exactly what a walk of the whole table does.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/reads.h"
#include "tovi/store/store.h"
#include "tovi_test_util.h"

namespace tovi::store {
namespace {

using storetest::StoreFixture;
using View = SpanBounds::View;
constexpr int64_t kDay = 86'400'000;

std::vector<int64_t> ids_of(const std::vector<SpanRow>& rows) {
  std::vector<int64_t> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  return ids;
}

// What a walk of the whole table answers, on the reader connection (which leaves the bounds).
std::vector<int64_t> walked(Store& store, int64_t s, int64_t e) {
  return store.with_reader([&](db::Connection& c) {
    auto st = c.prepare(
        "SELECT id FROM spans WHERE (ended_at IS NOT NULL AND ended_at > ?1 AND started_at < ?2) "
        "OR (ended_at IS NULL AND started_at < ?2) ORDER BY started_at, id");
    st.bind(1, s).bind(2, e);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(st.int64(0));
    return ids;
  });
}

void expect_every_range_agrees(Store& store, const std::vector<int64_t>& instants) {
  for (int64_t s : instants) {
    for (int64_t e : instants) {
      if (e < s) continue;
      EXPECT_EQ(ids_of(store.spans_in_range(s, e)), walked(store, s, e))
          << "[" << s << ", " << e << ")";
    }
  }
}

class SpanBoundsTest : public ::testing::Test, public StoreFixture {
 protected:
  int64_t begin(int64_t at) {
    return store().begin_span("org.a", "A", std::nullopt, std::nullopt, at);
  }
};

TEST_F(SpanBoundsTest, WritesWidenTheBoundsAndEndsNarrowThem) {
  EXPECT_EQ(store().span_bounds(),
            (View{.known = true, .longest_closed_ms = 0, .earliest_open_ms = std::nullopt}));
  const int64_t a = begin(10 * kDay);
  const int64_t b = begin(12 * kDay);
  EXPECT_EQ(store().span_bounds().earliest_open_ms, 10 * kDay);
  store().end_span(a, 13 * kDay);
  EXPECT_EQ(store().span_bounds(),
            (View{.known = true, .longest_closed_ms = 3 * kDay, .earliest_open_ms = 12 * kDay}));
  // An end before the start is no longer span; ending a span again only ever widens.
  store().end_span(b, 11 * kDay);
  store().end_span(a, 11 * kDay);
  EXPECT_EQ(store().span_bounds(),
            (View{.known = true, .longest_closed_ms = 3 * kDay, .earliest_open_ms = std::nullopt}));
}

TEST_F(SpanBoundsTest, ErasingInsideAnOpenSpanLeavesAClosedPartAsLongAsItWasOpen) {
  const int64_t open = begin(1 * kDay);
  store().erase_range(20 * kDay, 21 * kDay);
  EXPECT_GE(store().span_bounds().longest_closed_ms, 19 * kDay);
  expect_every_range_agrees(store(),
                            {0, 1 * kDay, 5 * kDay, 19 * kDay, 20 * kDay, 21 * kDay, 30 * kDay});
  store().end_span(open, 40 * kDay);
  expect_every_range_agrees(store(), {0, 5 * kDay, 20 * kDay, 21 * kDay, 39 * kDay, 41 * kDay});
}

TEST_F(SpanBoundsTest, RangeReadsAgreeWithAWalkOfTheWholeTable) {
  // Long and short, open and closed, ended before their start, at the extremes of time.
  const int64_t long_one = begin(1 * kDay);
  for (int64_t d = 2; d < 40; ++d) store().end_span(begin(d * kDay), d * kDay + 60'000);
  const int64_t open_mid = begin(25 * kDay);
  const int64_t backwards = begin(30 * kDay);
  store().end_span(backwards, 29 * kDay);
  store().end_span(long_one, 35 * kDay);
  const int64_t extreme = begin(std::numeric_limits<int64_t>::min());
  store().end_span(extreme, std::numeric_limits<int64_t>::max());
  (void)open_mid;
  const std::vector<int64_t> instants = {std::numeric_limits<int64_t>::min(),
                                         0,
                                         kDay,
                                         3 * kDay,
                                         25 * kDay,
                                         29 * kDay + 1,
                                         34 * kDay,
                                         36 * kDay,
                                         50 * kDay,
                                         std::numeric_limits<int64_t>::max()};
  expect_every_range_agrees(store(), instants);

  // Learnt again from the table by the next open.
  auto reopened = Store::open(path());
  EXPECT_TRUE(reopened->span_bounds().known);
  EXPECT_EQ(reopened->span_bounds().earliest_open_ms, 25 * kDay);
  expect_every_range_agrees(*reopened, instants);
  // Closing the spans an unclean end left open widens the bounds before it commits.
  EXPECT_EQ(reopened->close_open_spans(), 1u);
  EXPECT_EQ(reopened->span_bounds().earliest_open_ms, std::nullopt);
  expect_every_range_agrees(*reopened, instants);
}

TEST_F(SpanBoundsTest, RawWritesAndAMissingWriterGiveTheBoundsUp) {
  begin(5 * kDay);
  exec(
      "INSERT INTO spans (app_id, started_at, ended_at) SELECT app_id, 0, 100 * 86400000 FROM "
      "spans");
  EXPECT_FALSE(store().span_bounds().known);
  expect_every_range_agrees(store(), {0, 50 * kDay, 99 * kDay, 101 * kDay});
  // Not even a later span write makes them known again.
  begin(6 * kDay);
  EXPECT_FALSE(store().span_bounds().known);

  auto other = Store::open(path());
  EXPECT_TRUE(other->span_bounds().known);
  other->take_writer();
  EXPECT_FALSE(other->span_bounds().known);
}

TEST_F(SpanBoundsTest, MergingTakesTheWiderOfTwoViews) {
  const View a{.known = true, .longest_closed_ms = 5, .earliest_open_ms = 100};
  const View b{.known = true, .longest_closed_ms = 9, .earliest_open_ms = std::nullopt};
  EXPECT_EQ(SpanBounds::merge(a, b),
            (View{.known = true, .longest_closed_ms = 9, .earliest_open_ms = 100}));
  EXPECT_EQ(SpanBounds::merge(b, b), b);
  EXPECT_FALSE(SpanBounds::merge(a, View{}).known);
  EXPECT_EQ(closed_span_floor(a, std::numeric_limits<int64_t>::min()),
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(open_span_floor(View{}), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(open_span_floor(b), std::numeric_limits<int64_t>::max());
}

TEST_F(SpanBoundsTest, OneReadSeesOneSnapshot) {
  const int64_t segment = store().begin_segment("segments/a.mp4", 0, 10, 10);
  NewFrame f;
  f.captured_at = 1000;
  f.segment_id = segment;
  f.bundle_id = "org.a";
  f.app_name = "A";
  store().insert_frame(f);
  const auto [first, second] = store().read([&](Reader& r) {
    auto before = r.frames_in_range(0, 10'000);
    // Another connection commits a frame and an erase meanwhile.
    f.captured_at = 2000;
    store().insert_frame(f);
    store().erase_range(500, 1500);
    return std::pair(before.size(), r.frames_in_range(0, 10'000).size());
  });
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(store().frames_in_range(0, 10'000).size(), 0u) << "the erase took the whole segment";
}

}  // namespace
}  // namespace tovi::store
