/*
 * Tests the settings document and how the engine saves it. settings::encode writes a JSON object
 * with its keys in a fixed order, and settings::decode reads leniently: it starts from the
 * defaults and applies each key whose value is valid. The engine keeps the document under one key
 * of its settings table and copies the excluded applications into their own table. The last tests
 * show that a save which fails at either step leaves both the document and that copy as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "tovi/ffi/engine.h"
#include "tovi/ffi/settings.h"
#include "tovi_test_util.h"

namespace tovi::ffi {
namespace {

using test::expect_error;

// Keys in a fixed order with no spaces; an exact comparison pins both key order and number
// formatting.
constexpr const char* kDefaultDocument =
    R"({"is_recording":true,"launch_at_login":true,"capture_interval_seconds":2,"compression":"smaller",)"
    R"("full_quality_days":7,"lighter_copy_months":3,"after_lighter_copy":"keep_text","storage_limit_gigabytes":20,)"
    R"("excluded_apps":[{"bundle_id":"com.1password.1password","name":"1Password"}],"agent_history_days":7})";

TEST(SettingsDocument, DefaultsAreWrittenByteForByte) {
  EXPECT_EQ(settings::encode(settings::defaults()), kDefaultDocument);
  EXPECT_EQ(settings::decode(kDefaultDocument), settings::defaults());
  EXPECT_EQ(settings::defaults().excluded_apps.size(), 1u);
}

TEST(SettingsDocument, EveryFieldRoundTrips) {
  // Edge values: zero, the largest 32-bit count, absent optionals, quotes, backslashes, non-ASCII
  // text, control characters and a repeated bundle id.
  const FfiSettings s{
      .is_recording = false,
      .launch_at_login = false,
      .capture_interval_seconds = 10,
      .compression = FfiCompression::Faster,
      .full_quality_days = 0,
      .lighter_copy_months = std::nullopt,
      .after_lighter_copy = FfiAfterLighterCopy::DeleteEverything,
      .storage_limit_gigabytes = 4294967295u,
      .excluded_apps = {{"a\"b\\c", "Caf\u00e9\n\x01"}, {"a\"b\\c", "again"}},
      .agent_history_days = std::nullopt,
  };
  const std::string doc = settings::encode(s);
  EXPECT_EQ(
      doc,
      R"({"is_recording":false,"launch_at_login":false,"capture_interval_seconds":10,"compression":"faster",)"
      R"("full_quality_days":0,"lighter_copy_months":null,"after_lighter_copy":"delete_everything",)"
      R"("storage_limit_gigabytes":4294967295,"excluded_apps":[{"bundle_id":"a\"b\\c","name":"Café\n\u0001"},)"
      R"({"bundle_id":"a\"b\\c","name":"again"}],"agent_history_days":null})");
  EXPECT_EQ(settings::decode(doc), s);
}

TEST(SettingsDocument, ReadingIsLenientKeyByKey) {
  struct Case {
    std::string document;
    std::function<void(FfiSettings&)> expect;  // applied to the defaults
  };
  const auto same = [](FfiSettings&) {};
  // Anything that is not exactly one JSON object, trailing text included, yields the defaults,
  // while whitespace around the object is allowed. Within an object each key is checked alone: a
  // wrong type, an out-of-range value or an unknown name leaves that field at its default.
  const std::vector<Case> cases = {
      // Not one JSON object: the defaults.
      {"", same},
      {"{}", same},
      {"[]", same},
      {"7", same},
      {"not json", same},
      {R"({"is_recording":false} x)", same},
      {R"({"is_recording":false}{})", same},
      {R"({"is_recording":false,})", same},
      {" \t\r\n{\"is_recording\":false} \n", [](auto& s) { s.is_recording = false; }},
      // The last of a repeated key counts; unknown keys and other cases of a key are ignored.
      {R"({"is_recording":false,"is_recording":true,"launch_at_login":false,"Launch_At_Login":true,"x":1})",
       [](auto& s) { s.launch_at_login = false; }},
      // Booleans.
      {R"({"is_recording":0,"launch_at_login":"false"})", same},
      // Capture interval: clamped, and only an integer counts.
      {R"({"capture_interval_seconds":0})", [](auto& s) { s.capture_interval_seconds = 1; }},
      {R"({"capture_interval_seconds":60})", [](auto& s) { s.capture_interval_seconds = 10; }},
      {R"({"capture_interval_seconds":4294967295})",
       [](auto& s) { s.capture_interval_seconds = 10; }},
      {R"({"capture_interval_seconds":-5})", same},
      {R"({"capture_interval_seconds":2.5})", same},
      {R"({"capture_interval_seconds":"5"})", same},
      {R"({"capture_interval_seconds":true})", same},
      // Unsigned 32-bit fields.
      {R"({"full_quality_days":4294967295})", [](auto& s) { s.full_quality_days = 4294967295u; }},
      {R"({"full_quality_days":4294967296})", same},
      {R"({"full_quality_days":3.0})", same},
      {R"({"full_quality_days":3e0})", same},
      {R"({"full_quality_days":null})", same},
      {R"({"full_quality_days":[3]})", same},
      // Optional fields: null is absent, anything else wrong keeps the (present) default.
      {R"({"lighter_copy_months":null,"storage_limit_gigabytes":null,"agent_history_days":null})",
       [](auto& s) {
         // null clears an optional field whose default is present.
         s.lighter_copy_months = s.storage_limit_gigabytes = s.agent_history_days = std::nullopt;
       }},
      {R"({"lighter_copy_months":"3","storage_limit_gigabytes":-1,"agent_history_days":2.0})",
       same},
      {R"({"lighter_copy_months":0,"storage_limit_gigabytes":1})",
       [](auto& s) { s.lighter_copy_months = 0, s.storage_limit_gigabytes = 1; }},
      // Enumerations: the exact text, or a one-key object whose value is null.
      {R"({"compression":"Faster"})", same},
      {R"({"compression":{"faster":null}})",
       [](auto& s) { s.compression = FfiCompression::Faster; }},
      {R"({"compression":{"faster":1}})", same},
      {R"({"compression":{"faster":null,"smaller":null}})", same},
      {R"({"compression":null,"after_lighter_copy":1})", same},
      {R"({"after_lighter_copy":"delete_everything"})",
       [](auto& s) { s.after_lighter_copy = FfiAfterLighterCopy::DeleteEverything; }},
      {R"({"after_lighter_copy":{"delete_everything":null}})",
       [](auto& s) { s.after_lighter_copy = FfiAfterLighterCopy::DeleteEverything; }},
      // Excluded applications: all elements valid, or the whole default list.
      {R"({"excluded_apps":[]})", [](auto& s) { s.excluded_apps.clear(); }},
      {R"({"excluded_apps":[{"bundle_id":"org.a","name":"A","extra":1},["org.b","B"]]})",
       [](auto& s) {
         // Extra keys in an element are ignored, and an element may also be a two-item array of
         // bundle id then name, both forms in one list.
         s.excluded_apps = {{"org.a", "A"}, {"org.b", "B"}};
       }},
      {R"({"excluded_apps":[{"bundle_id":"org.a","name":"A","name":"Z"}]})",
       [](auto& s) {
         // Inside an element, too, the last of a repeated key wins.
         s.excluded_apps = {{"org.a", "Z"}};
       }},
      {R"({"excluded_apps":[{"bundle_id":"org.a","name":"A"},{"bundle_id":"org.b"}]})", same},
      {R"({"excluded_apps":[["org.a","A","x"]]})", same},
      {R"({"excluded_apps":[{"bundle_id":"org.a","name":1}]})", same},
      {R"({"excluded_apps":{"bundle_id":"org.a","name":"A"}})", same},
      // One bad value spoils only its own field.
      {R"({"is_recording":false,"full_quality_days":"x","storage_limit_gigabytes":5})",
       [](auto& s) { s.is_recording = false, s.storage_limit_gigabytes = 5; }},
      // Not valid UTF-8 inside a string: not JSON.
      {"{\"is_recording\":false,\"x\":\"\xff\"}", same},
      // Deep nesting is read without exhausting the stack.
      {std::string(100'000, '[') + std::string(100'000, ']'), same},
      {"{\"is_recording\":false,\"x\":" + std::string(100'000, '[') + std::string(100'000, ']') +
           "}",
       [](auto& s) { s.is_recording = false; }},
  };
  // Each case starts from the defaults and applies its own changes, so "same" means the document
  // changed nothing at all.
  for (const auto& c : cases) {
    FfiSettings expected = settings::defaults();
    c.expect(expected);
    EXPECT_EQ(settings::decode(c.document), expected) << c.document;
  }
}

// Opens a real engine in a temporary directory; stored() reads the raw saved document, and
// excluded_rows() reads the copied bundle ids in sorted order.
class EngineSettings : public ::testing::Test {
 protected:
  tovi::test::TempDir tmp;
  std::shared_ptr<Engine> engine = Engine::open(tmp.path().string());

  std::optional<std::string> stored() {
    return test::query_text(*engine, "SELECT value FROM settings WHERE key = 'settings.v1'");
  }
  std::vector<std::string> excluded_rows() {
    return EngineTesting::store(*engine).with_reader([](store::db::Connection& c) {
      std::vector<std::string> out;
      auto st = c.prepare("SELECT bundle_id FROM excluded_apps ORDER BY bundle_id");
      while (st.step()) out.push_back(st.text(0));
      return out;
    });
  }
};

TEST_F(EngineSettings, NothingSavedReadsAsDefaultsAndWritesNothing) {
  // Loading with nothing saved returns the defaults without writing them: no settings row and no
  // excluded rows.
  EXPECT_EQ(engine->load_settings(), settings::defaults());
  EXPECT_EQ(test::query_int(*engine, "SELECT COUNT(*) FROM settings"), 0);
  EXPECT_TRUE(excluded_rows().empty());
}

TEST_F(EngineSettings, SavingWritesTheDocumentAndMirrorsExcludedApps) {
  engine->update_settings(settings::defaults());
  EXPECT_EQ(stored(), kDefaultDocument);
  EXPECT_EQ(excluded_rows(), std::vector<std::string>{"com.1password.1password"});

  // Other keys of the table are left alone and ignored.
  EngineTesting::store(*engine).set_setting("other", "{}");
  FfiSettings s = settings::defaults();
  s.capture_interval_seconds = 0;
  s.excluded_apps = {{"org.b", "B"}, {"org.a", "A"}, {"org.b", "B again"}};
  engine->update_settings(s);
  // The interval 0 is saved clamped to 1, so the loaded value differs from the one passed in.
  s.capture_interval_seconds = 1;
  EXPECT_EQ(engine->load_settings(), s);  // duplicates kept in the document
  // The document keeps org.b twice, but the copied table holds each bundle id once, in sorted
  // order.
  EXPECT_EQ(excluded_rows(), (std::vector<std::string>{"org.a", "org.b"}));

  s.capture_interval_seconds = 99;
  engine->update_settings(s);
  // 99 is clamped to the upper bound of 10.
  EXPECT_EQ(engine->load_settings().capture_interval_seconds, 10u);
}

TEST_F(EngineSettings, UnencodableTextChangesNothing) {
  engine->update_settings(settings::defaults());
  FfiSettings s = settings::defaults();
  // 0xff is not valid UTF-8, so the document cannot be encoded and the save fails before anything
  // is written.
  s.excluded_apps = {{"org.bad", "\xff"}};
  try {
    engine->update_settings(s);
    FAIL() << "expected InvalidInput";
  } catch (const ToviError& e) {
    EXPECT_EQ(e.kind(), ToviError::Kind::InvalidInput);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
    EXPECT_EQ(e.message().rfind("settings could not be encoded: ", 0), 0u) << e.message();
  }
  EXPECT_EQ(stored(), kDefaultDocument);
  EXPECT_EQ(excluded_rows(), std::vector<std::string>{"com.1password.1password"});
}

TEST_F(EngineSettings, AFailedMirrorLeavesDocumentAndListAsTheyWere) {
  engine->update_settings(settings::defaults());
  // The trigger makes the copy fail on its second insert, after org.fine has already gone in.
  EngineTesting::store(*engine).with_writer([](store::db::Connection& c) {
    c.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON excluded_apps WHEN new.bundle_id = 'org.refused' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  FfiSettings s = settings::defaults();
  s.is_recording = false;
  s.excluded_apps = {{"org.fine", "Fine"}, {"org.refused", "Refused"}};
  expect_error([&] { engine->update_settings(s); }, ToviError::Kind::Database, "sqlite: refused");
  // One transaction: the document that failed to be saved with its list is not saved alone.
  EXPECT_TRUE(engine->load_settings().is_recording);
  // org.fine is gone too, so the whole save was rolled back, not just the refused row.
  EXPECT_EQ(excluded_rows(), std::vector<std::string>{"com.1password.1password"});
}

}  // namespace
}  // namespace tovi::ffi
