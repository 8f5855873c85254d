/*
 * Reads result columns strictly by checking SQLite's storage class before taking the value, so
 * SQLite never converts it silently. Any mismatch throws a StoreError naming the column. The
 * narrow integer readers go through i64 and then a range check. The optional readers return
 * nothing on NULL and otherwise defer to the strict reader.
 */
#include "columns.h"

#include <sqlite3.h>

#include <limits>
#include <string_view>

#include "tovi/store/error.h"

namespace tovi::store::columns {

namespace {

// The message carries both the column index and the name SQLite reports for it, or "?" when SQLite
// reports none.
[[noreturn]] void conversion_failure(const db::Statement& st, int col, std::string_view what) {
  const char* name = sqlite3_column_name(st.raw(), col);
  throw StoreError::sqlite("cannot read column " + std::to_string(col) + " (" +
                           (name ? name : "?") + "): " + std::string(what));
}

// Both limits of T are widened to int64_t so the comparison is exact: for uint8_t, 255 passes
// while 256 and -1 fail.
template <class T>
T ranged(const db::Statement& st, int col, const char* type_name) {
  const int64_t v = i64(st, col);
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<int64_t>(std::numeric_limits<T>::max())) {
    conversion_failure(st, col, "value " + std::to_string(v) + " is out of range for " + type_name);
  }
  return static_cast<T>(v);
}

}  // namespace

int64_t i64(const db::Statement& st, int col) {
  // Each case either returns or calls the noreturn failure, so no path falls off the end.
  switch (sqlite3_column_type(st.raw(), col)) {
    case SQLITE_INTEGER: return st.int64(col);
    case SQLITE_NULL: conversion_failure(st, col, "NULL where an integer is required");
    default: conversion_failure(st, col, "not an integer");
  }
}

std::optional<int64_t> opt_i64(const db::Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return i64(st, col);
}

uint32_t u32(const db::Statement& st, int col) {
  return ranged<uint32_t>(st, col, "unsigned 32-bit");
}

uint8_t u8(const db::Statement& st, int col) { return ranged<uint8_t>(st, col, "unsigned 8-bit"); }

float f32(const db::Statement& st, int col) {
  double v = 0;
  switch (sqlite3_column_type(st.raw(), col)) {
    case SQLITE_FLOAT: v = st.real(col); break;
    case SQLITE_INTEGER: v = static_cast<double>(st.int64(col)); break;
    case SQLITE_NULL: conversion_failure(st, col, "NULL where a number is required");
    default: conversion_failure(st, col, "not a number");
  }
  // Values beyond float's finite range saturate to an infinity of their sign instead of going
  // through an out-of-range cast: 1e39 gives +infinity, while 1e-50 still casts normally.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

std::string text(const db::Statement& st, int col) {
  switch (sqlite3_column_type(st.raw(), col)) {
    case SQLITE_TEXT: return st.text(col);
    case SQLITE_NULL: conversion_failure(st, col, "NULL where text is required");
    default: conversion_failure(st, col, "not text");
  }
}

std::optional<std::string> opt_text(const db::Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return text(st, col);
}

}  // namespace tovi::store::columns
