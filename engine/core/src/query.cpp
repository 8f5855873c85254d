#include "tovi/core/query.h"

#include "tovi/core/checked.h"
#include "tovi/core/text.h"

namespace tovi::core::query {

namespace {

bool equals_ascii_ci(std::string_view s, std::string_view lower) noexcept {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Moves past white space; ill-formed bytes are not white space.
std::size_t skip_white_space(std::string_view text, std::size_t p) {
  while (p < text.size()) {
    const text::Decoded d = text::decode_at(text, p);
    if (!d.valid || !text::is_white_space(d.code_point)) break;
    p += d.length;
  }
  return p;
}

void set_day(ParsedQuery& query, const time::DayBounds& bounds) {
  query.since = bounds.start_ms;
  query.until = bounds.end_ms;
}

std::string joined(std::string_view key, std::string_view value) {
  std::string s;
  s.reserve(key.size() + 1 + value.size());
  s.append(key);
  s.push_back(':');
  s.append(value);
  return s;
}

// The apply functions may be handed text that did not come through the tokenizer, so what they
// store is made valid UTF-8 here too.
void add_word(ParsedQuery& query, std::string_view word) {
  if (!word.empty()) query.words.push_back(text::to_valid_utf8(word));
}

void set_app(ParsedQuery& query, std::string_view app) { query.app = text::to_valid_utf8(app); }

}  // namespace

QuotedRead read_quoted(std::string_view text, std::size_t pos) {
  std::string raw;
  std::size_t p = pos;
  while (p < text.size()) {
    const char c = text[p];
    if (c == '"') {
      return {text::to_valid_utf8(raw), p + 1};
    }
    if (c == '\\' && p + 1 < text.size() && text[p + 1] == '"') {
      raw.push_back('"');
      p += 2;
      continue;
    }
    // A backslash before anything else, or at the end, stays; the next byte is read as usual.
    raw.push_back(c);
    ++p;
  }
  return {text::to_valid_utf8(raw), text.size()};
}

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t p = 0;
  while (true) {
    p = skip_white_space(text, p);
    if (p >= text.size()) break;
    if (text[p] == '"') {
      QuotedRead q = read_quoted(text, p + 1);
      tokens.emplace_back(Phrase{std::move(q.content)});
      p = q.end;
      continue;
    }
    const std::size_t start = p;
    bool prefixed = false;
    while (p < text.size()) {
      const text::Decoded d = text::decode_at(text, p);
      if (d.valid && text::is_white_space(d.code_point)) break;
      // The word's first byte is not a quote, so a quote here has a preceding byte in the word.
      if (text[p] == '"' && text[p - 1] == ':') {
        std::string key = text::to_valid_utf8(text.substr(start, p - 1 - start));
        QuotedRead q = read_quoted(text, p + 1);
        tokens.emplace_back(Prefixed{std::move(key), std::move(q.content)});
        p = q.end;
        prefixed = true;
        break;
      }
      p += d.length;
    }
    if (!prefixed) tokens.emplace_back(Word{text::to_valid_utf8(text.substr(start, p - start))});
  }
  return tokens;
}

void apply_word(ParsedQuery& query, std::string_view word, int64_t now_ms,
                const time::OffsetFn& offset) {
  if (equals_ascii_ci(word, "yesterday")) {
    const int64_t today_start =
        time::midnight_of(time::local_day_of(now_ms, offset), now_ms, offset);
    const int64_t t = checked::sub(today_start, int64_t{1});
    set_day(query, time::day_bounds(time::local_day_of(t, offset), t, offset));
    return;
  }
  if (equals_ascii_ci(word, "today")) {
    set_day(query, time::day_bounds(time::local_day_of(now_ms, offset), now_ms, offset));
    return;
  }
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos) {
    add_word(query, word);
    return;
  }
  const std::string_view key = word.substr(0, colon);
  const std::string_view value = word.substr(colon + 1);
  if (key == "app" && !value.empty()) {
    set_app(query, value);
  } else if (key == "since") {
    apply_since(query, key, value, offset);
  } else if (key == "until") {
    apply_until(query, key, value, offset);
  } else {
    add_word(query, word);
  }
}

void apply_prefixed(ParsedQuery& query, std::string_view key, std::string_view value,
                    const time::OffsetFn& offset) {
  if (key == "since") {
    apply_since(query, key, value, offset);
  } else if (key == "until") {
    apply_until(query, key, value, offset);
  } else if (key == "app" && !value.empty()) {
    set_app(query, value);
  } else {
    add_word(query, joined(key, value));
  }
}

namespace {

// A date sets one bound; anything else is searched for as the text it was.
void apply_bound(ParsedQuery& query, std::string_view key, std::string_view value,
                 const time::OffsetFn& offset, bool lower) {
  const std::optional<time::DayBounds> day = time::local_day_of_text(value, offset);
  if (!day) {
    add_word(query, joined(key, value));
  } else if (lower) {
    query.since = day->start_ms;
  } else {
    query.until = day->end_ms;
  }
}

}  // namespace

void apply_since(ParsedQuery& query, std::string_view key, std::string_view value,
                 const time::OffsetFn& offset) {
  apply_bound(query, key, value, offset, true);
}

void apply_until(ParsedQuery& query, std::string_view key, std::string_view value,
                 const time::OffsetFn& offset) {
  apply_bound(query, key, value, offset, false);
}

std::string quote_for_fts(std::string_view text) {
  const std::string valid = text::to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size() + 2);
  out.push_back('"');
  for (char c : valid) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::string> ParsedQuery::fts_match() const {
  // Only the last non-empty word becomes a prefix.
  std::size_t last_word = words.size();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!words[i].empty()) last_word = i;
  }
  std::string out;
  const auto add_item = [&out](std::string_view item) {
    if (!out.empty()) out.push_back(' ');
    out += quote_for_fts(item);
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].empty()) continue;
    add_item(words[i]);
    if (i == last_word) out.push_back('*');
  }
  for (const std::string& p : phrases) {
    if (!p.empty()) add_item(p);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

ParsedQuery parse(std::string_view text, int64_t now_ms, const time::OffsetFn& offset) {
  ParsedQuery query;
  for (Token& token : tokenize(text)) {
    if (auto* w = std::get_if<Word>(&token)) {
      apply_word(query, w->text, now_ms, offset);
    } else if (auto* p = std::get_if<Phrase>(&token)) {
      if (!p->text.empty()) query.phrases.push_back(std::move(p->text));
    } else {
      const auto& pre = std::get<Prefixed>(token);
      apply_prefixed(query, pre.key, pre.value, offset);
    }
  }
  return query;
}

}  // namespace tovi::core::query
