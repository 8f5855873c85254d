#pragma once
// The search language: free words, double-quoted phrases, the day words "today" and
// "yesterday", and the filters app:, since: and until:. No text is ever rejected: whatever is
// not a filter is searched for as a word.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tovi/core/time.h"

namespace tovi::core::query {

// Token texts are valid UTF-8: an ill-formed sequence in the search text becomes U+FFFD.
struct Word {
  std::string text;
  bool operator==(const Word&) const = default;
};
struct Phrase {
  std::string text;
  bool operator==(const Phrase&) const = default;
};
// key:"value" — the key is the word's text before the colon that precedes the quote.
struct Prefixed {
  std::string key;
  std::string value;
  bool operator==(const Prefixed&) const = default;
};
using Token = std::variant<Word, Phrase, Prefixed>;

struct ParsedQuery {
  std::optional<int64_t> since;  // inclusive lower bound, ms
  std::optional<int64_t> until;  // exclusive upper bound, ms
  std::vector<std::string> words;
  std::vector<std::string> phrases;
  std::optional<std::string> app;

  // The FTS5 match expression: every word quoted (the last one as a prefix), then every
  // phrase quoted, joined by spaces; nullopt when there is nothing to match.
  std::optional<std::string> fts_match() const;
};

std::vector<Token> tokenize(std::string_view text);

struct QuotedRead {
  std::string content;
  std::size_t end;  // byte position just after the closing quote, or the text's length
};

// Reads quoted content from `pos`, the byte just after an opening double quote. \" stands for
// a quote; any other backslash stays.
QuotedRead read_quoted(std::string_view text, std::size_t pos);

void apply_word(ParsedQuery& query, std::string_view word, int64_t now_ms,
                const time::OffsetFn& offset);
void apply_prefixed(ParsedQuery& query, std::string_view key, std::string_view value,
                    const time::OffsetFn& offset);
void apply_since(ParsedQuery& query, std::string_view key, std::string_view value,
                 const time::OffsetFn& offset);
void apply_until(ParsedQuery& query, std::string_view key, std::string_view value,
                 const time::OffsetFn& offset);

// One FTS5 string: inner double quotes doubled, the whole in double quotes.
std::string quote_for_fts(std::string_view text);

// Tokenizes the search text and applies every token in order to a new query.
ParsedQuery parse(std::string_view text, int64_t now_ms, const time::OffsetFn& offset);

}  // namespace tovi::core::query
