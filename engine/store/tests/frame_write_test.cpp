/*
 * Checks what insert_frame writes: how each line's text is normalised, hashed and deduplicated
 * into text_lines, how a frame's placements go into frame_text, how line_runs grow over
 * consecutive frame ids, how app rows are upserted, and that a failed insert leaves nothing
 * behind. The FrameWrites fixture builds frames on one segment with a clock that adds 1,000 to
 * captured_at and 500 to pts_ms per frame. Its helpers read results back through SQL on the reader
 * connection, ordered so that expectations are stable.
 */
#include <blake3.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/error.h"
#include "tovi/store/layout.h"
#include "tovi/store/lines.h"
#include "tovi/store/store.h"
#include "tovi/store/writes.h"

namespace tovi::store {
namespace {

using storetest::scalar;
using storetest::store_error;
using RunRow = std::tuple<std::string, int64_t, int64_t>;

// With no coordinates given, each line is a 100 by 20 recognition box at 10, 10.
NewLine L(std::string text, uint16_t x = 10, uint16_t y = 10, uint16_t w = 100, uint16_t h = 20,
          uint8_t source = kSourceRecognition) {
  return NewLine{std::move(text), x, y, w, h, source};
}

class FrameWrites : public ::testing::Test {
 protected:
  // clock_ is incremented before use, so the first frame has captured_at 1,000 and pts_ms 500, and
  // the second has 2,000 and 1,000.
  NewFrame make(std::vector<NewLine> lines, std::optional<std::string> title = std::nullopt) {
    NewFrame f;
    f.captured_at = 1'000 * ++clock_;
    f.segment_id = segment_;
    f.pts_ms = 500 * clock_;
    f.bundle_id = "org.example.editor";
    f.app_name = "Editor";
    f.window_title = std::move(title);
    f.change_ratio = 0.25f;
    f.lines = std::move(lines);
    return f;
  }
  int64_t frame(std::vector<NewLine> lines, std::optional<std::string> title = std::nullopt) {
    return fx_.store().insert_frame(make(std::move(lines), std::move(title)));
  }

  template <class F>
  auto read(F&& f) {
    return fx_.store().with_reader(std::forward<F>(f));
  }
  // Runs a single-value query through scalar on the reader.
  int64_t count(const std::string& sql) {
    return read([&](db::Connection& c) { return scalar(c, sql); });
  }
  std::vector<std::string> texts() {
    return read([](db::Connection& c) {
      std::vector<std::string> out;
      auto st = c.prepare("SELECT text FROM text_lines ORDER BY id");
      while (st.step()) out.push_back(st.text(0));
      return out;
    });
  }
  int64_t line_id(const std::string& text) {
    return read([&](db::Connection& c) {
      auto st = c.prepare("SELECT id FROM text_lines WHERE text = ?1");
      st.bind(1, text);
      st.step_row();
      return st.int64(0);
    });
  }
  // Rows are sorted by text, then first frame, so expectations do not depend on insertion order.
  std::vector<RunRow> runs() {
    return read([](db::Connection& c) {
      std::vector<RunRow> out;
      auto st = c.prepare(
          "SELECT t.text, r.first_frame, r.last_frame FROM line_runs r JOIN text_lines t ON t.id = "
          "r.line_id"
          " ORDER BY t.text, r.first_frame");
      while (st.step()) out.emplace_back(st.text(0), st.int64(1), st.int64(2));
      return out;
    });
  }
  // The frame's stored placements; nothing when it has no frame_text row.
  std::optional<std::vector<Placement>> layout_of(int64_t frame_id) {
    return read([&](db::Connection& c) { return storetest::stored_layout(c, frame_id); });
  }

  storetest::StoreFixture fx_;
  // Members are initialised in declaration order, so fx_ already exists when add_segment runs.
  int64_t segment_ = fx_.add_segment();
  int64_t clock_ = 0;
};

// Leading and trailing white space is dropped, and inner runs of white space, including a no-break
// space, a tab and the ideographic space, become one ASCII space. All three frames therefore share
// one line and one run from a to c.
TEST_F(FrameWrites, WhiteSpaceVariantsAreOneLine) {
  const int64_t a = frame({L("  two\u00A0\twords  ")});
  const int64_t b = frame({L("two words")});
  const int64_t c = frame({L("two\u3000words")});
  EXPECT_EQ(texts(), (std::vector<std::string>{"two words"}));
  EXPECT_EQ(runs(), (std::vector<RunRow>{{"two words", a, c}}));
  // Frames receive consecutive ids.
  EXPECT_EQ(b, a + 1);

  // The stored hash is the 16-byte BLAKE3 output of the normalised text: the 9 bytes of "two
  // words".
  uint8_t expected[16];
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, "two words", 9);
  blake3_hasher_finalize(&h, expected, sizeof expected);
  read([&](db::Connection& c) {
    auto st = c.prepare("SELECT hash FROM text_lines");
    st.step_row();
    EXPECT_EQ(st.blob(0), std::vector<uint8_t>(expected, expected + 16));
    // The full-text index follows the table.
    EXPECT_EQ(scalar(c, "SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH 'words'"),
              scalar(c, "SELECT id FROM text_lines"));
  });
}

// Texts differing only in case become separate lines. A repeated text within one frame gives one
// line and one run but keeps a placement per position.
TEST_F(FrameWrites, CaseIsKeptAndRepeatsInOneFrameShareALine) {
  const int64_t a =
      frame({L("Word", 10, 10), L("word", 10, 40), L("same", 10, 100), L("same", 10, 300)});
  const int64_t b = frame({L("same", 10, 100), L("same", 10, 300)});
  EXPECT_EQ(texts(), (std::vector<std::string>{"Word", "word", "same"}));
  EXPECT_EQ(runs(), (std::vector<RunRow>{{"Word", a, a}, {"same", a, b}, {"word", a, a}}));
  const int64_t same = line_id("same");
  EXPECT_EQ(layout_of(b),
            (std::vector<Placement>{{same, 10, 100, 100, 20, 0}, {same, 10, 300, 100, 20, 0}}));
}

// Empty or whitespace-only lines and a whitespace-only title produce no text rows, but the frame,
// its app row and its raw title are still stored. pts_ms is 1,000 because this is the second
// frame, at 500 × 2.
TEST_F(FrameWrites, FramesWithoutText) {
  const int64_t a = frame({});
  const int64_t b = frame({L(""), L(" \t\u00A0")}, " \u3000 ");
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(count("SELECT count(*) FROM apps"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM frames"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM text_lines"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM frame_text"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM line_runs"), 0);
  read([&](db::Connection& c) {
    auto st = c.prepare("SELECT window_title, change_ratio, pts_ms, url FROM frames WHERE id = ?1");
    st.bind(1, b);
    st.step_row();
    EXPECT_EQ(st.opt_text(0), " \u3000 ");
    EXPECT_EQ(st.real(1), 0.25);
    EXPECT_EQ(st.int64(2), 1000);
    EXPECT_TRUE(st.is_null(3));
  });
}

// A window title is stored as a line placed at 0, 0, 0, 0 with the window-title source.
TEST_F(FrameWrites, WindowTitleBecomesTheLastLine) {
  // Only a title: one placement at 0, 0, 0, 0 from the window title.
  const int64_t a = frame({}, "Inbox");
  EXPECT_EQ(layout_of(a),
            (std::vector<Placement>{{line_id("Inbox"), 0, 0, 0, 0, kSourceWindowTitle}}));
  EXPECT_EQ(runs(), (std::vector<RunRow>{{"Inbox", a, a}}));

  // A title equal to a recognised line adds no line but a second placement; the raw title stays.
  const int64_t b = frame({L("Report", 100, 50, 300, 30)}, "  Report ");
  const int64_t report = line_id("Report");
  EXPECT_EQ(layout_of(b), (std::vector<Placement>{{report, 0, 0, 0, 0, kSourceWindowTitle},
                                                  {report, 100, 50, 300, 30, 0}}));
  EXPECT_EQ(count("SELECT count(*) FROM text_lines"), 2);
  EXPECT_EQ(read([&](db::Connection& c) {
              auto st = c.prepare("SELECT window_title FROM frames WHERE id = ?1");
              st.bind(1, b);
              st.step_row();
              return st.text(0);
            }),
            "  Report ");

  // A recognised line at 0, 0 with the title's text wins over the title line (it comes first).
  const int64_t c = frame({L("Report", 0, 0, 300, 30)}, "Report");
  // Two placements of the same line at the same 0, 0 position collapse into one, and the entry
  // that comes first, the recognised box, is kept.
  EXPECT_EQ(layout_of(c), (std::vector<Placement>{{report, 0, 0, 300, 30, kSourceRecognition}}));
  EXPECT_EQ(runs(), (std::vector<RunRow>{{"Inbox", a, a}, {"Report", b, c}}));
}

// A run is extended only when the line appears in the frame whose id directly follows the run's
// last frame. A missing line, or a frame with no text, starts a new run next time.
TEST_F(FrameWrites, RunsCoverConsecutiveFrames) {
  const int64_t f1 = frame({L("L"), L("M", 10, 50)});
  const int64_t f2 = frame({L("L"), L("M", 10, 50)});
  const int64_t f3 = frame({L("L")});
  const int64_t f4 = frame({L("M", 10, 50)});  // L absent
  const int64_t f5 = frame({L("L"), L("M", 10, 50)});
  const int64_t f6 = frame({});  // no text ends every run
  const int64_t f7 = frame({L("L"), L("M", 10, 50)});
  EXPECT_EQ(runs(), (std::vector<RunRow>{
                        {"L", f1, f3},
                        {"L", f5, f5},
                        {"L", f7, f7},
                        {"M", f1, f2},
                        {"M", f4, f5},
                        {"M", f7, f7},
                    }));
  // A frame without text gets no frame_text row at all.
  EXPECT_FALSE(layout_of(f6).has_value());
}

TEST_F(FrameWrites, FreedIdOfTheNewestFrameExtendsTheRunAgain) {
  const int64_t a = frame({L("L")});
  const int64_t b = frame({L("L")});
  // What an erase of the newest frame leaves: the frame gone and its runs cut back.
  fx_.exec("DELETE FROM frames WHERE id = " + std::to_string(b));
  fx_.exec("UPDATE line_runs SET last_frame = " + std::to_string(a) +
           " WHERE last_frame = " + std::to_string(b));
  EXPECT_EQ(runs(), (std::vector<RunRow>{{"L", a, a}}));
  // Only a's placements remain.
  EXPECT_EQ(count("SELECT count(*) FROM frame_text"), 1);

  // The next insert takes b's id again, and because L's run now ends at b − 1, it is extended
  // rather than a new run being started.
  EXPECT_EQ(frame({L("L")}), b);
  EXPECT_EQ(runs(), (std::vector<RunRow>{{"L", a, b}}));
}

// Apps are keyed by bundle id. A later name overwrites the stored one instead of adding a row.
TEST_F(FrameWrites, ApplicationRowFollowsTheLatestName) {
  NewFrame first = make({});
  first.app_name = "Old Name";
  fx_.store().insert_frame(first);
  NewFrame second = make({});
  second.app_name = "New Name";
  fx_.store().insert_frame(second);
  EXPECT_EQ(count("SELECT count(*) FROM apps"), 1);
  EXPECT_EQ(count("SELECT count(DISTINCT app_id) FROM frames"), 1);

  fx_.store().with_writer([](db::Connection& c) {
    // upsert_app_in returns the row id for the bundle, inserting the row or renaming it only when
    // needed.
    const int64_t id = writes::upsert_app_in(c, "org.example.editor", "New Name");
    EXPECT_EQ(c.changes(), 0);  // the same name writes nothing
    auto st = c.prepare("SELECT name FROM apps WHERE id = ?1");
    st.bind(1, id);
    st.step_row();
    EXPECT_EQ(st.text(0), "New Name");
    // No trimming or validation: an empty bundle identifier is a key like any other.
    EXPECT_NE(writes::upsert_app_in(c, "", ""), id);
    EXPECT_EQ(writes::upsert_app_in(c, "", "x"), writes::upsert_app_in(c, "", "x"));
  });
}

// The bad frame would add a new app, a new line and a title line before the bad segment id fails
// it. Every table count staying the same shows the whole insert was undone.
TEST_F(FrameWrites, FailedWriteLeavesNothing) {
  frame({L("kept")});
  const char* tables[] = {"apps", "frames", "text_lines", "frame_text", "line_runs"};
  std::vector<int64_t> before;
  for (const char* t : tables) before.push_back(count(std::string("SELECT count(*) FROM ") + t));

  NewFrame bad = make({L("kept"), L("fresh words")}, "A title");
  bad.bundle_id = "org.example.other";
  // No segment with this id exists, so the insert fails with a Sqlite-kind error.
  bad.segment_id = segment_ + 100;
  EXPECT_EQ(store_error([&] { fx_.store().insert_frame(bad); }).kind(), StoreError::Kind::Sqlite);
  for (size_t i = 0; i < std::size(tables); ++i) {
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + tables[i]), before[i]) << tables[i];
  }
  // The full-text index is rolled back along with text_lines.
  EXPECT_EQ(count("SELECT count(*) FROM text_lines_fts WHERE text_lines_fts MATCH 'fresh'"), 0);
  // The writer is still usable.
  EXPECT_NO_THROW(frame({L("fresh words")}));

  // Once the writer is taken, the store refuses any further write with this message.
  EXPECT_TRUE(fx_.store().take_writer().has_value());
  EXPECT_STREQ(store_error([&] { frame({L("more")}); }).what(), "store is read-only");
}

// The second frame finds all 1,000 lines already stored and extends each run, so every run spans a
// to b.
TEST_F(FrameWrites, ManyLinesAreLookedUpInBatches) {
  std::vector<NewLine> many;
  for (int i = 0; i < 1000; ++i)
    many.push_back(L("line " + std::to_string(i), 0, static_cast<uint16_t>(i)));
  const int64_t a = frame(many);
  const int64_t b = frame(many);
  EXPECT_EQ(count("SELECT count(*) FROM text_lines"), 1000);
  EXPECT_EQ(count("SELECT count(*) FROM line_runs WHERE first_frame = " + std::to_string(a) +
                  " AND last_frame = " + std::to_string(b)),
            1000);
  EXPECT_EQ(layout_of(b)->size(), 1000u);

  fx_.store().with_writer([](db::Connection& c) {
    std::vector<lines::LineHash> hashes;
    for (int i = 995; i < 1005; ++i)
      hashes.push_back(lines::line_hash("line " + std::to_string(i)));
    hashes.push_back(hashes.front());
    const auto ids = lines::existing_line_ids(c, hashes);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_TRUE(ids.contains(lines::line_hash("line 999")));
    EXPECT_FALSE(ids.contains(lines::line_hash("line 1000")));
  });
}

}  // namespace
}  // namespace tovi::store
