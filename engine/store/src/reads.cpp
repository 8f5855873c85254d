#include "tovi/store/reads.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "tovi/store/in_list.h"

namespace tovi::store::reads {

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

int type_of(const db::Statement& st, int col) { return sqlite3_column_type(st.raw(), col); }

[[noreturn]] void wrong_type(const db::Statement& st, int col) {
  const char* name = sqlite3_column_name(st.raw(), col);
  throw StoreError::sqlite(std::string("invalid column type ") + type_name(type_of(st, col)) + " at index " +
                           std::to_string(col) + ", name " + (name ? name : "?"));
}

void require(const db::Statement& st, int col, int type) {
  if (type_of(st, col) != type) wrong_type(st, col);
}

}  // namespace

int64_t column_i64(const db::Statement& st, int col) {
  require(st, col, SQLITE_INTEGER);
  return st.int64(col);
}

std::optional<int64_t> column_opt_i64(const db::Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return column_i64(st, col);
}

uint8_t column_u8(const db::Statement& st, int col) {
  const int64_t v = column_i64(st, col);
  if (v < 0 || v > std::numeric_limits<uint8_t>::max()) {
    throw StoreError::sqlite("integer " + std::to_string(v) + " out of range at index " + std::to_string(col));
  }
  return static_cast<uint8_t>(v);
}

float column_f32(const db::Statement& st, int col) {
  const int t = type_of(st, col);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) wrong_type(st, col);
  // Beyond the float range the value becomes an infinity of its sign, not an undefined cast.
  constexpr double kMax = std::numeric_limits<float>::max();
  const double v = t == SQLITE_FLOAT ? st.real(col) : static_cast<double>(st.int64(col));
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

std::string column_text(const db::Statement& st, int col) {
  require(st, col, SQLITE_TEXT);
  return st.text(col);
}

std::optional<std::string> column_opt_text(const db::Statement& st, int col) {
  if (st.is_null(col)) return std::nullopt;
  return column_text(st, col);
}

void bind_all(db::Statement& st, std::span<const Param> params) {
  int index = 1;
  for (const Param& p : params) {
    if (std::holds_alternative<int64_t>(p)) {
      st.bind(index, std::get<int64_t>(p));
    } else if (std::holds_alternative<std::string>(p)) {
      st.bind(index, std::string_view(std::get<std::string>(p)));
    } else {
      st.bind_null(index);
    }
    ++index;
  }
}

FrameStamp read_stamp(const db::Statement& st) {
  return FrameStamp{column_i64(st, 0), column_i64(st, 1), column_f32(st, 2)};
}

SpanRow read_span(const db::Statement& st) {
  return SpanRow{column_i64(st, 0),       column_text(st, 1),     column_text(st, 2),    column_opt_text(st, 3),
                 column_opt_text(st, 4), column_i64(st, 5), column_opt_i64(st, 6)};
}

frame_text::LineTexts line_texts(db::Connection& c, std::span<const int64_t> ids) {
  frame_text::LineTexts texts;
  texts.reserve(ids.size());
  select_in(
      c, "SELECT id, text FROM text_lines WHERE id IN (", ids, kTextBatch,
      [](db::Statement& st, int index, int64_t id) { st.bind(index, id); },
      [&](db::Statement& st) { texts.insert_or_assign(column_i64(st, 0), column_text(st, 1)); });
  return texts;
}

void sort_unique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace tovi::store::reads
