#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tovi/core/time.h"
#include "tovi/ffi/log.h"
#include "tovi/ffi/settings.h"
#include "tovi/store/db.h"
#include "upkeep_test_util.h"

namespace tovi::ffi::test {
namespace {

namespace fs = std::filesystem;
using Kind = ToviError::Kind;
constexpr int64_t kDay = core::time::kDayMs;

class EngineRetention : public EngineUpkeep {
 protected:
  std::string absolute(const std::string& relative) const {
    return (tmp.path() / relative).string();
  }
  FfiRetentionAction action(int64_t id, FfiRetentionKind kind) { return {id, kind, std::nullopt}; }
};

TEST_F(EngineRetention, PlanSparesTheOpenAndTheNewestSegmentsAndGivesAbsolutePaths) {
  EXPECT_TRUE(engine->retention_plan(200 * kDay).empty());
  const int64_t old = segment("segments/old.mp4", 90 * kDay, 90 * kDay + 1);
  const int64_t week = segment("segments/week.mp4", 190 * kDay, 190 * kDay + 1);
  const std::string elsewhere = (tmp.path() / "elsewhere" / "abs.mp4").string();
  const int64_t abs = segment("segments/x.mp4", 189 * kDay, 189 * kDay + 1);
  EngineTesting::store(*engine).with_writer([&](store::db::Connection& c) {
    auto st = c.prepare("UPDATE segments SET path = ?1 WHERE id = ?2");
    st.bind(1, elsewhere).bind(2, abs);
    st.run();
  });
  segment("segments/newest.mp4", 199 * kDay, 199 * kDay + 1);
  segment("segments/open.mp4", 10 * kDay, std::nullopt);  // being written, however old

  // Queued files are deleted before planning.
  write_file(file("segments/queued.mp4"), 1);
  EngineTesting::store(*engine).with_writer([](store::db::Connection& c) {
    c.exec("INSERT INTO pending_unlinks (path) VALUES ('segments/queued.mp4')");
  });
  const auto plan = engine->retention_plan(200 * kDay);
  EXPECT_EQ(plan, (std::vector<FfiRetentionAction>{
                      {old, FfiRetentionKind::DeleteVideo, absolute("segments/old.mp4")},
                      {abs, FfiRetentionKind::Reduce, elsewhere},
                      {week, FfiRetentionKind::Reduce, absolute("segments/week.mp4")},
                  }));
  EXPECT_FALSE(fs::exists(file("segments/queued.mp4")));
}

TEST_F(EngineRetention, PlanFollowsTheSavedSettings) {
  const int64_t a = segment("segments/a.mp4", 100 * kDay, 100 * kDay + 1, 600'000'000);
  const int64_t b = segment("segments/b.mp4", 101 * kDay, 101 * kDay + 1, 600'000'000);
  segment("segments/c.mp4", 102 * kDay, 102 * kDay + 1, 100'000'000);
  EXPECT_TRUE(engine->retention_plan(103 * kDay).empty());  // defaults: within 7 days and 20 GB

  FfiSettings s = settings::defaults();
  s.storage_limit_gigabytes = 1;
  engine->update_settings(s);
  const auto plan = engine->retention_plan(103 * kDay);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].segment_id, a);

  s.full_quality_days = 0;
  s.lighter_copy_months = 0;
  s.after_lighter_copy = FfiAfterLighterCopy::DeleteEverything;
  s.storage_limit_gigabytes = std::nullopt;
  engine->update_settings(s);
  const auto wipe = engine->retention_plan(103 * kDay);
  ASSERT_EQ(wipe.size(), 2u);
  EXPECT_EQ(wipe[1].segment_id, b);
  EXPECT_EQ(wipe[1].kind, FfiRetentionKind::DeleteSegment);
}

TEST_F(EngineRetention, ApplyEachKind) {
  const int64_t reduce = segment("segments/r.mp4", 1, 2, 1000);
  const int64_t video = segment("segments/v.mp4", 3, 4, 1000);
  const int64_t whole = segment("segments/w.mp4", 5, 6, 1000);
  frame(video, 3, {"stays readable"});
  frame(whole, 5, {"goes away"});

  expect_error(
      [&] { engine->apply_retention(action(reduce, FfiRetentionKind::Reduce), std::nullopt); },
      Kind::InvalidInput, "reducing a segment needs its new size in bytes");
  // The path in the action is ignored: only the id and kind count.
  engine->apply_retention({reduce, FfiRetentionKind::Reduce, "/nonexistent/wrong.mp4"}, 350);
  EXPECT_EQ(count("SELECT tier * 10000 + bytes FROM segments WHERE id = " + std::to_string(reduce)),
            10350);
  EXPECT_TRUE(fs::exists(file("segments/r.mp4")));

  engine->apply_retention(action(video, FfiRetentionKind::DeleteVideo), 7);
  EXPECT_FALSE(fs::exists(file("segments/v.mp4")));
  EXPECT_EQ(count("SELECT tier * 10000 + bytes FROM segments WHERE path IS NULL AND id = " +
                  std::to_string(video)),
            20000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM text_lines WHERE text = 'stays readable'"), 1);
  // Reducing a segment whose video is gone changes nothing.
  engine->apply_retention(action(video, FfiRetentionKind::Reduce), 5);
  EXPECT_EQ(count("SELECT tier * 10000 + bytes FROM segments WHERE id = " + std::to_string(video)),
            20000);

  engine->apply_retention(action(whole, FfiRetentionKind::DeleteSegment), std::nullopt);
  EXPECT_FALSE(fs::exists(file("segments/w.mp4")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE id = " + std::to_string(whole)), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM text_lines WHERE text = 'goes away'"), 0);
  EXPECT_EQ(engine->pending_file_count(), 0u);
}

TEST_F(EngineRetention, MissingSegmentIsNotFoundAndDrainsNothing) {
  write_file(file("segments/queued.mp4"), 1);
  EngineTesting::store(*engine).with_writer([](store::db::Connection& c) {
    c.exec("INSERT INTO pending_unlinks (path) VALUES ('segments/queued.mp4')");
  });
  for (auto kind :
       {FfiRetentionKind::Reduce, FfiRetentionKind::DeleteVideo, FfiRetentionKind::DeleteSegment}) {
    expect_error([&] { engine->apply_retention(action(42, kind), 1); }, Kind::NotFound,
                 "no segment with id 42");
  }
  EXPECT_TRUE(fs::exists(file("segments/queued.mp4")));
  EXPECT_EQ(engine->pending_file_count(), 1u);
}

// A reader holding a snapshot keeps the log from being truncated after a segment deletion. The
// deletion is done all the same: it succeeds, its file is deleted and the incomplete purge is
// only noted in the log.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;
void capture(std::string_view line) {
  std::lock_guard lock(g_lines_mutex);
  g_lines.emplace_back(line);
}

TEST_F(EngineRetention, DeleteSegmentUnderAReaderSnapshotSucceedsAndDeletesTheFile) {
  const int64_t s = segment("segments/w.mp4", 5, 6, 1000);
  frame(s, 5, {"goes away"});
  auto reader = store::db::Connection::open((tmp.path() / "tovi.sqlite").string());
  reader.exec("BEGIN");
  reader.exec("SELECT COUNT(*) FROM frames");

  const auto previous = log::set_sink(&capture);
  engine->apply_retention(action(s, FfiRetentionKind::DeleteSegment), std::nullopt);
  log::set_sink(previous);

  EXPECT_FALSE(fs::exists(file("segments/w.mp4")));
  EXPECT_EQ(engine->pending_file_count(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM segments"), 0);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("segment " + std::to_string(s) + " deleted"), std::string::npos)
      << g_lines[0];
  reader.exec("COMMIT");
}

TEST_F(EngineRetention, DropUnwrittenFramesRefusesTheSegmentBeingWritten) {
  const int64_t finished = segment("segments/f.mp4", 0, 300'000);
  const int64_t open = segment("segments/o.mp4", 400'000, std::nullopt);
  for (int64_t pts : {0, 60'000, 120'000, 180'000}) frame(finished, pts, {"f"}, std::nullopt, pts);
  frame(open, 400'000, {"o"}, std::nullopt, 0);

  expect_error([&] { engine->drop_unwritten_frames(open, 0); }, Kind::InvalidInput,
               "segment " + std::to_string(open) + " is still being written");
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames"), 5);
  EXPECT_EQ(engine->drop_unwritten_frames(finished, 120'000), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames WHERE segment_id = " + std::to_string(finished)), 2);
  EXPECT_TRUE(fs::exists(file("segments/f.mp4")));
}

}  // namespace
}  // namespace tovi::ffi::test
