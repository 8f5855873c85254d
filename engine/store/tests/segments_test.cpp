/*
 * Tests the store's segment rows: beginning and finishing a segment, which segment counts as open,
 * list order, reading stored column values back into SegmentRow fields, the queue of paths to
 * unlink, repair of segments left unfinished, and refusal of writes once the writer is taken. Raw
 * exec, count and add_frame_row set up states the public calls cannot produce.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "store_test_util.h"
#include "tovi/store/store.h"
#include "tovi_test_util.h"

namespace {

using tovi::store::RecoveredSegment;
using tovi::store::SegmentRow;
using tovi::store::Store;
using tovi::store::StoreError;
using tovi::store::storetest::StoreFixture;

class SegmentsTest : public ::testing::Test, public StoreFixture {};

TEST_F(SegmentsTest, BeginAndFinishWriteTheRow) {
  // The path is stored exactly as given, surrounding spaces included.
  const int64_t id = store().begin_segment(" segments/a.mp4 ", 1000, 1920, 1080);
  auto open = store().open_segment();
  ASSERT_TRUE(open);
  EXPECT_EQ(*open, (SegmentRow{id, " segments/a.mp4 ", 1000, std::nullopt, 1920, 1080, 0, 0}));

  store().finish_segment(id, 5000, std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(store().open_segment());
  // A byte count of UINT64_MAX is stored as the largest signed 64-bit value.
  EXPECT_EQ(count("SELECT bytes FROM segments"), std::numeric_limits<int64_t>::max());

  // Finishing again overwrites end and size.
  store().finish_segment(id, 4000, 77);
  EXPECT_EQ(store().segments().at(0),
            (SegmentRow{id, " segments/a.mp4 ", 1000, 4000, 1920, 1080, 77, 0}));
}

TEST_F(SegmentsTest, FinishUnknownSegmentIsNotFoundAndChangesNothing) {
  store().begin_segment("a.mp4", 1, 2, 3);
  try {
    store().finish_segment(99, 5, 5);
    FAIL() << "expected NotFound";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::NotFound);
    // The message names the requested id.
    EXPECT_STREQ(e.what(), "no segment with id 99");
  }
  // The existing segment stays unfinished.
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE ended_at IS NOT NULL"), 0);
}

TEST_F(SegmentsTest, OpenSegmentPrefersLatestStartThenLargerId) {
  EXPECT_FALSE(store().open_segment());
  const int64_t a = store().begin_segment("a", 100, 1, 1);
  const int64_t b = store().begin_segment("b", 100, 1, 1);
  store().begin_segment("c", 50, 1, 1);
  const int64_t d = store().begin_segment("d", 200, 1, 1);
  store().finish_segment(d, 300, 1);
  ASSERT_GT(b, a);
  // The open segment is the unfinished one with the latest start: d started later but is finished,
  // and a and b tie at 100, so the larger id b wins.
  EXPECT_EQ(store().open_segment()->id, b);
}

TEST_F(SegmentsTest, ListIsNewestFirstAndEmptyOnEmptyTable) {
  EXPECT_TRUE(store().segments().empty());
  const int64_t a = store().begin_segment("a", 100, 1, 1);
  const int64_t b = store().begin_segment("b", 300, 1, 1);
  const int64_t c = store().begin_segment("c", 100, 1, 1);
  std::vector<int64_t> ids;
  for (const auto& s : store().segments()) ids.push_back(s.id);
  // Newest start first; c and a tie at 100 and the larger id, c, comes first.
  EXPECT_THAT(ids, ::testing::ElementsAre(b, c, a));
}

TEST_F(SegmentsTest, RowReaderConversions) {
  const int64_t id = store().begin_segment("a", 1, 1, 1);
  exec("UPDATE segments SET bytes = -5, path = NULL, tier = 2");
  // A negative byte count reads back as 0 and a NULL path as nullopt, while tier 2 fits its field.
  EXPECT_EQ(store().segments().at(0), (SegmentRow{id, std::nullopt, 1, std::nullopt, 1, 1, 0, 2}));

  // Stored values outside the field's range fail the whole read.
  const char* bad[] = {"UPDATE segments SET tier = 256", "UPDATE segments SET width = 4294967296",
                       "UPDATE segments SET height = -1",
                       "UPDATE segments SET started_at = 'soon'"};
  for (const char* sql : bad) {
    // Valid values are restored before each bad update, so exactly one column is out of range per
    // round.
    exec("UPDATE segments SET tier = 0, width = 1, height = 1, started_at = 1");
    exec(sql);
    try {
      store().segments();
      ADD_FAILURE() << sql;
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreError::Kind::Sqlite) << sql;
    }
    // open_segment reads rows the same way and fails on the same values.
    EXPECT_THROW(store().open_segment(), StoreError) << sql;
  }
}

TEST_F(SegmentsTest, PendingUnlinksAreOrderedAndDequeuedByPath) {
  exec(
      "INSERT OR IGNORE INTO pending_unlinks (path) VALUES ('segments/2026/b.mp4'), "
      "('segments/2025/z.mp4'), "
      "('/abs/x.mp4'), ('segments/2025/z.mp4')");
  // INSERT OR IGNORE drops the repeated path, and the list is ordered by path, so "/abs" sorts
  // before "segments".
  EXPECT_THAT(store().pending_unlinks(),
              ::testing::ElementsAre("/abs/x.mp4", "segments/2025/z.mp4", "segments/2026/b.mp4"));
  store().unlink_done("segments/2025/z.mp4");
  // Marking a path that was never queued is not an error.
  store().unlink_done("never/queued.mp4");
  EXPECT_THAT(store().pending_unlinks(),
              ::testing::ElementsAre("/abs/x.mp4", "segments/2026/b.mp4"));
}

TEST_F(SegmentsTest, FinishUnfinishedSegmentsEndsAtNewestFrameAndAsksForSizes) {
  const int64_t with_frames = store().begin_segment("segments/a.mp4", 1000, 1, 1);
  add_frame_row(with_frames, 1500);
  add_frame_row(with_frames, 2500);
  const int64_t no_frames = store().begin_segment("segments/b.mp4", 3000, 1, 1);
  const int64_t no_path = store().begin_segment("segments/c.mp4", 4000, 1, 1);
  exec("UPDATE segments SET path = NULL WHERE id = " + std::to_string(no_path));
  const int64_t huge = store().begin_segment("/abs/huge.mp4", 5000, 1, 1);
  const int64_t done = store().begin_segment("segments/done.mp4", 10, 1, 1);
  add_frame_row(done, 20);
  store().finish_segment(done, 30, 9);

  std::map<std::string, uint64_t> sizes = {{"segments/a.mp4", 1000}, {"/abs/huge.mp4", UINT64_MAX}};
  std::vector<std::string> asked;
  auto recovered = store().finish_unfinished_segments([&](const std::string& p) {
    asked.push_back(p);
    // Paths the map lacks report a size of 0.
    return sizes.count(p) ? sizes[p] : 0;
  });

  EXPECT_THAT(recovered,
              ::testing::UnorderedElementsAre(RecoveredSegment{with_frames, "segments/a.mp4"},
                                              RecoveredSegment{no_frames, "segments/b.mp4"},
                                              RecoveredSegment{no_path, std::nullopt},
                                              RecoveredSegment{huge, "/abs/huge.mp4"}));
  EXPECT_THAT(asked,
              ::testing::UnorderedElementsAre("segments/a.mp4", "segments/b.mp4", "/abs/huge.mp4"));
  using End = std::pair<int64_t, uint64_t>;
  std::map<int64_t, End> ends;
  for (const auto& s : store().segments()) ends[s.id] = {*s.ended_at, s.bytes};
  // An unfinished segment ends at its newest frame time, or at its own start when it has no
  // frames.
  EXPECT_EQ(ends[with_frames], End(2500, 1000));
  EXPECT_EQ(ends[no_frames], End(3000, 0));
  // The row without a path was never sized and keeps 0 bytes; UINT64_MAX is stored as INT64_MAX,
  // and the already finished segment is untouched.
  EXPECT_EQ(ends[no_path], End(4000, 0));
  EXPECT_EQ(ends[huge], End(5000, INT64_MAX));
  EXPECT_EQ(ends[done], End(30, 9));

  // A clean database has nothing to repair.
  EXPECT_TRUE(
      store().finish_unfinished_segments([](const std::string&) { return uint64_t{1}; }).empty());
}

TEST_F(SegmentsTest, WritesFailReadOnlyWithoutWriter) {
  // After take_writer, writes throw ReadOnly while reads such as pending_unlinks still work.
  store().take_writer();
  try {
    store().begin_segment("a", 1, 1, 1);
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::ReadOnly);
  }
  EXPECT_THROW(store().unlink_done("a"), StoreError);
  EXPECT_TRUE(store().pending_unlinks().empty());
}

}  // namespace
