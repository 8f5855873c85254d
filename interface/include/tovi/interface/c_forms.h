#pragma once
// How a value of the interface passes as a whole argument or result of an entry point: a C
// integer of its width by value, a bool as an 8-bit 0 or 1, anything else (string, optional,
// sequence, record, enumeration) as a buffer of its encoding. An operation without a result
// returns nothing.
#include <cstdint>
#include <type_traits>

#include <tovi/interface/tovi_ffi.h>

namespace tovi::interface {

template <class T>
struct CForm {
  using type = ToviFfiBuffer;
};
template <class T>
requires std::is_integral_v<T>
struct CForm<T> {
  using type = T;
};
template <>
struct CForm<bool> {
  using type = std::int8_t;
};
template <>
struct CForm<void> {
  using type = void;
};

template <class T>
using c_form_t = typename CForm<T>::type;

// True for the values that cross as a buffer.
template <class T>
inline constexpr bool passes_as_buffer_v = std::is_same_v<c_form_t<T>, ToviFfiBuffer>;

// How an operation takes a parameter on either side: numbers by value, the rest by reference.
template <class T>
using param_t = std::conditional_t<std::is_integral_v<T>, T, const T&>;

}  // namespace tovi::interface
