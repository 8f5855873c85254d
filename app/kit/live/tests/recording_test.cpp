// Recording control with a recorder double: start, pause, resume, stop, rebuilds and shutdown.
#include <gtest/gtest.h>

#include "service_fixture.h"

namespace tovi::live::test {
namespace {

using model::RecorderStatus;

bool statusBecomes(ServiceFixture& f, const RecorderStatus& status) {
  return eventually([&] { return f.service->currentStatus() == status; });
}

TEST(LiveMemoryRecording, StoppedRecordingPausedRecordingStopped) {
  ServiceFixture f;
  auto stream = f.service->status();
  EXPECT_EQ(run(stream->next()), RecorderStatus::stopped());

  run(f.service->startIfEnabled());
  ASSERT_EQ(f.recorders.count(), 1u);
  EXPECT_TRUE(statusBecomes(f, RecorderStatus::recording()));
  EXPECT_EQ(f.recorders.last()->configurations[0].segmentDuration, 300);

  const QDateTime hourLater = f.now.addSecs(3600);
  run(f.service->pause(hourLater));
  EXPECT_TRUE(statusBecomes(f, RecorderStatus::paused(hourLater)));

  run(f.service->setRecording(true));  // the menu's resume
  EXPECT_TRUE(statusBecomes(f, RecorderStatus::recording()));
  EXPECT_EQ(f.recorders.count(), 1u);

  run(f.service->setRecording(false));
  EXPECT_EQ(f.service->currentStatus(), RecorderStatus::stopped());
  EXPECT_FALSE(run(f.service->settings()).isRecording);
  EXPECT_EQ(f.recorders.last()->calls().back(), "stop");
}

TEST(LiveMemoryRecording, ADatedPauseSurvivesARebuiltRecorder) {
  ServiceFixture f;
  run(f.service->startIfEnabled());
  const QDateTime hourLater = f.now.addSecs(3600);
  run(f.service->pause(hourLater));
  f.recorders.last()->stopByItself();
  ASSERT_TRUE(statusBecomes(f, RecorderStatus::stopped()));

  model::ToviSettings settings;
  settings.launchAtLogin = false;
  run(f.service->update(settings));
  ASSERT_EQ(f.recorders.count(), 2u);
  EXPECT_EQ(f.recorders.last()->pauses, (std::vector<std::optional<QDateTime>>{hourLater}));
  EXPECT_TRUE(statusBecomes(f, RecorderStatus::paused(hourLater)));

  // Once its date has passed, the pause is forgotten at the next rebuild.
  f.recorders.last()->stopByItself();
  f.now = f.now.addSecs(7200);
  run(f.service->update(settings));
  ASSERT_EQ(f.recorders.count(), 3u);
  EXPECT_TRUE(f.recorders.last()->pauses.empty());
  EXPECT_TRUE(statusBecomes(f, RecorderStatus::recording()));
}

TEST(LiveMemoryRecording, ARecorderThatFoundNoPermissionIsBuiltAnew) {
  ServiceFixture f;
  f.recorders.permitted = false;
  run(f.service->startIfEnabled());
  ASSERT_TRUE(statusBecomes(f, RecorderStatus::needsPermission()));
  f.recorders.permitted = true;
  run(f.service->startIfEnabled());
  EXPECT_EQ(f.recorders.count(), 2u);
  EXPECT_TRUE(statusBecomes(f, RecorderStatus::recording()));
}

TEST(LiveMemoryRecording, WithoutScreenAccessNoRecorderIsKept) {
  ServiceFixture f;
  f.screenAllowed = false;
  run(f.service->startIfEnabled());
  EXPECT_EQ(f.recorders.count(), 0u);
  EXPECT_EQ(f.service->currentStatus(), RecorderStatus::needsPermission());
}

TEST(LiveMemoryRecording, EraseDuringRecordingPausesAndRestores) {
  ServiceFixture f;
  run(f.service->startIfEnabled());
  auto recorder = f.recorders.last();
  const model::DateRange range(f.now.addSecs(-3600), f.now);
  run(f.service->erase(range));
  const auto calls = recorder->calls();
  const std::vector<std::string> tail(calls.end() - 5, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"pause", "discard", "finishOpenSegment", "discard",
                                            "resume"}));
  EXPECT_EQ(recorder->discarded.front(), range);
  EXPECT_TRUE(statusBecomes(f, RecorderStatus::recording()));
}

TEST(LiveMemoryRecording, AfterShutdownNothingChanges) {
  ServiceFixture f;
  run(f.service->startIfEnabled());
  run(f.service->shutdown());
  EXPECT_EQ(f.service->currentStatus(), RecorderStatus::stopped());
  run(f.service->setRecording(true));
  run(f.service->pause(std::nullopt));
  model::ToviSettings settings;
  settings.captureIntervalSeconds = 7;
  run(f.service->update(settings));
  run(f.service->erase(model::DateRange(f.now.addSecs(-60), f.now)));
  EXPECT_EQ(f.recorders.count(), 1u);
  EXPECT_EQ(run(f.service->settings()).captureIntervalSeconds, 2);
  EXPECT_EQ(f.service->currentStatus(), RecorderStatus::stopped());
}

TEST(LiveMemoryRecording, SettingsReportTheLoginItemAsItIs) {
  ServiceFixture f;
  model::ToviSettings settings;
  settings.launchAtLogin = true;
  settings.captureIntervalSeconds = 60;  // the engine clamps it to 10
  run(f.service->update(settings));
  const auto stored = run(f.service->settings());
  EXPECT_TRUE(stored.launchAtLogin);
  EXPECT_EQ(stored.captureIntervalSeconds, 10);
  EXPECT_EQ(f.recorders.last()->configurations.front().captureInterval, 10);
  f.loginItem->setEnabled(false);
  EXPECT_FALSE(run(f.service->settings()).launchAtLogin);
}

}  // namespace
}  // namespace tovi::live::test
