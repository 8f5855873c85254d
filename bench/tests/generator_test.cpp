// The bench data generator: the history it describes has the promised shape, is the same on
// every run, and the batched store path writes exactly the rows that recording through the
// engine writes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <set>
#include <sstream>

#include "tovi/bench/bulk_sink.h"
#include "tovi/bench/engine_adapter.h"
#include "tovi/bench/generator.h"
#include "tovi/store/db.h"
#include "tovi_test_util.h"

namespace tovi::bench {
namespace {

// Two short days with frequent focus changes: every path of the generator, in little time.
GenConfig tiny() {
  GenConfig c;
  c.first_day_ms = 1'767'139'200'000;  // 2025-12-31
  c.days = 2;
  c.active_ms = 12 * 60'000;
  c.mean_focus_ms = 60'000;
  c.lines_per_frame = 30;
  c.keep_probability = 0.3;
  c.vocabulary = 5'000;
  c.seed = 7;
  return c;
}

// Remembers every call, answering ids as a database would.
class LogSink : public Sink {
 public:
  int64_t begin_segment(const std::string& path, int64_t started, uint32_t, uint32_t) override {
    log << "segment " << path << " " << started << "\n";
    open_segments.insert(++segment_ids);
    segment_starts.push_back(started);
    return segment_ids;
  }
  void finish_segment(int64_t id, int64_t ended, uint64_t bytes) override {
    log << "finish " << id << " " << ended << " " << bytes << "\n";
    EXPECT_EQ(open_segments.erase(id), 1u);
  }
  int64_t begin_span(const std::string& bundle_id, const std::string&,
                     const std::optional<std::string>& title, const std::optional<std::string>&,
                     int64_t started) override {
    log << "span " << bundle_id << " " << title.value_or("-") << " " << started << "\n";
    EXPECT_FALSE(open_span);
    open_span = ++span_ids;
    return span_ids;
  }
  void end_span(int64_t id, int64_t) override {
    EXPECT_EQ(open_span, id);
    open_span.reset();
  }
  int64_t record_frame(const GenFrame& f) override {
    log << "frame " << f.captured_at_ms << " " << f.segment_id << " " << f.pts_ms << " "
        << f.change_ratio;
    for (const auto& l : f.lines) log << "|" << l.text;
    log << "\n";
    EXPECT_TRUE(open_segments.count(f.segment_id));
    EXPECT_TRUE(open_span);
    frames.push_back(f);
    frame_spans.push_back(span_ids);
    return static_cast<int64_t>(frames.size());
  }

  std::ostringstream log;
  std::vector<GenFrame> frames;
  std::vector<int64_t> frame_spans;
  std::vector<int64_t> segment_starts;
  std::set<int64_t> open_segments;
  std::optional<int64_t> open_span;
  int64_t segment_ids = 0, span_ids = 0;
};

TEST(Generator, DescribesTheRecorderHistoryItPromises) {
  LogSink sink;
  Generator(tiny()).run(sink);
  EXPECT_TRUE(sink.open_segments.empty());
  EXPECT_FALSE(sink.open_span);

  // Every capture tick is 2 s apart: about 30 % of 360 ticks a day are kept.
  ASSERT_GT(sink.frames.size(), 150u);
  ASSERT_LT(sink.frames.size(), 350u);
  // A segment every 5 minutes of activity: 12 minutes give three a day.
  EXPECT_EQ(sink.segment_ids, 6);
  EXPECT_GT(sink.span_ids, 6);

  size_t changes_checked = 0;
  for (size_t i = 0; i < sink.frames.size(); ++i) {
    const GenFrame& f = sink.frames[i];
    EXPECT_EQ(f.lines.size(), 30u);
    EXPECT_GE(f.pts_ms, 0);
    EXPECT_LT(f.pts_ms, 300'000 + 40);
    EXPECT_TRUE(f.window_title);
    if (i == 0 || sink.frame_spans[i] != sink.frame_spans[i - 1]) continue;
    // Within one focus span, 5 to 15 lines are new (the clock may add one more).
    std::multiset<std::string> before;
    for (const auto& l : sink.frames[i - 1].lines) before.insert(l.text);
    size_t fresh = 0;
    for (const auto& l : f.lines) {
      auto it = before.find(l.text);
      if (it == before.end()) {
        ++fresh;
      } else {
        before.erase(it);
      }
    }
    EXPECT_LE(fresh, 16u) << "frame " << i;
    ++changes_checked;
  }
  EXPECT_GT(changes_checked, 50u);

  LogSink again;
  Generator(tiny()).run(again);
  EXPECT_EQ(sink.log.str(), again.log.str());
}

// Every row of every table (the full-text index's own tables too), as text.
std::string dump(const std::filesystem::path& db_file) {
  auto c = store::db::Connection::open(db_file.string());
  std::ostringstream out;
  for (const char* table : {"apps", "segments", "frames", "text_lines", "frame_text", "line_runs",
                            "spans", "text_lines_fts_docsize", "pending_unlinks", "settings"}) {
    out << "== " << table << "\n";
    const std::string order = std::string(table) == "line_runs" ? " ORDER BY 1, 2" : " ORDER BY 1";
    auto st = c.prepare(std::string("SELECT * FROM ") + table + order);
    while (st.step()) {
      for (int i = 0; i < st.column_count(); ++i) {
        if (sqlite3_column_type(st.raw(), i) == SQLITE_BLOB) {
          for (uint8_t b : st.blob(i)) out << std::hex << static_cast<int>(b) << std::dec;
        } else {
          out << (st.is_null(i) ? "NULL" : st.text(i));
        }
        out << "|";
      }
      out << "\n";
    }
  }
  return out.str();
}

std::vector<int64_t> matches(const std::filesystem::path& db_file, const std::string& expr) {
  auto c = store::db::Connection::open(db_file.string());
  auto st =
      c.prepare("SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1 ORDER BY rowid");
  st.bind(1, expr);
  std::vector<int64_t> ids;
  while (st.step()) ids.push_back(st.int64(0));
  return ids;
}

TEST(Generator, BatchedStoreWritesTheRowsThatRecordingWrites) {
  test::TempDir dir;
  const auto recorded = dir.path() / "recorded";
  const auto batched = dir.path() / "batched";
  {
    EngineAdapter engine(recorded.string());
    EngineSink sink(engine);
    Generator(tiny()).run(sink);
  }
  {
    std::filesystem::create_directories(batched);
    EngineAdapter{batched.string()};  // created as the engine creates it
    BulkSink sink(batched, 50);
    Generator(tiny()).run(sink);
  }
  const auto a = recorded / "tovi.sqlite";
  const auto b = batched / "tovi.sqlite";
  const std::string rows = dump(a);
  EXPECT_GT(rows.size(), 10'000u);
  EXPECT_EQ(rows, dump(b));

  Generator words(tiny());
  for (const std::string& expr : {words.word(0), words.word(40), words.word(900) + "*",
                                  std::string("\"release checklist\""), std::string("c*")}) {
    EXPECT_EQ(matches(a, expr), matches(b, expr)) << expr;
  }
  EXPECT_FALSE(matches(a, words.word(0)).empty());
  for (const auto& file : {a, b}) {
    auto c = store::db::Connection::open(file.string());
    c.exec("INSERT INTO text_lines_fts(text_lines_fts) VALUES ('integrity-check')");
  }
}

}  // namespace
}  // namespace tovi::bench
