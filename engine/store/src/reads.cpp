#include "tovi/store/reads.h"

#include <algorithm>

#include "columns.h"
#include "tovi/store/in_list.h"

namespace tovi::store::reads {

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
  return FrameStamp{columns::i64(st, 0), columns::i64(st, 1), columns::f32(st, 2)};
}

SpanRow read_span(const db::Statement& st) {
  return SpanRow{columns::i64(st, 0),      columns::text(st, 1),     columns::text(st, 2),
                 columns::opt_text(st, 3), columns::opt_text(st, 4), columns::i64(st, 5),
                 columns::opt_i64(st, 6)};
}

frame_text::LineTexts line_texts(db::Connection& c, std::span<const int64_t> ids) {
  frame_text::LineTexts texts;
  texts.reserve(ids.size());
  select_in(
      c, "SELECT id, text FROM text_lines WHERE id IN (", ids, kTextBatch,
      [](db::Statement& st, int index, int64_t id) { st.bind(index, id); },
      [&](db::Statement& st) {
        texts.insert_or_assign(columns::i64(st, 0), columns::text(st, 1));
      });
  return texts;
}

void sort_unique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace tovi::store::reads
