#pragma once
// Strict column reads for row readers: a value that does not fit the field it is read into
// (a NULL where a value is required, text where a number is required, an integer outside the
// target's range) fails the whole read with StoreError::Sqlite instead of being coerced.
#include <cstdint>
#include <optional>
#include <string>

#include "tovi/store/db.h"

namespace tovi::store::columns {

int64_t i64(const db::Statement& st, int col);
std::optional<int64_t> opt_i64(const db::Statement& st, int col);
uint32_t u32(const db::Statement& st, int col);
uint8_t u8(const db::Statement& st, int col);
// REAL or INTEGER; beyond the float range, an infinity of the value's sign.
float f32(const db::Statement& st, int col);
std::string text(const db::Statement& st, int col);
std::optional<std::string> opt_text(const db::Statement& st, int col);

}  // namespace tovi::store::columns
