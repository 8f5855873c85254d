#pragma once
// Strict readers for single JSON values, shared by the model's JSON forms. A value of the wrong
// JSON type throws the JSON library's type_error, like its own get<T>() does.
#include <QtCore/QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace tovi::model::json_read {

[[noreturn]] inline void wrongType(const nlohmann::json& j, const char* expected) {
  throw nlohmann::json::type_error::create(
      302, std::string("type must be ") + expected + ", but is " + j.type_name(), &j);
}

inline const nlohmann::json& object(const nlohmann::json& j) {
  if (!j.is_object()) wrongType(j, "object");
  return j;
}

inline QString string(const nlohmann::json& j) {
  if (!j.is_string()) wrongType(j, "string");
  return QString::fromStdString(j.get_ref<const std::string&>());
}

inline bool boolean(const nlohmann::json& j) {
  if (!j.is_boolean()) wrongType(j, "boolean");
  return j.get<bool>();
}

// A whole number within [min, max]. The JSON library alone would silently truncate 2.5 to 2 or
// wrap a huge unsigned value; those are refused instead.
inline std::int64_t integer(const nlohmann::json& j,
                            std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                            std::int64_t max = std::numeric_limits<std::int64_t>::max()) {
  std::int64_t value = 0;
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      wrongType(j, "a number that fits");
    value = static_cast<std::int64_t>(u);
  } else if (j.is_number_integer()) {
    value = j.get<std::int64_t>();
  } else if (j.is_number_float()) {
    const double d = j.get<double>();
    // 2^63 is the first double above the signed range; the lower end is exact.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) ||
        d != static_cast<double>(static_cast<std::int64_t>(d))) {
      wrongType(j, "a whole number");
    }
    value = static_cast<std::int64_t>(d);
  } else {
    wrongType(j, "number");
  }
  if (value < min || value > max) wrongType(j, "a number that fits");
  return value;
}

// The member `key` of an object, or null when it is missing.
inline const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  static const nlohmann::json null;
  auto it = object.find(key);
  return it == object.end() ? null : *it;
}

}  // namespace tovi::model::json_read
