#pragma once
// The settings document: one compact JSON text under the key "settings.v1" of the settings
// table. Written whole from an FfiSettings; read key by key, each missing, malformed or
// out-of-range value taking its default, so that reading never fails because of the content.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/ffi/records.h"

namespace tovi::ffi::settings {

inline constexpr const char* kDocumentKey = "settings.v1";

// Recording and launch at login on, 2 s, smaller, 7 days, 3 months, keep text, 20 GB, the
// password manager excluded, 7 days of agent history.
FfiSettings defaults();

// The capture interval kept within 1 to 10 seconds.
uint32_t clamp_capture_interval(uint32_t seconds);

// The document for `s`, keys in record order, no white space. The capture interval is written as
// given (the caller clamps). Throws InvalidInput "settings could not be encoded: {}" when a text
// is not valid UTF-8.
std::string encode(const FfiSettings& s);

// The settings a document holds; the defaults for a document that is not one JSON object.
FfiSettings decode(std::string_view document);

// The settings the rows of the settings table hold (the defaults without a document row).
FfiSettings from_rows(const std::map<std::string, std::string>& rows);

// One field of a parsed document: its value when the key holds one of the right type and
// range, else `fallback`.
bool field(const nlohmann::json& doc, const std::string& key, bool fallback);
uint32_t field(const nlohmann::json& doc, const std::string& key, uint32_t fallback);
std::optional<uint32_t> field(const nlohmann::json& doc, const std::string& key,
                              std::optional<uint32_t> fallback);

}  // namespace tovi::ffi::settings
