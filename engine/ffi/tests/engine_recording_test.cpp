/*
 * Tests the recording operations: segments, frames with text lines, spans and reminders, end to
 * end. It also tests their not-found and database errors, segment path and UTF-8 checks, and
 * evaluate_frame's keep decisions. Each test gets a fresh engine on its own temporary directory.
 * The fixture builds frames with fixed app fields and a presentation time 1000 ms before capture,
 * and reads single values back with SQL.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "engine_test_util.h"
#include "tovi/core/time.h"
#include "tovi/ffi/engine.h"
#include "tovi/store/frame_text.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using tovi::ffi::Engine;
using tovi::ffi::FfiKeepDecision;
using tovi::ffi::FfiKeepReason;
using tovi::ffi::FfiLineSource;
using tovi::ffi::FfiNewFrame;
using tovi::ffi::FfiReminder;
using tovi::ffi::FfiTextLine;
using tovi::ffi::FfiThumbnail;
using Kind = tovi::ffi::ToviError::Kind;
using namespace tovi::ffi::test;

class EngineRecording : public ::testing::Test {
 protected:
  tovi::test::TempDir tmp;
  // tmp is declared before engine, so its directory exists when the engine's initializer runs;
  // swapping the two members would open a directory that does not exist yet.
  std::shared_ptr<Engine> engine = Engine::open(tmp.path().string());

  // pts_ms is derived as capture time minus 1000, so a frame captured at 2000 stores pts 1000.
  FfiNewFrame frame(int64_t segment, int64_t at, std::vector<FfiTextLine> lines,
                    std::optional<std::string> title = std::nullopt) {
    return FfiNewFrame{.captured_at_ms = at,
                       .segment_id = segment,
                       .pts_ms = at - 1000,
                       .bundle_id = "org.example.editor",
                       .app_name = "Editor",
                       .window_title = std::move(title),
                       .url = std::nullopt,
                       .change_ratio = 0.25f,
                       .lines = std::move(lines)};
  }
  // value_or(-1) separates a query that yields no value from a real 0.
  int64_t count(const std::string& sql) { return query_int(*engine, sql).value_or(-1); }
};

TEST_F(EngineRecording, SegmentFramesSpansAndRemindersEndToEnd) {
  const int64_t seg = engine->begin_segment("segments/2025/01/a.mp4", 1000, 1920, 1080);
  const int64_t span =
      engine->begin_span("org.example.editor", "Editor", "notes.txt", std::nullopt, 1000);

  // Three lines from the caller plus the window title give four stored lines, and the double space
  // in "hello  world" is collapsed on storing.
  const int64_t f1 =
      engine->record_frame(frame(seg, 2000,
                                 {{"hello  world", 10, 20, 300, 40, FfiLineSource::Ocr},
                                  {"from the tree", 0, 100, 500, 30, FfiLineSource::Accessibility},
                                  {"typed title", 0, 0, 10, 10, FfiLineSource::Title}},
                                 "notes.txt"));
  // A frame with no lines still gets a later id than the first.
  const int64_t f2 = engine->record_frame(frame(seg, 4000, {}));
  EXPECT_GT(f2, f1);
  engine->finish_segment(seg, 4000, 123456);
  engine->end_span(span, 4500);

  EXPECT_EQ(query_text(*engine, "SELECT path FROM segments WHERE id = " + std::to_string(seg)),
            "segments/2025/01/a.mp4");
  EXPECT_EQ(count("SELECT ended_at FROM segments"), 4000);
  EXPECT_EQ(count("SELECT bytes FROM segments"), 123456);
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames WHERE segment_id = " + std::to_string(seg)), 2);
  EXPECT_EQ(count("SELECT pts_ms FROM frames WHERE id = " + std::to_string(f1)), 1000);
  EXPECT_EQ(query_text(*engine,
                       "SELECT a.name FROM frames f JOIN apps a ON a.id = f.app_id WHERE f.id = " +
                           std::to_string(f1)),
            "Editor");
  // Three lines of the caller plus the window title; normalised text.
  EXPECT_EQ(count("SELECT COUNT(*) FROM text_lines"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM text_lines WHERE text = 'hello world'"), 1);
  EXPECT_EQ(count("SELECT ended_at FROM spans WHERE id = " + std::to_string(span)), 4500);
  EXPECT_EQ(query_text(*engine, "SELECT window_title FROM spans"), "notes.txt");

  // The bracketing clock reads show that created_at comes from the engine's current time, not from
  // an argument.
  const int64_t before = tovi::core::time::now_ms();
  const int64_t r1 = engine->add_reminder(f1, 10'000, "call back");
  const int64_t r2 = engine->add_reminder(std::nullopt, 5'000, "");
  const int64_t after = tovi::core::time::now_ms();
  // Reminders due at or before 10,000 come back in order of due time: r2 (5,000) before r1
  // (10,000).
  auto due = engine->due_reminders(10'000);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].id, r2);
  EXPECT_EQ(due[1].id, r1);
  EXPECT_EQ(due[1].frame_id, f1);
  EXPECT_EQ(due[1].note, "call back");
  EXPECT_EQ(due[0].done_at_ms, std::nullopt);
  EXPECT_GE(due[1].created_at_ms, before);
  EXPECT_LE(due[1].created_at_ms, after);
  // 4,999 is earlier than both due times, so nothing is due.
  EXPECT_TRUE(engine->due_reminders(4'999).empty());

  // Completing r2 stores its done time and drops it from the due list.
  engine->complete_reminder(r2, 6'000);
  EXPECT_EQ(count("SELECT done_at FROM reminders WHERE id = " + std::to_string(r2)), 6000);
  ASSERT_EQ(engine->due_reminders(10'000).size(), 1u);
  EXPECT_EQ(engine->due_reminders(10'000)[0],
            (FfiReminder{r1, f1, due[1].created_at_ms, 10'000, "call back", std::nullopt}));
}

// A Title line passed by the caller is stored with source 0, the same as OCR. The frame's window
// title is stored as its own line with source 2.
TEST_F(EngineRecording, LineSourcesAsStored) {
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 1, 1);
  const int64_t f =
      engine->record_frame(frame(seg, 10,
                                 {{"ocr line", 1, 2, 3, 4, FfiLineSource::Ocr},
                                  {"ax line", 1, 2, 3, 4, FfiLineSource::Accessibility},
                                  {"title line", 1, 2, 3, 4, FfiLineSource::Title}},
                                 "Window"));
  std::map<std::string, uint8_t> sources;
  // Source codes are read through frame_text::layouts, and each line id is mapped back to its
  // text.
  tovi::ffi::EngineTesting::store(*engine).with_reader([&](tovi::store::db::Connection& c) {
    const int64_t ids[] = {f};
    auto layouts = tovi::store::frame_text::layouts(c, ids);
    for (const auto& p : layouts[f]) {
      auto st = c.prepare("SELECT text FROM text_lines WHERE id = ?1");
      st.bind(1, p.line_id).step_row();
      sources[st.text(0)] = p.source;
    }
  });
  EXPECT_EQ(sources, (std::map<std::string, uint8_t>{
                         {"ocr line", 0}, {"ax line", 1}, {"title line", 0}, {"Window", 2}}));
}

// A NaN change ratio is stored as 0 instead of failing, and the frame's text is still kept.
TEST_F(EngineRecording, NanChangeRatioStoresTheFrameAsUnchanged) {
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 1, 1);
  auto f = frame(seg, 10, {{"kept text", 1, 2, 3, 4, FfiLineSource::Ocr}});
  f.change_ratio = std::numeric_limits<float>::quiet_NaN();
  const int64_t id = engine->record_frame(f);
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames WHERE id = " + std::to_string(id) +
                  " AND change_ratio = 0"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM text_lines WHERE text = 'kept text'"), 1);
}

TEST_F(EngineRecording, ErrorsOfTheRecordingOperations) {
  expect_error([&] { engine->finish_segment(5, 1, 1); }, Kind::NotFound, "no segment with id 5");
  expect_error([&] { engine->end_span(42, 1); }, Kind::NotFound, "no span with id 42");
  expect_error([&] { engine->complete_reminder(7, 1); }, Kind::NotFound, "no reminder with id 7");
  // A frame for missing segment 999 and a reminder on missing frame 12345 both fail inside SQLite,
  // so they surface as Database errors with the "sqlite: " prefix.
  for (auto op : std::vector<std::function<void()>>{
           [&] { engine->record_frame(frame(999, 1, {})); },
           [&] { engine->add_reminder(12345, 1, "x"); },
       }) {
    try {
      op();
      ADD_FAILURE();
    } catch (const tovi::ffi::ToviError& e) {
      EXPECT_EQ(e.kind(), Kind::Database);
      EXPECT_THAT(e.message(), ::testing::StartsWith("sqlite: "));
    }
  }
  // Neither failed call left a row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames") + count("SELECT COUNT(*) FROM reminders"), 0);

  const int64_t seg = engine->begin_segment("s.mp4", 0, 1, 1);
  // A byte count above the largest int64 is stored as int64's maximum.
  engine->finish_segment(seg, 1, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(count("SELECT bytes FROM segments"), std::numeric_limits<int64_t>::max());
}

// An empty expected error marks a path that must be accepted and stored unchanged. Relative paths
// may not climb out with "..", but "..a.mp4" is an ordinary name. Absolute paths are accepted as
// given, even with ".." inside.
TEST_F(EngineRecording, SegmentPathChecks) {
  struct Case {
    std::string path;
    std::string error;  // empty: accepted
  };
  const std::string escape = "segment path must not lead out of the data directory";
  const std::vector<Case> cases = {
      {"   ", "segment path must not be empty"},
      {"", "segment path must not be empty"},
      {"\u2003\n", "segment path must not be empty"},
      {"../outside.mp4", escape},
      {"segments/../../outside.mp4", escape},
      {"segments/..", escape},
      {"segments/\xc3\x28.mp4", "segment path is not valid UTF-8"},
      {std::string("segments/a\0b.mp4", 17), "segment path must not contain a NUL character"},
      {"segments/a.mp4 ", ""},
      {"segments/..a.mp4", ""},
      {"/var/tmp/elsewhere/a.mp4", ""},
      {"/var/tmp/../tmp/a.mp4", ""},
  };
  for (const auto& c : cases) {
    if (c.error.empty()) {
      const int64_t id = engine->begin_segment(c.path, 1, 2, 3);
      EXPECT_EQ(query_text(*engine, "SELECT path FROM segments WHERE id = " + std::to_string(id)),
                c.path);
    } else {
      expect_error([&] { engine->begin_segment(c.path, 1, 2, 3); }, Kind::InvalidInput, c.error);
    }
  }
  // Exactly the four accepted cases became rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments"), 4);
}

// Each text argument is checked for UTF-8 before anything is written. The line text holds the
// UTF-8 form of a surrogate code point, which valid UTF-8 excludes.
TEST_F(EngineRecording, TextArgumentsMustBeValidUtf8) {
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 1, 1);
  const std::string bad = "\xff";
  auto with = [&](auto edit) {
    auto f = frame(seg, 10, {{"fine", 0, 0, 1, 1, FfiLineSource::Ocr}}, "title");
    edit(f);
    return f;
  };
  expect_error([&] { engine->record_frame(with([&](FfiNewFrame& f) { f.bundle_id = bad; })); },
               Kind::InvalidInput, "bundle identifier is not valid UTF-8");
  expect_error([&] { engine->record_frame(with([&](FfiNewFrame& f) { f.app_name = bad; })); },
               Kind::InvalidInput, "application name is not valid UTF-8");
  expect_error([&] { engine->record_frame(with([&](FfiNewFrame& f) { f.window_title = bad; })); },
               Kind::InvalidInput, "window title is not valid UTF-8");
  expect_error([&] { engine->record_frame(with([&](FfiNewFrame& f) { f.url = bad; })); },
               Kind::InvalidInput, "address is not valid UTF-8");
  expect_error(
      [&] {
        engine->record_frame(with([&](FfiNewFrame& f) { f.lines[0].text = "ok \xed\xa0\x80"; }));
      },
      Kind::InvalidInput, "text line is not valid UTF-8");
  expect_error([&] { engine->begin_span(bad, "A", std::nullopt, std::nullopt, 1); },
               Kind::InvalidInput, "bundle identifier is not valid UTF-8");
  expect_error([&] { engine->begin_span("a", "A", std::nullopt, bad, 1); }, Kind::InvalidInput,
               "address is not valid UTF-8");
  expect_error([&] { engine->add_reminder(std::nullopt, 1, bad); }, Kind::InvalidInput,
               "note is not valid UTF-8");
  // No rejected call wrote a frame, span, reminder or app row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames") + count("SELECT COUNT(*) FROM spans") +
                count("SELECT COUNT(*) FROM reminders") + count("SELECT COUNT(*) FROM apps"),
            0);
}

// Builds a thumbnail whose luma buffer is width × height bytes of one value; the product is taken
// in size_t, so 160 × 90 gives 14,400 bytes.
FfiThumbnail thumb(uint8_t value, uint32_t w = 160, uint32_t h = 90) {
  return FfiThumbnail{.width = w, .height = h, .luma = std::vector<uint8_t>(size_t{w} * h, value)};
}

// The first frame is kept with score 1.0. A zero width and a luma buffer one byte short are both
// invalid and do not replace the reference. The same thumbnail seen again is therefore Unchanged,
// and it is kept only when the focus-changed flag is set.
TEST_F(EngineRecording, EvaluateFrameKeepsMemoryAcrossInvalidThumbnails) {
  EXPECT_EQ(engine->evaluate_frame(thumb(10), 0, false),
            (FfiKeepDecision{true, 1.0f, FfiKeepReason::FirstFrame}));
  const FfiKeepDecision invalid{false, 0.0f, FfiKeepReason::InvalidThumbnail};
  EXPECT_EQ(engine->evaluate_frame(thumb(200, 0, 90), 2000, true), invalid);
  auto short_luma = thumb(200);
  short_luma.luma.pop_back();
  EXPECT_EQ(engine->evaluate_frame(short_luma, 2000, true), invalid);
  // Still compared with the frame kept first.
  EXPECT_EQ(engine->evaluate_frame(thumb(10), 4000, false),
            (FfiKeepDecision{false, 0.0f, FfiKeepReason::Unchanged}));
  EXPECT_EQ(engine->evaluate_frame(thumb(10), 6000, true),
            (FfiKeepDecision{true, 0.0f, FfiKeepReason::FocusChanged}));
}

}  // namespace
