#include "tovi/health/recording_health.h"

#include <gtest/gtest.h>

namespace tovi::health {
namespace {

TEST(RecordingHealth, ReportsAndResolvesTellTheirListeners) {
  RecordingHealth health;
  int changes = 0;
  const auto id = health.subscribe([&] { ++changes; });
  health.report(Problem::diskFull, "12 MB left");
  health.report(Problem::diskFull, "12 MB left");  // the same: no news
  health.report(Problem::blackFrames, "frames come back black");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(health.current(),
            (std::map<Problem, std::string>{{Problem::diskFull, "12 MB left"},
                                            {Problem::blackFrames, "frames come back black"}}));
  health.resolve(Problem::diskFull);
  health.resolve(Problem::diskFull);  // not present: no news
  EXPECT_EQ(changes, 3);
  health.unsubscribe(id);
  health.resolve(Problem::blackFrames);
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(health.current().empty());
}

}  // namespace
}  // namespace tovi::health
