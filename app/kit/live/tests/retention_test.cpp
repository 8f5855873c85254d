// Retention passes with a reducer double, over segments recorded in the real engine.
#include <gtest/gtest.h>

#include "service_fixture.h"
#include "tovi/log/log.h"

namespace tovi::live::test {
namespace {

// Three finished segments ten days before the fixture's now: the engine plans a lighter copy of
// each.
std::vector<QString> oldSegments(ServiceFixture& f) {
  std::vector<QString> paths;
  for (int i = 0; i < 3; ++i) {
    const QString relative = QStringLiteral("segments/old-%1.mp4").arg(i);
    f.record(f.now.addDays(-10).addSecs(600 * i), QStringLiteral("org.example.editor"),
             {QStringLiteral("x")}, relative);
    paths.push_back(f.absolute(relative));
  }
  // The newest segment is never planned (it may still be the one being written).
  f.record(f.now.addSecs(-3600), QStringLiteral("org.example.editor"), {QStringLiteral("y")});
  return paths;
}

TEST(LiveMemoryRetention, APauseAskedDuringAPassWaitsOneActionAtMost) {
  ServiceFixture f;
  const auto paths = oldSegments(f);
  run(f.service->startIfEnabled());
  f.reducer->gate.close();
  auto pass = start(f.service->runRetention());
  ASSERT_TRUE(eventually([&] { return f.reducer->gate.arrived() == 1; }));
  auto pause = start(f.service->pause(std::nullopt));
  ASSERT_TRUE(eventually([&] { return f.service->mutationWaiters() == 1; }));
  EXPECT_FALSE(isReady(pause));
  ASSERT_TRUE(f.reducer->gate.releaseOne());
  pause.get();  // right after the first action, before the second starts
  EXPECT_LE(f.reducer->count(), 2u);
  EXPECT_EQ(f.recorders.last()->status(), model::RecorderStatus::paused(std::nullopt));
  f.reducer->gate.open();
  pass.get();
  EXPECT_EQ(f.reducer->count(), 3u);
  EXPECT_TRUE(f.engine->retentionPlan(f.now.toMSecsSinceEpoch()).empty());
}

TEST(LiveMemoryRetention, AFailedReductionIsLoggedAndThePassGoesOn) {
  ServiceFixture f;
  const auto paths = oldSegments(f);
  f.reducer->failing.insert(paths[1]);
  log::Capture log("Retention");
  run(f.service->runRetention());
  EXPECT_EQ(f.reducer->count(), 3u);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_TRUE(log.contains("Segment " +
                           std::to_string(f.engine->finishedSegmentVideos()[1].segmentId) +
                           " retention failed: cannot re-encode"));
  EXPECT_EQ(f.frames->invalidations, 2);
  // The failed one is planned again.
  EXPECT_EQ(f.engine->retentionPlan(f.now.toMSecsSinceEpoch()).size(), 1u);
}

TEST(LiveMemoryRetention, CancellationReachesTheReducerAndFreesTheLock) {
  ServiceFixture f;
  oldSegments(f);
  f.reducer->gate.close();
  std::stop_source stop;
  auto pass = start(f.service->runRetention(stop.get_token()));
  ASSERT_TRUE(eventually([&] { return f.reducer->gate.arrived() == 1; }));
  stop.request_stop();
  f.reducer->gate.open();
  EXPECT_THROW(pass.get(), OperationCancelled);
  EXPECT_EQ(f.reducer->count(), 1u);
  run(f.service->setRecording(true));  // the lock is free
  EXPECT_EQ(f.engine->retentionPlan(f.now.toMSecsSinceEpoch()).size(), 3u);
}

TEST(LiveMemoryReminders, DueRemindersAndCompletion) {
  ServiceFixture f;
  const auto ids =
      f.record(f.now.addSecs(-600), QStringLiteral("org.example.editor"), {QStringLiteral("x")});
  run(f.service->addReminder(ids[0], f.now.addMSecs(1), QStringLiteral("look again")));
  run(f.service->addReminder(std::nullopt, f.now.addSecs(-5), QStringLiteral("no frame")));
  auto due = run(f.service->dueReminders());
  ASSERT_EQ(due.size(), 1u);
  EXPECT_FALSE(due[0].momentID);
  f.now = f.now.addMSecs(1);
  due = run(f.service->dueReminders());
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[1].momentID, ids[0]);
  EXPECT_EQ(due[1].note, QStringLiteral("look again"));
  run(f.service->completeReminder(due[0].id));
  EXPECT_EQ(run(f.service->dueReminders()).size(), 1u);
  EXPECT_THROW(run(f.service->completeReminder(9999)), app::ToviError);
}

}  // namespace
}  // namespace tovi::live::test
