// The settings defaults exist twice: the engine answers them for a store without a settings
// document, and the model starts every settings value from them. They must agree field by field.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <tovi/app/core/engine.h>

#include "tovi/model/settings.h"
#include "tovi_test_util.h"

namespace tovi {
namespace {

std::optional<std::int64_t> widened(const std::optional<std::uint32_t>& v) {
  if (!v) return std::nullopt;
  return std::int64_t{*v};
}

TEST(SettingsDefaults, EngineAndModelAgreeFieldByField) {
  tovi::test::TempDir dir;
  const app::FfiSettings engine = app::Engine::open(dir.path().string())->settings();
  const model::ToviSettings model;

  EXPECT_EQ(engine.isRecording, model.isRecording);
  EXPECT_EQ(engine.launchAtLogin, model.launchAtLogin);
  EXPECT_EQ(std::int64_t{engine.captureIntervalSeconds}, model.captureIntervalSeconds);
  EXPECT_EQ(engine.compression == app::FfiCompression::faster,
            model.compression == model::ToviSettings::Compression::faster);
  EXPECT_EQ(std::int64_t{engine.fullQualityDays}, model.fullQualityDays);
  EXPECT_EQ(widened(engine.lighterCopyMonths), model.lighterCopyMonths);
  EXPECT_EQ(engine.afterLighterCopy == app::FfiAfterLighterCopy::deleteEverything,
            model.afterLighterCopy == model::ToviSettings::AfterLighterCopy::deleteEverything);
  EXPECT_EQ(widened(engine.storageLimitGigabytes), model.storageLimitGigabytes);
  ASSERT_EQ(engine.excludedApps.size(), model.excludedApps.size());
  for (std::size_t i = 0; i < engine.excludedApps.size(); ++i) {
    EXPECT_EQ(engine.excludedApps[i].bundleId, model.excludedApps[i].bundleID.toStdString());
    EXPECT_EQ(engine.excludedApps[i].name, model.excludedApps[i].name.toStdString());
  }
  EXPECT_EQ(widened(engine.agentHistoryDays), model.agentHistoryDays);
}

}  // namespace
}  // namespace tovi
