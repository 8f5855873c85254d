#pragma once
// Tests single lines of text against a full-text match expression without the index: the
// expression's phrases are tokenized, and each line's text is tokenized, by the very tokenizer
// the index uses, so a line matches here exactly when the index would return it.
//
// Only the expressions the search box writes are understood: quoted phrases separated by white
// space, all of which must match, the last token of any of them optionally a prefix ("a b"*).
// Anything else (operators, bare words, column filters, a phrase without a token) is left to the
// index: make() gives nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovi/store/db.h"

namespace tovi::store::search {

class LineMatcher {
 public:
  static std::optional<LineMatcher> make(db::Connection& c, std::string_view expression);

  LineMatcher(LineMatcher&&) noexcept;
  LineMatcher& operator=(LineMatcher&&) noexcept;
  ~LineMatcher();

  bool matches(std::string_view text);
  // A phrase ends in a one-character prefix: the index answers it only by merging the lists of
  // every term starting with that character, however few rows are asked for.
  bool has_short_prefix() const { return short_prefix_; }

 private:
  struct Tokenizer;
  struct Phrase {
    std::vector<std::string> tokens;
    bool prefix = false;
  };
  LineMatcher() = default;

  std::unique_ptr<Tokenizer> tokenizer_;
  std::vector<Phrase> phrases_;
  bool short_prefix_ = false;
  // The last tokenized line: its tokens' bytes end to end, and where each one ends.
  std::string bytes_;
  std::vector<uint32_t> ends_;
};

}  // namespace tovi::store::search
