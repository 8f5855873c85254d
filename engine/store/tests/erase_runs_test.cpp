// Runs and lines after erases, against a model that re-bounds every run of every line the erased
// frames showed. The store looks only at the runs near the erased frames; the outcome must be
// the same, whatever was erased before and however many ids were given again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/store.h"

namespace tovi::store {
namespace {

using Run = std::pair<int64_t, int64_t>;
using Runs = std::map<std::string, std::vector<Run>>;  // by line text, in first-frame order

class Model {
 public:
  // A frame stored with these distinct lines; `id` is the one the store gave it.
  void insert(int64_t id, const std::set<std::string>& lines) {
    const auto previous = frames_.empty() ? std::nullopt : std::optional(frames_.rbegin()->first);
    ASSERT_TRUE(!previous || *previous < id) << "ids grow from the newest frame";
    frames_[id] = lines;
    for (const auto& line : lines) {
      auto& runs = runs_[line];
      if (previous && !runs.empty() && runs.back().second == *previous)
        runs.back().second = id;
      else
        runs.emplace_back(id, id);
    }
  }
  // Every run of every line the erased frames showed goes or shrinks to its surviving frames.
  void erase(const std::set<int64_t>& erased) {
    std::set<std::string> staged;
    for (int64_t id : erased) {
      auto it = frames_.find(id);
      ASSERT_NE(it, frames_.end());
      staged.insert(it->second.begin(), it->second.end());
      frames_.erase(it);
    }
    for (const auto& line : staged) {
      std::vector<Run> kept;
      for (const auto& [first, last] : runs_[line]) {
        auto lo = frames_.lower_bound(first);
        if (lo == frames_.end() || lo->first > last) continue;
        auto hi = std::prev(frames_.upper_bound(last));
        kept.emplace_back(lo->first, hi->first);
      }
      if (kept.empty())
        runs_.erase(line);
      else
        runs_[line] = kept;
    }
  }
  const Runs& runs() const { return runs_; }
  std::vector<int64_t> frame_ids() const {
    std::vector<int64_t> out;
    for (const auto& [id, lines] : frames_) out.push_back(id);
    return out;
  }

 private:
  std::map<int64_t, std::set<std::string>> frames_;
  Runs runs_;
};

class EraseRunsTest : public ::testing::Test, public storetest::StoreFixture {
 protected:
  Runs stored_runs() {
    return store().with_reader([](db::Connection& c) {
      Runs out;
      auto st = c.prepare(
          "SELECT t.text, r.first_frame, r.last_frame FROM line_runs r "
          "JOIN text_lines t ON t.id = r.line_id ORDER BY t.text, r.first_frame");
      while (st.step()) out[st.text(0)].emplace_back(st.int64(1), st.int64(2));
      return out;
    });
  }
  std::set<std::string> stored_lines(const std::string& sql) {
    return store().with_reader([&](db::Connection& c) {
      std::set<std::string> out;
      auto st = c.prepare(sql);
      while (st.step()) out.insert(st.text(0));
      return out;
    });
  }
  std::vector<int64_t> stored_frames() {
    return store().with_reader([](db::Connection& c) {
      std::vector<int64_t> out;
      auto st = c.prepare("SELECT id FROM frames ORDER BY id");
      while (st.step()) out.push_back(st.int64(0));
      return out;
    });
  }
};

TEST_F(EraseRunsTest, RandomErasesMatchTheModel) {
  std::mt19937 rng(20261212);
  // Steps of the index merge the application runs while the user is away, now and then between
  // the erases, some of them left halfway.
  std::mt19937 merges(7);
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  // A few lines are on screen almost always, others come and go.
  const std::vector<std::string> words = {"menu bar", "clock", "editor", "terminal", "mail",
                                          "draft",    "notes", "chart",  "invoice",  "song"};
  Model model;
  int64_t now = 0;
  std::vector<int64_t> segments;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A segment of a few frames, some without any text.
    const int64_t seg =
        store().begin_segment("segments/" + std::to_string(round) + ".mp4", now, 1920, 1080);
    segments.push_back(seg);
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      std::set<std::string> lines;
      if (!chance(10)) {
        for (size_t w = 0; w < words.size(); ++w)
          if (chance(w < 2 ? 90 : 30)) lines.insert(words[w]);
      }
      NewFrame f;
      f.captured_at = now;
      f.segment_id = seg;
      f.pts_ms = i * 1000;
      f.bundle_id = "org.example.editor";
      f.app_name = "Editor";
      f.change_ratio = 0.5f;
      for (const auto& l : lines) f.lines.push_back(NewLine{l, 1, 2, 3, 4, kSourceRecognition});
      model.insert(store().insert_frame(f), lines);
      now += 1000;
    }
    store().finish_segment(seg, now, 100);
    now += 500;

    const auto before = stored_frames();
    switch (rng() % 4) {
      case 0:  // the newest stretch, so that its ids are given again
        store().erase_range(now - 1000 * static_cast<int64_t>(1 + rng() % 8), now);
        break;
      case 1: {  // a stretch anywhere, taking whole segments
        const int64_t start = static_cast<int64_t>(rng() % static_cast<uint64_t>(now));
        store().erase_range(start, start + 1 + static_cast<int64_t>(rng() % 3000));
        break;
      }
      case 2: {  // a whole segment, as retention does
        const int64_t id = segments[rng() % segments.size()];
        if (store().with_reader([&](db::Connection& c) {
              return storetest::scalar(
                  c, "SELECT COUNT(*) FROM segments WHERE id = " + std::to_string(id));
            }) > 0)
          store().delete_segment(id);
        break;
      }
      default:  // the tail of the newest segment
        store().drop_unwritten_frames(seg, 1000 * static_cast<int64_t>(rng() % count));
    }
    const auto after = stored_frames();
    std::set<int64_t> erased;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(erased, erased.end()));
    model.erase(erased);
    if (merges() % 3 == 0) store().merge_index(1 + static_cast<int>(merges() % 8));

    ASSERT_EQ(after, model.frame_ids());
    ASSERT_EQ(stored_runs(), model.runs());
    std::set<std::string> expected_lines;
    for (const auto& [line, runs] : model.runs()) expected_lines.insert(line);
    ASSERT_EQ(stored_lines("SELECT text FROM text_lines"), expected_lines);
    // The index holds exactly the stored lines.
    ASSERT_EQ(stored_lines("SELECT t.text FROM text_lines_fts f JOIN text_lines t ON t.id = "
                           "f.rowid WHERE text_lines_fts MATCH 'menu OR clock OR editor OR "
                           "terminal OR mail OR draft OR notes OR chart OR invoice OR song'"),
              expected_lines);
  }
  // The index agrees with the lines it was made from.
  store().with_writer([](db::Connection& c) {
    c.exec("INSERT INTO text_lines_fts(text_lines_fts, rank) VALUES ('integrity-check', 1)");
  });
}

// The erase runs without foreign-key checks and does their work itself; the checks are on again
// afterwards, whether it succeeded or failed, and the writer has its usual cache again.
TEST_F(EraseRunsTest, ForeignKeyEffectsHoldAndTheChecksComeBack) {
  const int64_t gone = store().begin_segment("segments/gone.mp4", 1000, 1920, 1080);
  const int64_t kept = store().begin_segment("segments/kept.mp4", 9000, 1920, 1080);
  auto frame = [&](int64_t seg, int64_t at, const std::string& text) {
    NewFrame f;
    f.captured_at = at;
    f.segment_id = seg;
    f.bundle_id = "org.example.editor";
    f.app_name = "Editor";
    f.lines.push_back(NewLine{text, 1, 2, 3, 4, kSourceRecognition});
    return store().insert_frame(f);
  };
  const int64_t a = frame(gone, 1000, "alpha");
  const int64_t b = frame(kept, 9000, "beta");
  store().finish_segment(gone, 2000, 10);
  store().add_reminder(a, 0, 1, "on the erased frame");
  store().add_reminder(b, 0, 1, "on the kept frame");
  exec("INSERT INTO marks (frame_id, created_at) VALUES (" + std::to_string(a) + ", 0), (" +
       std::to_string(b) + ", 0)");
  const int64_t cache = count("PRAGMA cache_size");
  auto foreign_keys_on = [&] {
    EXPECT_EQ(count("PRAGMA cache_size"), cache);
    return count("PRAGMA foreign_keys") == 1;
  };

  EXPECT_EQ(store().erase_range(1000, 1500).frames_removed, 1u);
  EXPECT_TRUE(foreign_keys_on());
  EXPECT_EQ(count("SELECT COUNT(*) FROM frame_text"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM frame_text WHERE frame_id = " + std::to_string(b)), 1);
  for (const char* table : {"reminders", "marks"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE frame_id IS NULL"), 1);
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table +
                    " WHERE frame_id = " + std::to_string(b)),
              1);
  }

  // A failing erase rolls back and leaves the checks on: a frame of no segment is refused.
  exec("UPDATE frame_text SET layout = x'FF'");
  EXPECT_EQ(storetest::store_error([&] { store().erase_range(9000, 9001); }).kind(),
            StoreError::Kind::InvalidLayout);
  EXPECT_TRUE(foreign_keys_on());
  EXPECT_EQ(storetest::store_error([&] {
              exec(
                  "INSERT INTO frames (captured_at, segment_id, pts_ms, change_ratio) VALUES "
                  "(1, 999, 0, 0)");
            }).kind(),
            StoreError::Kind::Sqlite);
  EXPECT_EQ(count("SELECT COUNT(*) FROM frames"), 1);
}

}  // namespace
}  // namespace tovi::store
