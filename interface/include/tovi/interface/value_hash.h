#pragma once
// Hashing of interface values that agrees with their equality: every field is fed in wire
// order, an enumeration by its position, a float so that 0.0 and -0.0 hash alike.
//   std::unordered_set<FfiSpan, tovi::interface::ValueHash> spans;
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

#include <tovi/interface/type_info.h>

namespace tovi::interface {

struct ValueHash {
  template <class T>
  std::size_t operator()(const T& value) const {
    std::size_t seed = 0;
    feed(seed, value);
    return seed;
  }

 private:
  static void combine(std::size_t& seed, std::size_t hash) {
    seed ^= hash + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
  }

  template <class T>
  static void feed(std::size_t& seed, const T& value) {
    if constexpr (std::is_same_v<T, float>) {
      combine(seed, std::hash<float>{}(value == 0.0f ? 0.0f : value));
    } else if constexpr (std::is_integral_v<T>) {
      combine(seed, std::hash<T>{}(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
      combine(seed, std::hash<std::string_view>{}(value));
    } else if constexpr (is_optional_v<T>) {
      combine(seed, value.has_value());
      if (value) feed(seed, *value);
    } else if constexpr (is_vector_v<T>) {
      combine(seed, value.size());
      for (const auto& element : value) feed(seed, element);
    } else if constexpr (Enumeration<T>) {
      combine(seed, static_cast<std::size_t>(value));
    } else if constexpr (ErrorValue<T>) {
      feed(seed, value.kind());
      feed(seed, value.message());
    } else if constexpr (Record<T>) {
      T::tovi_visit(value, [&](std::string_view, const auto& field) { feed(seed, field); });
    } else {
      static_assert(!sizeof(T*), "not a type of the engine interface");
    }
  }
};

}  // namespace tovi::interface
