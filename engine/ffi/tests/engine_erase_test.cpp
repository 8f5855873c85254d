#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tovi/store/db.h"
#include "upkeep_test_util.h"

namespace tovi::ffi::test {
namespace {

namespace fs = std::filesystem;
using Kind = ToviError::Kind;

FfiThumbnail thumb(uint8_t value) {
  return FfiThumbnail{.width = 160, .height = 90, .luma = std::vector<uint8_t>(160 * 90, value)};
}

// Whether the file exists and holds `word` anywhere in its raw bytes.
bool file_holds(const fs::path& p, const std::string& word) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(word) != std::string::npos;
}

using EngineErase = EngineUpkeep;

TEST_F(EngineErase, ChecksTheRangeAndAcceptsAnEmptyOne) {
  const int64_t s = segment("segments/a.mp4", 1000, 5000);
  frame(s, 2000, {"alpha"});
  expect_error([&] { engine->erase(3000, 2999); }, Kind::InvalidInput,
               "range end precedes its start");
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames"), 1);

  // Even an empty erase forgets the last kept thumbnail and deletes queued files.
  EXPECT_TRUE(engine->evaluate_frame(thumb(10), 0, false).keep);
  EXPECT_FALSE(engine->evaluate_frame(thumb(10), 100, false).keep);
  write_file(file("segments/queued.mp4"), 3);
  EngineTesting::store(*engine).with_writer([](store::db::Connection& c) {
    c.exec("INSERT INTO pending_unlinks (path) VALUES ('segments/queued.mp4')");
  });
  EXPECT_EQ(engine->erase(3000, 3000), (FfiEraseResult{0, 3000, 3000, true}));
  EXPECT_EQ(engine->evaluate_frame(thumb(10), 200, false),
            (FfiKeepDecision{true, 1.0f, FfiKeepReason::FirstFrame}));
  EXPECT_FALSE(fs::exists(file("segments/queued.mp4")));
  EXPECT_EQ(engine->pending_file_count(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames"), 1);
}

TEST_F(EngineErase, TakesWholeSegmentsAndDeletesTheirFiles) {
  const int64_t a = segment("segments/a.mp4", 1000, 5000);
  const int64_t b = segment("segments/b.mp4", 5000, 9000);
  frame(a, 2000, {"alpha"});
  frame(a, 4000, {"beta"});
  frame(b, 6000, {"gamma"});
  EXPECT_TRUE(engine->evaluate_frame(thumb(10), 0, false).keep);

  EXPECT_EQ(engine->erase(3000, 3500), (FfiEraseResult{2, 1000, 5000, true}));
  EXPECT_FALSE(fs::exists(file("segments/a.mp4")));
  EXPECT_TRUE(fs::exists(file("segments/b.mp4")));
  EXPECT_EQ(engine->pending_file_count(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE id = " + std::to_string(b)), 1);
  EXPECT_EQ(engine->evaluate_frame(thumb(10), 100, false).reason, FfiKeepReason::FirstFrame);
}

// Erased text must not survive anywhere in the database file or its log, not in free pages and
// not in the full-text index, also when the index's segments are being merged around the erase.
// The control run switches off the index's secure-delete option and shows that the word would
// otherwise stay behind.
TEST(EngineEraseForensics, ErasedTextLeavesNoTraceInTheFiles) {
  const std::string word = "zqxvorbitaphne";
  struct Case {
    const char* name;
    bool secure;
    bool merging;  // a merge left halfway before the erase, finished after it
  };
  for (const Case c :
       {Case{"secure delete", true, false}, Case{"secure delete, merging around it", true, true},
        Case{"control: no secure delete", false, false}}) {
    const bool secure = c.secure;
    SCOPED_TRACE(c.name);
    tovi::test::TempDir tmp;
    const fs::path db = tmp.path() / "tovi.sqlite";
    const fs::path wal = tmp.path() / "tovi.sqlite-wal";
    {
      auto engine = Engine::open(tmp.path().string());
      if (!secure) {
        EngineTesting::store(*engine).with_writer([](store::db::Connection& c) {
          c.exec("INSERT INTO text_lines_fts(text_lines_fts, rank) VALUES ('secure-delete', 0)");
        });
      }
      const int64_t kept = engine->begin_segment("segments/kept.mp4", 0, 1, 1);
      const int64_t gone = engine->begin_segment("segments/gone.mp4", 10'000, 1, 1);
      auto record = [&](int64_t seg, int64_t at, std::vector<std::string> texts,
                        std::optional<std::string> title) {
        FfiNewFrame f{at,           seg,  0, "org.example.editor", "Editor", std::move(title),
                      std::nullopt, 0.5f, {}};
        for (auto& t : texts)
          f.lines.push_back(FfiTextLine{std::move(t), 1, 1, 1, 1, FfiLineSource::Ocr});
        engine->record_frame(f);
      };
      for (int i = 0; i < 20; ++i)
        record(kept, i, {"ordinary line " + std::to_string(i), "shared words"}, "notes");
      engine->finish_segment(kept, 20, 1);
      for (int i = 0; i < 5; ++i) {
        record(gone, 10'000 + i,
               {"secret " + word + " number " + std::to_string(i), "shared words"}, "plan " + word);
      }
      engine->finish_segment(gone, 10'010, 1);
      // Move everything into the database file, so the erase has to remove it from there.
      EngineTesting::store(*engine).with_writer(
          [](store::db::Connection& c) { c.exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
      ASSERT_TRUE(file_holds(db, word));
      if (c.merging) {
        ASSERT_TRUE(EngineTesting::store(*engine).merge_index(1));
      }

      const auto result = engine->erase(10'000, 10'001);
      EXPECT_EQ(result.frames_removed, 5u);
      EXPECT_TRUE(result.purge_complete);
      if (c.merging) {
        int steps = 0;
        while (engine->compact_index()) ASSERT_LT(++steps, 1000);
      }
      EXPECT_EQ(file_holds(db, word) || file_holds(wal, word), !secure);
      EXPECT_EQ(
          query_int(*engine,
                    "SELECT COUNT(*) FROM text_lines_fts WHERE text_lines_fts MATCH 'shared'"),
          1);
    }
    // Closed: nothing in the file or a log left behind.
    EXPECT_EQ(file_holds(db, word) || file_holds(wal, word), !secure);
  }
}

TEST_F(EngineErase, ReaderSnapshotMakesThePurgeIncompleteUntilReleased) {
  const int64_t s = segment("segments/a.mp4", 1000, 5000);
  frame(s, 2000, {"alpha"});
  auto reader = store::db::Connection::open((tmp.path() / "tovi.sqlite").string());
  reader.exec("BEGIN");
  reader.exec("SELECT COUNT(*) FROM frames");

  const auto busy = engine->erase(1000, 2000);
  EXPECT_EQ(busy, (FfiEraseResult{1, 1000, 5000, false}));
  EXPECT_FALSE(fs::exists(file("segments/a.mp4")));  // the erase itself stands

  reader.exec("COMMIT");
  EXPECT_TRUE(engine->erase(7000, 8000).purge_complete);
}

}  // namespace
}  // namespace tovi::ffi::test
