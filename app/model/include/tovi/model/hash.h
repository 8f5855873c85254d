#pragma once
// Field-by-field hashing for the model's value records, so they can key QHash and QSet.
// Each record declares `size_t qHash(const T&, size_t seed = 0)` beside its type; its definition
// hashes the same fields, in the same order, that its equality compares.
#include <QtCore/QHashFunctions>

#include <cstddef>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovi::model::detail {

inline std::size_t combineHash(std::size_t seed, std::size_t h) noexcept {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <class T>
std::size_t hashOne(const T& value);
template <class T>
std::size_t hashOne(const std::optional<T>& value);
template <class T>
std::size_t hashOne(const std::vector<T>& values);
template <class K, class V>
std::size_t hashOne(const std::map<K, V>& values);

template <class T>
std::size_t hashOne(const std::optional<T>& value) {
  return value ? combineHash(1, hashOne(*value)) : 0;
}

template <class T>
std::size_t hashOne(const std::vector<T>& values) {
  std::size_t seed = values.size();
  for (const auto& v : values) seed = combineHash(seed, hashOne(v));
  return seed;
}

// Ordered maps iterate by key, so equal contents always hash alike.
template <class K, class V>
std::size_t hashOne(const std::map<K, V>& values) {
  std::size_t seed = values.size();
  for (const auto& [k, v] : values) seed = combineHash(combineHash(seed, hashOne(k)), hashOne(v));
  return seed;
}

template <class T>
std::size_t hashOne(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? 1 : 0;
  } else if constexpr (std::is_enum_v<T>) {
    return ::qHash(static_cast<std::underlying_type_t<T>>(value));
  } else {
    using ::qHash;  // Qt's overloads; the model's own ones are found through their namespace
    return qHash(value);
  }
}

template <class... T>
std::size_t hashFields(std::size_t seed, const T&... fields) {
  ((seed = combineHash(seed, hashOne(fields))), ...);
  return seed;
}

}  // namespace tovi::model::detail
