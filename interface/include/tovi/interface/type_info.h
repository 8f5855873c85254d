#pragma once
// What generic code (codecs, shapes, hashing) knows about the interface's types.
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tovi::interface {

// An enumeration's name and its cases' interface names in tag order (tag = position + 1).
struct EnumInfo {
  std::string_view name;
  std::span<const std::string_view> cases;
};

// Enumerations are declared with a `tovi_enum_info(E)` function beside them, found by
// argument-dependent lookup; their values are the case positions from 0.
template <class T>
concept Enumeration = std::is_enum_v<T> && requires(T value) {
  { tovi_enum_info(value) } -> std::same_as<EnumInfo>;
};

template <Enumeration E>
constexpr EnumInfo enum_info() {
  return tovi_enum_info(E{});
}

// Records carry their name and visit their fields in wire order with the interface names.
template <class T>
concept Record = requires {
  T::tovi_record_name;
};

// The error type: an enumerated kind and one message.
template <class T>
concept ErrorValue = requires(const T& error) {
  typename T::Kind;
  T::tovi_error_name;
  { error.kind() } -> std::same_as<typename T::Kind>;
  { error.message() } -> std::convertible_to<std::string_view>;
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

// A vector of bytes is a byte sequence; it encodes exactly like a sequence of unsigned 8-bit
// values, but reads and writes in one piece.
template <class T>
inline constexpr bool is_bytes_v = std::is_same_v<T, std::vector<std::uint8_t>>;

}  // namespace tovi::interface
