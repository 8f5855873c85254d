#pragma once
// Saturating arithmetic for instants, durations, byte sums and counts: results clamp at the
// limits of their type instead of overflowing.
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace tovi::core::checked {

template <std::integral T>
constexpr T add(T a, T b) noexcept {
  T r;
  if (__builtin_add_overflow(a, b, &r)) {
    if constexpr (std::is_signed_v<T>) {
      return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    } else {
      return std::numeric_limits<T>::max();
    }
  }
  return r;
}

template <std::integral T>
constexpr T sub(T a, T b) noexcept {
  T r;
  if (__builtin_sub_overflow(a, b, &r)) {
    if constexpr (std::is_signed_v<T>) {
      return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    } else {
      return T{0};
    }
  }
  return r;
}

template <std::integral T>
constexpr T mul(T a, T b) noexcept {
  T r;
  if (__builtin_mul_overflow(a, b, &r)) {
    if constexpr (std::is_signed_v<T>) {
      return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else {
      return std::numeric_limits<T>::max();
    }
  }
  return r;
}

// Converts with clamping to the target type's range.
template <std::integral To, std::integral From>
constexpr To clamp_cast(From v) noexcept {
  if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(v);
}

}  // namespace tovi::core::checked
