/*
 * Decides whether a single line of text matches a search expression, using the same FTS5 tokenizer
 * the full-text index uses, so tokens compare as the index would. make() accepts only expressions
 * made of quoted phrases, tokenizing each once. matches() tokenizes the line into reused buffers
 * and requires every phrase to occur as consecutive tokens, with the last token a prefix match for
 * starred phrases.
 */
#include "line_matcher.h"

#include <sqlite3.h>

#include <algorithm>
#include <type_traits>

#include "tovi/store/error.h"

namespace tovi::store::search {

namespace {

// The index's tokenizer and its arguments, as the full-text table declares them.
constexpr const char* kTokenizer = "unicode61";
// Passed with a count of 2 to xCreate; the count must change with this array.
const char* kTokenizerArgs[] = {"remove_diacritics", "2"};
// The index keeps at most this many bytes of a token.
constexpr int kMaxTokenBytes = 32768;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Gets the FTS5 API pointer by binding a pointer of type "fts5_api_ptr" to SELECT fts5(?1).
// Returns null when the statement cannot be prepared, for example when FTS5 is not available.
fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

// The quoted phrases of `expression` with their prefix marks, or nothing when it holds anything
// else.
std::optional<std::vector<std::pair<std::string, bool>>> quoted_phrases(std::string_view e) {
  // Example: `"new york"* "map"` yields ("new york", true) and ("map", false). Bare words, an
  // unclosed quote, or `"a"b` yield nullopt.
  std::vector<std::pair<std::string, bool>> out;
  size_t i = 0;
  for (;;) {
    while (i < e.size() && is_space(e[i])) ++i;
    if (i == e.size()) break;
    if (e[i] != '"') return std::nullopt;
    std::string text;
    for (++i;; ++i) {
      if (i == e.size()) return std::nullopt;
      if (e[i] == '"') {
        // A doubled quote inside a phrase stands for one literal quote.
        if (i + 1 < e.size() && e[i + 1] == '"') {
          text.push_back('"');
          ++i;
          continue;
        }
        ++i;
        break;
      }
      text.push_back(e[i]);
    }
    bool prefix = false;
    if (i < e.size() && e[i] == '*') {
      prefix = true;
      ++i;
    }
    // A phrase must be followed by whitespace or the end, so text glued to a closing quote or star
    // rejects the whole expression.
    if (i < e.size() && !is_space(e[i])) return std::nullopt;
    out.emplace_back(std::move(text), prefix);
  }
  // An empty or whitespace-only expression is not a phrase list.
  if (out.empty()) return std::nullopt;
  return out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives the character
// count for valid UTF-8.
size_t utf8_characters(std::string_view s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Owns the tokenizer instance and deletes it on destruction. It stays behind a unique_ptr so its
// address is stable while LineMatcher moves.
struct LineMatcher::Tokenizer {
  fts5_tokenizer api{};
  Fts5Tokenizer* instance = nullptr;
  ~Tokenizer() {
    if (instance) api.xDelete(instance);
  }

  // Calls `on_token(bytes, size)` for every token of `text`; false on a tokenizer error.
  template <class F>
  bool tokenize(std::string_view text, int flags, F&& on_token) {
    using Fn = std::remove_reference_t<F>;
    // Captureless, so it converts to the C callback. ctx carries on_token, and tokens longer than
    // the index keeps are cut to kMaxTokenBytes.
    auto callback = [](void* ctx, int, const char* token, int size, int, int) {
      (*static_cast<Fn*>(ctx))(token, std::min(size, kMaxTokenBytes));
      return SQLITE_OK;
    };
    return api.xTokenize(instance, &on_token, flags, text.data(), static_cast<int>(text.size()),
                         callback) == SQLITE_OK;
  }
};

// Returns nullopt when the expression is not only quoted phrases, when FTS5 or the tokenizer is
// unavailable, or when any phrase tokenizes to nothing.
std::optional<LineMatcher> LineMatcher::make(db::Connection& c, std::string_view expression) {
  auto quoted = quoted_phrases(expression);
  if (!quoted) return std::nullopt;
  fts5_api* api = fts5_of(c.raw());
  if (!api) return std::nullopt;
  auto tokenizer = std::make_unique<Tokenizer>();
  void* user_data = nullptr;
  if (api->xFindTokenizer(api, kTokenizer, &user_data, &tokenizer->api) != SQLITE_OK)
    return std::nullopt;
  if (tokenizer->api.xCreate(user_data, kTokenizerArgs, 2, &tokenizer->instance) != SQLITE_OK)
    return std::nullopt;

  LineMatcher m;
  for (auto& [text, prefix] : *quoted) {
    Phrase p;
    p.prefix = prefix;
    const int flags = FTS5_TOKENIZE_QUERY | (prefix ? FTS5_TOKENIZE_PREFIX : 0);
    const bool ok = tokenizer->tokenize(
        text, flags, [&](const char* token, int size) { p.tokens.emplace_back(token, size); });
    if (!ok || p.tokens.empty()) return std::nullopt;
    // Flags a prefix whose last token is a single character, for example "a"*.
    if (prefix && utf8_characters(p.tokens.back()) < 2) m.short_prefix_ = true;
    m.phrases_.push_back(std::move(p));
  }
  m.tokenizer_ = std::move(tokenizer);
  return m;
}

LineMatcher::LineMatcher(LineMatcher&&) noexcept = default;
LineMatcher& LineMatcher::operator=(LineMatcher&&) noexcept = default;
LineMatcher::~LineMatcher() = default;

bool LineMatcher::matches(std::string_view text) {
  // The buffers are reused between calls: tokens are concatenated in bytes_, and ends_ holds each
  // token's end offset.
  bytes_.clear();
  ends_.clear();
  const bool ok =
      tokenizer_->tokenize(text, FTS5_TOKENIZE_DOCUMENT, [&](const char* token, int size) {
        bytes_.append(token, static_cast<size_t>(size));
        ends_.push_back(static_cast<uint32_t>(bytes_.size()));
      });
  // Reported as an sqlite error carrying SQLITE_NOMEM, as the tokenizer's own code is not kept.
  if (!ok) throw StoreError::sqlite("tokenizing a line for the search failed", SQLITE_NOMEM);
  auto token = [&](size_t i) {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  };
  const size_t count = ends_.size();
  for (const Phrase& p : phrases_) {
    const size_t n = p.tokens.size();
    bool found = false;
    // Tries every start where the phrase still fits. Example: tokens [new, york, city] and starred
    // phrase [york, ci] fail at 0 and match at 1, since "city" starts with "ci".
    for (size_t at = 0; !found && at + n <= count; ++at) {
      found = true;
      for (size_t k = 0; found && k < n; ++k) {
        const std::string_view t = token(at + k);
        found = p.prefix && k + 1 == n ? t.starts_with(p.tokens[k]) : t == p.tokens[k];
      }
    }
    // Phrases are combined with AND: any phrase not found rejects the line.
    if (!found) return false;
  }
  return true;
}

}  // namespace tovi::store::search
