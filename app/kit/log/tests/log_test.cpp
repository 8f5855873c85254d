#include "tovi/log/log.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

const tovi::log::Category recorder{"Recorder"};
const tovi::log::Category shell{"AppLifecycle"};

TEST(Log, CaptureSeesItsCategoryOnly) {
  tovi::log::Capture mine("Recorder");
  tovi::log::Capture all;
  recorder.notice("frame kept");
  shell.error("Opening Tovi failed: disk full");
  recorder.debug("hidden unless TOVI_DEBUG, still captured");

  const auto entries = mine.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message, "frame kept");
  EXPECT_EQ(entries[0].level, tovi::log::Level::notice);
  EXPECT_EQ(entries[1].level, tovi::log::Level::debug);
  EXPECT_EQ(all.count("Opening Tovi failed"), 1);
  EXPECT_FALSE(mine.contains("Opening Tovi failed"));
}

TEST(Log, ConcurrentWritersAndCapturesLoseNothing) {
  tovi::log::Capture capture("Recorder");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        tovi::log::Capture transient("Other");
        recorder.debug("line");
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(capture.count("line"), 800);
}

}  // namespace
