#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/store.h"

namespace tovi::store {
namespace {

using storetest::scalar;
using storetest::store_error;
using LineRun = std::pair<int64_t, int64_t>;

constexpr int64_t kMin = 60'000;
// Milliseconds of a clock time on day 0.
constexpr int64_t at(int hour, int minute) { return (hour * 60 + minute) * kMin; }

class EraseTest : public ::testing::Test, public storetest::StoreFixture {
 protected:
  int64_t segment(const std::string& path, int64_t start, std::optional<int64_t> end,
                  uint64_t bytes = 1000) {
    const int64_t id = store().begin_segment(path, start, 1920, 1080);
    if (end) store().finish_segment(id, *end, bytes);
    return id;
  }
  int64_t frame(int64_t segment_id, int64_t captured_at, std::vector<std::string> texts,
                int64_t pts = 0) {
    NewFrame f;
    f.captured_at = captured_at;
    f.segment_id = segment_id;
    f.pts_ms = pts;
    f.bundle_id = "org.example.editor";
    f.app_name = "Editor";
    f.change_ratio = 0.5f;
    for (auto& t : texts) f.lines.push_back(NewLine{std::move(t), 1, 2, 3, 4, kSourceRecognition});
    return store().insert_frame(f);
  }
  template <class F>
  auto read(F&& f) {
    return store().with_reader(std::forward<F>(f));
  }
  int64_t rows(const std::string& sql) {
    return read([&](db::Connection& c) { return scalar(c, sql); });
  }
  // Runs of the line with this text; nothing when the line is gone.
  std::optional<std::vector<LineRun>> runs_of(const std::string& text) {
    return read([&](db::Connection& c) -> std::optional<std::vector<LineRun>> {
      auto id = c.prepare("SELECT id FROM text_lines WHERE text = ?1");
      id.bind(1, text);
      if (!id.step()) return std::nullopt;
      auto st = c.prepare(
          "SELECT first_frame, last_frame FROM line_runs WHERE line_id = ?1 ORDER BY first_frame");
      st.bind(1, id.int64(0));
      std::vector<LineRun> out;
      while (st.step()) out.emplace_back(st.int64(0), st.int64(1));
      return out;
    });
  }
  // Whether the full-text index still finds the word.
  bool indexed(const std::string& word) {
    return read([&](db::Connection& c) {
      auto st = c.prepare("SELECT COUNT(*) FROM text_lines_fts WHERE text_lines_fts MATCH ?1");
      st.bind(1, word);
      st.step_row();
      return st.int64(0) > 0;
    });
  }
  std::vector<int64_t> frame_ids() {
    return read([](db::Connection& c) {
      std::vector<int64_t> out;
      auto st = c.prepare("SELECT id FROM frames ORDER BY id");
      while (st.step()) out.push_back(st.int64(0));
      return out;
    });
  }
};

TEST_F(EraseTest, EmptyOrReversedRangeTouchesNothing) {
  const int64_t s = segment("segments/a.mp4", at(10, 0), at(10, 5));
  frame(s, at(10, 1), {"alpha"});
  for (auto [start, end] : {std::pair{at(10, 1), at(10, 1)}, std::pair{at(10, 3), at(10, 2)}}) {
    const auto out = store().erase_range(start, end);
    EXPECT_TRUE(out.paths.empty());
    EXPECT_EQ(out.frames_removed, 0u);
    EXPECT_EQ(out.erased_from, start);
    EXPECT_EQ(out.erased_to, end);
    EXPECT_TRUE(out.purge_complete);
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM frames"), 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM segments"), 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM pending_unlinks"), 0);
}

TEST_F(EraseTest, OverlappingSegmentsAreTakenWholeAndWidenTheRange) {
  // Erase [10:02, 10:03).
  const int64_t before = segment("segments/before.mp4", at(9, 50), at(10, 2));  // ends at start
  const int64_t inside = segment("segments/inside.mp4", at(10, 0), at(10, 5));
  const int64_t after = segment("segments/after.mp4", at(10, 3), at(10, 9));  // starts at end
  const int64_t older = segment("segments/older.mp4", at(8, 0), at(8, 1));
  frame(before, at(10, 1), {"kept before"});
  frame(inside, at(10, 1), {"inside one"});
  frame(inside, at(10, 4), {"inside two"});
  frame(older, at(10, 2) + 30'000, {"stray"});  // inside the range, its segment is not
  frame(after, at(10, 3), {"kept after"});

  const auto out = store().erase_range(at(10, 2), at(10, 3));
  EXPECT_EQ(out.paths, std::vector<std::string>{"segments/inside.mp4"});
  EXPECT_EQ(out.frames_removed, 3u);
  EXPECT_EQ(out.erased_from, at(10, 0));
  EXPECT_EQ(out.erased_to, at(10, 5));
  EXPECT_TRUE(out.purge_complete);

  std::vector<int64_t> segments;
  for (const auto& row : store().segments()) segments.push_back(row.id);
  EXPECT_THAT(segments, ::testing::UnorderedElementsAre(before, after, older));
  EXPECT_EQ(store().pending_unlinks(), std::vector<std::string>{"segments/inside.mp4"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM frames"), 2);
  EXPECT_TRUE(runs_of("kept before"));
  EXPECT_FALSE(runs_of("inside two"));
  EXPECT_FALSE(runs_of("stray"));
}

TEST_F(EraseTest, OpenSegmentIsTakenButDoesNotWidenTheEnd) {
  const int64_t open = segment("segments/open.mp4", at(9, 0), std::nullopt);
  frame(open, at(9, 1), {"early"});
  frame(open, at(11, 0), {"late"});
  const auto out = store().erase_range(at(10, 0), at(10, 30));
  EXPECT_EQ(out.paths, std::vector<std::string>{"segments/open.mp4"});
  EXPECT_EQ(out.frames_removed, 2u);
  EXPECT_EQ(out.erased_from, at(9, 0));
  EXPECT_EQ(out.erased_to, at(10, 30));
  EXPECT_TRUE(store().segments().empty());
}

TEST_F(EraseTest, RunsAreReboundedAndOrphanLinesLeaveTheIndex) {
  const int64_t s = segment("segments/old.mp4", 0, 1);  // overlaps no range below
  std::vector<int64_t> f(10);
  for (int i = 1; i <= 9; ++i) {
    std::vector<std::string> texts;
    if (i >= 3) texts.push_back("steady");
    if (i == 5 || i == 6) texts.push_back("fleeting");
    if (i >= 5 && i <= 7) texts.push_back("lingering");
    f[i] = frame(s, i * 1000, texts);
  }
  ASSERT_EQ(*runs_of("steady"), (std::vector<LineRun>{{f[3], f[9]}}));
  const int64_t reminder = store().add_reminder(f[5], 0, 1, "look again");

  // Frames 5 and 6 go: a gap inside a run leaves it whole; a run losing its head shrinks.
  EXPECT_EQ(store().erase_range(5000, 7000).frames_removed, 2u);
  EXPECT_EQ(*runs_of("steady"), (std::vector<LineRun>{{f[3], f[9]}}));
  EXPECT_EQ(*runs_of("lingering"), (std::vector<LineRun>{{f[7], f[7]}}));
  EXPECT_TRUE(indexed("lingering"));
  EXPECT_FALSE(runs_of("fleeting"));
  EXPECT_FALSE(indexed("fleeting"));
  // The reminder stays, without its frame.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM reminders WHERE frame_id IS NULL AND id = " +
                 std::to_string(reminder)),
            1);

  // Frames 3 and 4 go too: the run starts at its first surviving frame.
  store().erase_range(3000, 5000);
  EXPECT_EQ(*runs_of("steady"), (std::vector<LineRun>{{f[7], f[9]}}));
  EXPECT_EQ(frame_ids(), (std::vector<int64_t>{f[1], f[2], f[7], f[8], f[9]}));
  EXPECT_TRUE(indexed("steady"));
}

TEST_F(EraseTest, SpansAreCutAtTheRequestedRange) {
  struct Case {
    std::string name;
    int64_t start;
    std::optional<int64_t> end;
    // Resulting pieces (start, end), the span's own row marked true.
    std::vector<std::tuple<int64_t, std::optional<int64_t>, bool>> pieces;
  };
  const std::vector<Case> cases = {
      {"covers",
       at(9, 0),
       at(11, 0),
       {{at(9, 0), at(10, 0), false}, {at(10, 30), at(11, 0), true}}},
      {"covers, open",
       at(9, 0),
       std::nullopt,
       {{at(9, 0), at(10, 0), false}, {at(10, 30), std::nullopt, true}}},
      {"inside", at(10, 10), at(10, 20), {}},
      {"runs in", at(9, 50), at(10, 10), {{at(9, 50), at(10, 0), true}}},
      {"runs out", at(10, 20), at(10, 40), {{at(10, 30), at(10, 40), true}}},
      {"runs out, open", at(10, 20), std::nullopt, {{at(10, 30), std::nullopt, true}}},
      {"ends at start", at(9, 0), at(10, 0), {{at(9, 0), at(10, 0), true}}},
      {"starts at end", at(10, 30), at(11, 0), {{at(10, 30), at(11, 0), true}}},
      {"exactly the range", at(10, 0), at(10, 30), {}},
  };
  std::map<std::string, int64_t> ids;
  for (const auto& c : cases) {
    ids[c.name] = store().begin_span("org.example.app", "App", c.name, std::nullopt, c.start);
    if (c.end) store().end_span(ids[c.name], *c.end);
  }
  // A segment outside the range, so the erase widens nothing.
  segment("segments/far.mp4", at(20, 0), at(21, 0));

  store().erase_range(at(10, 0), at(10, 30));
  for (const auto& c : cases) {
    auto pieces = read([&](db::Connection& conn) {
      auto st = conn.prepare(
          "SELECT started_at, ended_at, id FROM spans WHERE window_title = ?1 ORDER BY started_at");
      st.bind(1, c.name);
      std::vector<std::tuple<int64_t, std::optional<int64_t>, bool>> out;
      while (st.step()) out.emplace_back(st.int64(0), st.opt_int64(1), st.int64(2) == ids[c.name]);
      return out;
    });
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
}

TEST_F(EraseTest, FailureRollsEverythingBack) {
  const int64_t s = segment("segments/a.mp4", at(10, 0), at(10, 5));
  const int64_t f = frame(s, at(10, 1), {"alpha"});
  const int64_t span =
      store().begin_span("org.example.app", "App", std::nullopt, std::nullopt, at(9, 0));
  exec("UPDATE frame_text SET layout = x'FF' WHERE frame_id = " + std::to_string(f));

  const auto e = store_error([&] { store().erase_range(at(10, 0), at(10, 1)); });
  EXPECT_EQ(e.kind(), StoreError::Kind::InvalidLayout);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM frames"), 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM segments"), 1);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM pending_unlinks"), 0);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM spans WHERE started_at = " + std::to_string(at(9, 0)) +
                 " AND id = " + std::to_string(span)),
            1);
  // The connection is usable afterwards.
  exec("DELETE FROM frame_text");
  EXPECT_EQ(store().erase_range(at(10, 0), at(10, 1)).frames_removed, 1u);
}

// A second connection that keeps a read snapshot open, as a long read would.
class Snapshot {
 public:
  explicit Snapshot(const std::filesystem::path& path) : c_(db::Connection::open(path.string())) {
    c_.exec("BEGIN");
    scalar(c_, "SELECT COUNT(*) FROM frames");
  }
  void release() { c_.exec("COMMIT"); }

 private:
  db::Connection c_;
};

TEST_F(EraseTest, ReaderSnapshotLeavesThePurgeIncompleteUntilReleased) {
  const int64_t s = segment("segments/a.mp4", at(10, 0), at(10, 5));
  frame(s, at(10, 1), {"alpha"});
  const int64_t t = segment("segments/b.mp4", at(11, 0), at(11, 5));
  frame(t, at(11, 1), {"beta"});

  Snapshot snapshot(path());
  const auto busy = store().erase_range(at(10, 0), at(10, 1));
  EXPECT_FALSE(busy.purge_complete);
  EXPECT_EQ(busy.frames_removed, 1u);  // the erase itself stands
  EXPECT_FALSE(runs_of("alpha"));

  // A segment deletion under the same snapshot is done as well; only its purge is incomplete.
  const auto deletion = store().delete_segment(t);
  EXPECT_EQ(deletion.path, "segments/b.mp4");
  EXPECT_FALSE(deletion.purge_complete);
  EXPECT_TRUE(store().segments().empty());
  EXPECT_EQ(store().pending_unlinks(),
            (std::vector<std::string>{"segments/a.mp4", "segments/b.mp4"}));

  snapshot.release();
  EXPECT_TRUE(store().erase_range(at(12, 0), at(12, 1)).purge_complete);
  EXPECT_EQ(std::filesystem::file_size(path().string() + "-wal"), 0u);
}

TEST_F(EraseTest, DeleteSegmentTakesItsFramesAndLinesButNotSpans) {
  const int64_t s = segment("segments/a.mp4", at(10, 0), at(10, 5));
  const int64_t other = segment("segments/b.mp4", at(11, 0), at(11, 5));
  frame(s, at(10, 1), {"only here", "shared"});
  frame(other, at(11, 1), {"shared"});
  store().begin_span("org.example.app", "App", std::nullopt, std::nullopt, at(10, 0));

  const auto e = store_error([&] { store().delete_segment(99); });
  EXPECT_EQ(e.kind(), StoreError::Kind::NotFound);
  EXPECT_STREQ(e.what(), "no segment with id 99");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM frames"), 2);

  const auto deletion = store().delete_segment(s);
  EXPECT_EQ(deletion.path, "segments/a.mp4");
  EXPECT_TRUE(deletion.purge_complete);
  EXPECT_EQ(store().pending_unlinks(), std::vector<std::string>{"segments/a.mp4"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM frames"), 1);
  EXPECT_FALSE(runs_of("only here"));
  EXPECT_TRUE(indexed("shared"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM spans"), 1);

  // A segment whose video is already gone: frames and row go, nothing is queued.
  store().delete_segment_video(other);
  store().unlink_done("segments/b.mp4");
  EXPECT_EQ(store().delete_segment(other).path, std::nullopt);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM frames"), 0);
  EXPECT_EQ(store().pending_unlinks(), std::vector<std::string>{"segments/a.mp4"});
}

TEST_F(EraseTest, DropUnwrittenFramesKeepsTheSegment) {
  const int64_t s = segment("segments/a.mp4", 0, std::nullopt);
  const int64_t other = segment("segments/b.mp4", 0, std::nullopt);
  for (int64_t pts : {0, 60'000, 119'999, 120'000, 180'000})
    frame(s, pts, {"at " + std::to_string(pts)}, pts);
  frame(other, 500'000, {"elsewhere"}, 500'000);

  EXPECT_EQ(store().drop_unwritten_frames(s, 120'000), 2u);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM frames WHERE segment_id = " + std::to_string(s)), 3);
  EXPECT_EQ(rows("SELECT MAX(pts_ms) FROM frames WHERE segment_id = " + std::to_string(s)),
            119'999);
  EXPECT_FALSE(runs_of("at 120000"));
  EXPECT_TRUE(runs_of("elsewhere"));
  EXPECT_EQ(store().segments().size(), 2u);
  EXPECT_TRUE(store().pending_unlinks().empty());
  EXPECT_EQ(store().drop_unwritten_frames(99, 0), 0u);
}

TEST_F(EraseTest, DeleteSegmentVideoKeepsTheText) {
  const int64_t s = segment("segments/a.mp4", 0, 10, 5000);
  frame(s, 1, {"still searchable"});
  EXPECT_EQ(store().delete_segment_video(s), "segments/a.mp4");
  EXPECT_EQ(store().delete_segment_video(s), std::nullopt);  // again: harmless
  EXPECT_EQ(store().segments().at(0), (SegmentRow{s, std::nullopt, 0, 10, 1920, 1080, 0, 2}));
  EXPECT_EQ(store().pending_unlinks(), std::vector<std::string>{"segments/a.mp4"});
  EXPECT_TRUE(indexed("searchable"));
  EXPECT_EQ(store_error([&] { store().delete_segment_video(99); }).kind(),
            StoreError::Kind::NotFound);
}

TEST_F(EraseTest, MarkSegmentReduced) {
  const int64_t s = segment("segments/a.mp4", 0, 10, 5000);
  const int64_t text_only = segment("segments/b.mp4", 20, 30, 5000);
  store().delete_segment_video(text_only);

  store().mark_segment_reduced(s, 1750);
  EXPECT_EQ(rows("SELECT tier * 100000 + bytes FROM segments WHERE id = " + std::to_string(s)),
            101750);
  store().mark_segment_reduced(s, std::numeric_limits<uint64_t>::max());  // marked again
  EXPECT_EQ(rows("SELECT bytes FROM segments WHERE id = " + std::to_string(s)),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(rows("SELECT path = 'segments/a.mp4' AND tier = 1 FROM segments WHERE id = " +
                 std::to_string(s)),
            1);

  store().mark_segment_reduced(text_only, 10);  // no video: unchanged, no error
  EXPECT_EQ(
      rows("SELECT tier * 100000 + bytes FROM segments WHERE id = " + std::to_string(text_only)),
      200000);
  const auto e = store_error([&] { store().mark_segment_reduced(99, 1); });
  EXPECT_EQ(e.kind(), StoreError::Kind::NotFound);
  EXPECT_STREQ(e.what(), "no segment with id 99");
}

}  // namespace
}  // namespace tovi::store
