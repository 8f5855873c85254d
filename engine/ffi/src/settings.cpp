/*
 * Converts the engine settings to and from a JSON document. encode writes every field in a fixed
 * key order, with enumerations as their text and absent optional numbers as null. decode starts
 * from defaults() and replaces a field only when the document holds a well-formed value for it, so
 * bad input falls back field by field instead of failing. from_rows reads the document stored
 * under kDocumentKey, or gives the defaults when there is none. The two tables pair each
 * enumeration value with its text and serve both directions.
 */
#include "tovi/ffi/settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace tovi::ffi::settings {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// These are searched linearly by value when encoding and by text when decoding.
constexpr std::array<std::pair<std::string_view, FfiCompression>, 2> kCompressions = {{
    {"faster", FfiCompression::Faster},
    {"smaller", FfiCompression::Smaller},
}};
constexpr std::array<std::pair<std::string_view, FfiAfterLighterCopy>, 2> kAfterLighterCopy = {{
    {"keep_text", FfiAfterLighterCopy::KeepText},
    {"delete_everything", FfiAfterLighterCopy::DeleteEverything},
}};

template <class E, size_t N>
std::string_view text_of(const std::array<std::pair<std::string_view, E>, N>& table, E value) {
  for (const auto& [text, v] : table) {
    if (v == value) return text;
  }
  return table.front().first;
}

template <class E, size_t N>
std::optional<E> choice_of(const std::array<std::pair<std::string_view, E>, N>& table,
                           std::string_view text) {
  for (const auto& [t, v] : table) {
    if (t == text) return v;
  }
  return std::nullopt;
}

// An enumeration is its text, or an object whose one key is the text and whose value is null.
template <class E, size_t N>
E enum_field(const json& doc, const std::string& key, E fallback,
             const std::array<std::pair<std::string_view, E>, N>& table) {
  const auto it = doc.find(key);
  if (it == doc.end()) return fallback;
  std::optional<E> v;
  if (it->is_string()) {
    v = choice_of(table, it->get_ref<const std::string&>());
  } else if (it->is_object() && it->size() == 1 && it->begin().value().is_null()) {
    v = choice_of(table, it->begin().key());
  }
  // Unknown text, or any other JSON type, keeps the fallback.
  return v.value_or(fallback);
}

// A JSON integer (no fraction, no exponent) from 0 to 4294967295.
std::optional<uint32_t> as_u32(const json& v) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  // nlohmann keeps non-negative integers as unsigned and negative ones as signed. A float such as
  // 2.0 matches neither branch and is refused. 4294967296 passes the type check but fails the kMax
  // test.
  if (v.is_number_unsigned()) {
    const auto x = v.get<uint64_t>();
    if (x <= kMax) return static_cast<uint32_t>(x);
  } else if (v.is_number_integer()) {
    const auto x = v.get<int64_t>();
    // The sign test runs before the widening cast, so -1 is refused rather than wrapped to a large
    // value.
    if (x >= 0 && static_cast<uint64_t>(x) <= kMax) return static_cast<uint32_t>(x);
  }
  return std::nullopt;
}

// Takes either {"bundle_id": …, "name": …}, where extra keys are ignored, or a two-string array
// [bundle_id, name]. Anything else gives nullopt.
std::optional<FfiAppRef> app_of(const json& v) {
  if (v.is_object()) {
    const auto id = v.find("bundle_id");
    const auto name = v.find("name");
    if (id == v.end() || name == v.end() || !id->is_string() || !name->is_string())
      return std::nullopt;
    return FfiAppRef{.bundle_id = id->get<std::string>(), .name = name->get<std::string>()};
  }
  if (v.is_array() && v.size() == 2 && v[0].is_string() && v[1].is_string()) {
    return FfiAppRef{.bundle_id = v[0].get<std::string>(), .name = v[1].get<std::string>()};
  }
  return std::nullopt;
}

// The whole list, or the fallback when the value is not an array or any element is malformed.
std::vector<FfiAppRef> apps_field(const json& doc, const std::string& key,
                                  std::vector<FfiAppRef> fallback) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) return fallback;
  std::vector<FfiAppRef> apps;
  apps.reserve(it->size());
  for (const auto& element : *it) {
    auto app = app_of(element);
    // One bad entry discards the whole list and keeps the fallback; a partial list is never
    // returned.
    if (!app) return fallback;
    apps.push_back(std::move(*app));
  }
  return apps;
}

// An empty optional is written as JSON null, which the optional field overload reads back as
// nullopt.
ordered_json optional_number(const std::optional<uint32_t>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

}  // namespace

// decode starts from these, so every field a document omits or gets wrong takes these values.
FfiSettings defaults() {
  return FfiSettings{
      .is_recording = true,
      .launch_at_login = true,
      .capture_interval_seconds = 2,
      .compression = FfiCompression::Smaller,
      .full_quality_days = 7,
      .lighter_copy_months = 3,
      .after_lighter_copy = FfiAfterLighterCopy::KeepText,
      .storage_limit_gigabytes = 20,
      .excluded_apps = {FfiAppRef{.bundle_id = "com.1password.1password", .name = "1Password"}},
      .agent_history_days = 7,
  };
}

// decode applies this after reading, so a stored 0 becomes 1 and 60 becomes 10.
uint32_t clamp_capture_interval(uint32_t seconds) { return std::clamp<uint32_t>(seconds, 1, 10); }

std::string encode(const FfiSettings& s) {
  // ordered_json keeps insertion order, so keys come out in the order written below rather than
  // sorted.
  ordered_json doc = ordered_json::object();
  doc["is_recording"] = s.is_recording;
  doc["launch_at_login"] = s.launch_at_login;
  doc["capture_interval_seconds"] = s.capture_interval_seconds;
  doc["compression"] = text_of(kCompressions, s.compression);
  doc["full_quality_days"] = s.full_quality_days;
  doc["lighter_copy_months"] = optional_number(s.lighter_copy_months);
  doc["after_lighter_copy"] = text_of(kAfterLighterCopy, s.after_lighter_copy);
  doc["storage_limit_gigabytes"] = optional_number(s.storage_limit_gigabytes);
  ordered_json apps = ordered_json::array();
  for (const auto& app : s.excluded_apps) {
    ordered_json entry = ordered_json::object();
    entry["bundle_id"] = app.bundle_id;
    entry["name"] = app.name;
    apps.push_back(std::move(entry));
  }
  doc["excluded_apps"] = std::move(apps);
  doc["agent_history_days"] = optional_number(s.agent_history_days);
  // dump throws on a string that is not valid UTF-8, for example in an app name. That becomes an
  // InvalidInput error.
  try {
    return doc.dump();
  } catch (const json::exception& e) {
    throw ToviError::invalid_input(std::string("settings could not be encoded: ") + e.what());
  }
}

bool field(const json& doc, const std::string& key, bool fallback) {
  const auto it = doc.find(key);
  // Only a JSON boolean counts; 1 or "true" keep the fallback.
  return it != doc.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

uint32_t field(const json& doc, const std::string& key, uint32_t fallback) {
  const auto it = doc.find(key);
  if (it == doc.end()) return fallback;
  // A value as_u32 refuses, such as -3, 2.5 or "7", keeps the fallback.
  return as_u32(*it).value_or(fallback);
}

std::optional<uint32_t> field(const json& doc, const std::string& key,
                              std::optional<uint32_t> fallback) {
  const auto it = doc.find(key);
  if (it == doc.end()) return fallback;
  // An explicit null clears the setting. A missing key or a malformed number keeps the fallback
  // instead.
  if (it->is_null()) return std::nullopt;
  if (auto v = as_u32(*it)) return v;
  return fallback;
}

FfiSettings decode(std::string_view document) {
  FfiSettings s = defaults();
  // Strict parse: one value, nothing but JSON white space after it; a repeated key keeps its
  // last value.
  const json doc =
      json::parse(document.begin(), document.end(), nullptr, /*allow_exceptions=*/false);
  // Unparseable text or a document that is not an object yields the defaults unchanged.
  if (doc.is_discarded() || !doc.is_object()) return s;
  s.is_recording = field(doc, "is_recording", s.is_recording);
  s.launch_at_login = field(doc, "launch_at_login", s.launch_at_login);
  s.capture_interval_seconds =
      clamp_capture_interval(field(doc, "capture_interval_seconds", s.capture_interval_seconds));
  s.compression = enum_field(doc, "compression", s.compression, kCompressions);
  s.full_quality_days = field(doc, "full_quality_days", s.full_quality_days);
  s.lighter_copy_months = field(doc, "lighter_copy_months", s.lighter_copy_months);
  s.after_lighter_copy =
      enum_field(doc, "after_lighter_copy", s.after_lighter_copy, kAfterLighterCopy);
  s.storage_limit_gigabytes = field(doc, "storage_limit_gigabytes", s.storage_limit_gigabytes);
  // The default list is moved in as the fallback. s.excluded_apps is reassigned by this same
  // statement, so its moved-from state is never read.
  s.excluded_apps = apps_field(doc, "excluded_apps", std::move(s.excluded_apps));
  s.agent_history_days = field(doc, "agent_history_days", s.agent_history_days);
  return s;
}

FfiSettings from_rows(const std::map<std::string, std::string>& rows) {
  const auto it = rows.find(kDocumentKey);
  // A missing row gives the defaults, just as an unreadable document does.
  if (it == rows.end()) return defaults();
  return decode(it->second);
}

}  // namespace tovi::ffi::settings
