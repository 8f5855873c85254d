/*
 * Tests how ToviSettings is read from and written to JSON through nlohmann::json. A missing key
 * takes its default; null resets an optional field to empty and gives other fields their default.
 * Wrong types, out-of-range numbers and unknown compression names throw. Writing emits every key
 * in field order and reads back equal. read and defaultsWith build the inputs and expected values
 * for these tables.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tovi/model/decoding_error.h"
#include "tovi/model/settings.h"
#include "tovi_qt_printers.h"

namespace {

using namespace tovi::model;
using Json = nlohmann::json;

// Both parse errors and failed conversions surface as exceptions, which the failure test relies
// on.
ToviSettings read(const char* text) { return Json::parse(text).get<ToviSettings>(); }

// Takes a plain function pointer, so only lambdas without captures can be passed.
ToviSettings defaultsWith(void (*change)(ToviSettings&)) {
  ToviSettings s = ToviSettings::defaults();
  change(s);
  return s;
}

// Each default must be one of the values in its choice list. compressionFromRaw is case-sensitive:
// "Faster" is rejected and "faster" accepted.
TEST(ToviSettings, DefaultsAreMembersOfTheirChoiceLists) {
  const ToviSettings d = ToviSettings::defaults();
  ASSERT_EQ(d.excludedApps.size(), 1u);
  EXPECT_EQ(d.excludedApps[0], AppRef("com.1password.1password", "1Password"));
  EXPECT_NE(std::find(captureIntervalChoices.begin(), captureIntervalChoices.end(),
                      d.captureIntervalSeconds),
            captureIntervalChoices.end());
  EXPECT_NE(std::find(lighterCopyMonthChoices.begin(), lighterCopyMonthChoices.end(),
                      d.lighterCopyMonths),
            lighterCopyMonthChoices.end());
  EXPECT_NE(
      std::find(storageLimitChoices.begin(), storageLimitChoices.end(), d.storageLimitGigabytes),
      storageLimitChoices.end());
  EXPECT_NE(std::find(agentHistoryChoices.begin(), agentHistoryChoices.end(), d.agentHistoryDays),
            agentHistoryChoices.end());
  EXPECT_EQ(title(ToviSettings::AfterLighterCopy::deleteEverything), "Delete everything");
  EXPECT_EQ(compressionFromRaw("Faster"), std::nullopt);
  EXPECT_EQ(compressionFromRaw("faster"), ToviSettings::Compression::faster);
}

TEST(ToviSettings, ReadingIsLenientKeyByKey) {
  struct Case {
    const char* json;
    ToviSettings expected;
  };
  const std::vector<Case> cases{
      {"{}", ToviSettings::defaults()},
      {R"({"isRecording": null, "compression": null, "afterLighterCopy": null, "excludedApps": null})",
       ToviSettings::defaults()},
      {R"({"storageLimitGigabytes": null})",
       defaultsWith([](ToviSettings& s) { s.storageLimitGigabytes.reset(); })},
      {R"({"lighterCopyMonths": null})",
       defaultsWith([](ToviSettings& s) { s.lighterCopyMonths.reset(); })},
      {R"({"agentHistoryDays": null})",
       defaultsWith([](ToviSettings& s) { s.agentHistoryDays.reset(); })},
      {R"({"agentHistoryDays": 30, "captureIntervalSeconds": 5.0})",
       defaultsWith([](ToviSettings& s) {
         s.agentHistoryDays = 30;
         s.captureIntervalSeconds = 5;
       })},
      {R"({"afterLighterCopy": "delete"})", defaultsWith([](ToviSettings& s) {
         s.afterLighterCopy = ToviSettings::AfterLighterCopy::deleteEverything;
       })},
      {R"({"afterLighterCopy": "deleteEverything"})", defaultsWith([](ToviSettings& s) {
         s.afterLighterCopy = ToviSettings::AfterLighterCopy::deleteEverything;
       })},
      {R"({"afterLighterCopy": "keep"})", ToviSettings::defaults()},
      {R"({"afterLighterCopy": ""})", ToviSettings::defaults()},
      {R"({"excludedApps": []})", defaultsWith([](ToviSettings& s) { s.excludedApps.clear(); })},
      {R"({"excludedApps": [{"bundleID": "org.keepassxc.KeePassXC", "name": "KeePassXC", "icon": 1}]})",
       defaultsWith([](ToviSettings& s) {
         s.excludedApps = {AppRef("org.keepassxc.KeePassXC", "KeePassXC")};
       })},
      {R"({"compression": "faster", "launchAtLogin": false, "unknown": [1, 2]})",
       defaultsWith([](ToviSettings& s) {
         s.compression = ToviSettings::Compression::faster;
         s.launchAtLogin = false;
       })},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.json), c.expected) << c.json;
}

// Each input must throw: a top-level array, mistyped values, a fraction for an integer field, the
// largest unsigned 64-bit value for the storage limit, an object where an array belongs, and an
// app entry without a name.
TEST(ToviSettings, ReadingFailsOnAWrongTypeOrUnknownCompression) {
  for (const char* json : {
           "[]",
           R"({"isRecording": "yes"})",
           R"({"compression": "fast"})",
           R"({"compression": 1})",
           R"({"afterLighterCopy": true})",
           R"({"fullQualityDays": "7"})",
           R"({"fullQualityDays": 7.5})",
           R"({"storageLimitGigabytes": 18446744073709551615})",
           R"({"lighterCopyMonths": "3"})",
           R"({"excludedApps": {}})",
           R"({"excludedApps": [{"bundleID": "a"}]})",
       }) {
    EXPECT_THROW(read(json), std::exception) << json;
  }
}

// Empty optionals are written as null rather than left out. ordered_json keeps insertion order, so
// the dump shows the field order. The round trip covers the defaults, the all-null variant and a
// value in which every field is changed.
TEST(ToviSettings, WritingPutsEveryKeyInFieldOrderAndReadsBackEqual) {
  ToviSettings none = ToviSettings::defaults();
  none.lighterCopyMonths.reset();
  none.storageLimitGigabytes.reset();
  none.agentHistoryDays.reset();
  none.afterLighterCopy = ToviSettings::AfterLighterCopy::deleteEverything;
  EXPECT_EQ(
      nlohmann::ordered_json(none).dump(),
      R"({"isRecording":true,"launchAtLogin":true,"captureIntervalSeconds":2,"compression":"smaller",)"
      R"("fullQualityDays":7,"lighterCopyMonths":null,"afterLighterCopy":"deleteEverything",)"
      R"("storageLimitGigabytes":null,"excludedApps":[{"bundleID":"com.1password.1password","name":"1Password"}],)"
      R"("agentHistoryDays":null})");

  // The constructor arguments follow the same field order as the JSON keys above.
  ToviSettings other(false, false, 10, ToviSettings::Compression::faster, 30, 12,
                     ToviSettings::AfterLighterCopy::keepText, 50,
                     {AppRef("a", "A"), AppRef("b", "B")}, 90);
  for (const ToviSettings& s : {ToviSettings::defaults(), none, other}) {
    EXPECT_EQ(read(nlohmann::ordered_json(s).dump().c_str()), s);
  }
}

}  // namespace
