#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_util.h"
#include "tovi/store/store.h"

namespace tovi::store {
namespace {

class IndexMergeTest : public ::testing::Test, public storetest::StoreFixture {
 protected:
  // Every frame is written in a transaction of its own, as the recorder writes: each adds a
  // small segment to the index, which the merges made while lines are written gather only
  // four at a time.
  void record(int frames, const std::string& tag) {
    const int64_t seg = store().begin_segment("segments/" + tag + ".mp4", next_, 1, 1);
    for (int i = 0; i < frames; ++i) {
      NewFrame f;
      f.captured_at = next_++;
      f.segment_id = seg;
      f.bundle_id = "org.example";
      f.app_name = "Example";
      f.lines = {NewLine{"shared heading", 0, 0, 1, 1, kSourceRecognition},
                 NewLine{tag + " line " + std::to_string(i), 0, 1, 1, 1, kSourceRecognition},
                 NewLine{"group " + std::to_string(i % 7), 0, 2, 1, 1, kSourceRecognition}};
      store().insert_frame(f);
    }
  }
  // Segments of the index, told apart by the segment number in their pages' row ids.
  int64_t segments() {
    return count("SELECT COUNT(DISTINCT id >> 37) FROM text_lines_fts_data WHERE id >= (1 << 37)");
  }
  std::vector<int64_t> matches(const std::string& expression) {
    return store().with_reader([&](db::Connection& c) {
      std::vector<int64_t> out;
      auto st = c.prepare("SELECT rowid FROM text_lines_fts WHERE text_lines_fts MATCH ?1");
      st.bind(1, expression);
      while (st.step()) out.push_back(st.int64(0));
      return out;
    });
  }
  // Merges until the store finds nothing more; the number of steps it took.
  int merge(int pages) {
    int steps = 0;
    while (store().merge_index(pages)) {
      if (++steps > 10'000) ADD_FAILURE() << "the merge never ends";
    }
    return steps;
  }

  int64_t next_ = 1;
};

TEST_F(IndexMergeTest, MergesStepByStepToOneSegmentALevelWithTheSameAnswers) {
  record(300, "first");
  const std::vector<std::string> queries = {"shared",      "\"group 3\"", "first",
                                            "\"line 12\"", "gr*",         "missing"};
  std::vector<std::vector<int64_t>> before;
  for (const auto& q : queries) before.push_back(matches(q));
  const int64_t scattered = segments();
  ASSERT_GE(scattered, 8);

  EXPECT_GT(merge(1), 1) << "bounded steps";
  const int64_t merged = segments();
  EXPECT_LE(merged * 2, scattered);
  for (size_t i = 0; i < queries.size(); ++i)
    EXPECT_EQ(matches(queries[i]), before[i]) << queries[i];
  EXPECT_FALSE(store().merge_index(4)) << "nothing left";

  // New lines make new segments, and work for the next time away.
  record(40, "second");
  EXPECT_GT(segments(), merged);
  EXPECT_GT(merge(64), 0);
  EXPECT_EQ(matches("second").size(), 40u);
  store().with_writer([](db::Connection& c) {
    c.exec("INSERT INTO text_lines_fts(text_lines_fts, rank) VALUES ('integrity-check', 1)");
  });
}

}  // namespace
}  // namespace tovi::store
