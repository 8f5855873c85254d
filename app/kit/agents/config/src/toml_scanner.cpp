/*
 * Implements toml::scan. Scanner walks the bytes once with the cursor pos_, skips a leading UTF-8
 * byte-order mark, then alternates between skipping blanks and comments and reading either a
 * header (at "[") or an assignment. Each assignment is tagged with the index of the last header
 * read. Values are skipped recursively through arrays and inline tables, and the first construct
 * that cannot be read throws invalidConfiguration with one of the fixed reasons.
 */
#include <algorithm>

#include "tovi/agents/error.h"
#include "tovi/agents/toml_scanner.h"

namespace tovi::agents::toml {

namespace {

constexpr const char* kKeyReason = "Could not read a TOML key.";
constexpr const char* kAssignmentReason = "Could not read a TOML assignment.";
constexpr const char* kMissingValueReason = "Missing TOML value.";
constexpr const char* kStringReason = "Could not read a TOML string.";
constexpr const char* kUnbalancedReason = "Unbalanced TOML brackets.";
constexpr const char* kArrayReason = "Could not read a TOML array.";
constexpr const char* kInlineTableReason = "Could not read a TOML inline table.";
constexpr const char* kHeaderReason = "Could not read a TOML table header.";
constexpr const char* kUnexpectedReason = "Unexpected text after a TOML value.";

bool isBareKeyByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

class Scanner {
 public:
  Scanner(std::string_view bytes, const std::string& file) : b_(bytes), file_(file) {}

  Document run() {
    Document doc;
    doc.bytes = b_;
    // The mark counts only at the very start; its length is recorded so callers know where the
    // text begins.
    if (b_.substr(0, 3) == "\xEF\xBB\xBF") {
      doc.bomLength = 3;
      pos_ = 3;
    }
    for (;;) {
      skipBlanks();
      if (atEnd()) return doc;
      if (b_[pos_] == '[') {
        doc.tables.push_back(header());
      } else {
        // Before any header the index is -1.
        doc.assignments.push_back(assignment(static_cast<long>(doc.tables.size()) - 1));
      }
    }
  }

 private:
  [[noreturn]] void fail(const char* reason) const {
    throw AgentClientError::invalidConfiguration(file_, reason);
  }
  bool atEnd() const { return pos_ >= b_.size(); }
  // Only valid when !atEnd().
  char peek() const { return b_[pos_]; }

  // A comment is skipped up to its LF, which the next pass then consumes.
  void skipBlanks() {
    while (!atEnd()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (!atEnd() && peek() != '\n') ++pos_;
      } else {
        return;
      }
    }
  }
  void skipInlineSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  // CR is passed over as well, so CRLF lines end correctly in finishLine.
  void skipLineSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r')) ++pos_;
  }

  std::optional<std::string> key() {
    if (atEnd()) return std::nullopt;
    const char c = peek();
    if (c == '"' || c == '\'') {
      // A triple quote cannot start a key, so it fails here instead of being read as a multi-line
      // string.
      if (b_.size() - pos_ >= 3 && b_[pos_ + 1] == c && b_[pos_ + 2] == c) return std::nullopt;
      return readString(b_, pos_);
    }
    const size_t start = pos_;
    while (!atEnd() && isBareKeyByte(peek())) ++pos_;
    if (pos_ == start) return std::nullopt;
    return std::string(b_.substr(start, pos_ - start));
  }

  // Spaces are allowed around dots, e.g. `a . "b c"` gives {"a", "b c"}.
  std::vector<std::string> keyPath() {
    std::vector<std::string> keys;
    for (;;) {
      skipInlineSpace();
      auto k = key();
      if (!k) fail(kKeyReason);
      keys.push_back(std::move(*k));
      skipInlineSpace();
      if (!atEnd() && peek() == '.') {
        ++pos_;
        continue;
      }
      return keys;
    }
  }

  // Returns the offset just after the LF, or the end of the bytes, and leaves pos_ there. Anything
  // but spaces, tabs, CR or a comment before it fails.
  size_t finishLine() {
    skipLineSpace();
    if (!atEnd() && peek() == '#') {
      while (!atEnd() && peek() != '\n') ++pos_;
    }
    if (atEnd()) return pos_;
    if (peek() == '\n') return ++pos_;
    fail(kUnexpectedReason);
  }

  Table header() {
    Table t;
    t.start = pos_;
    ++pos_;
    // "[[" marks an array of tables, which then needs "]]" to close.
    if (!atEnd() && peek() == '[') {
      t.isArray = true;
      ++pos_;
    }
    t.keys = keyPath();
    skipInlineSpace();
    if (atEnd() || peek() != ']') fail(kHeaderReason);
    ++pos_;
    if (t.isArray) {
      if (atEnd() || peek() != ']') fail(kHeaderReason);
      ++pos_;
    }
    // When there is no LF, npos is capped to the end of the bytes.
    const size_t lineEnd = std::min(b_.find('\n', pos_), b_.size());
    // The marker counts only as the whole trimmed rest of the header line, after the closing
    // bracket.
    t.insertedSeparator = trim(b_.substr(pos_, lineEnd - pos_)) == kSeparatorMarker;
    t.bodyStart = finishLine();
    return t;
  }

  Assignment assignment(long tableIndex) {
    Assignment a;
    a.tableIndex = tableIndex;
    a.lineStart = pos_;
    a.keys = keyPath();
    // keyPath has already skipped the spaces after the key.
    if (atEnd() || peek() != '=') fail(kAssignmentReason);
    ++pos_;
    skipInlineSpace();
    a.valueStart = pos_;
    skipValue();
    a.valueEnd = pos_;
    a.lineEnd = finishLine();
    return a;
  }

  void skipValue() {
    if (atEnd()) fail(kMissingValueReason);
    const char c = peek();
    if (c == '"' || c == '\'') {
      if (!readString(b_, pos_)) fail(kStringReason);
    } else if (c == '[') {
      skipArray();
    } else if (c == '{') {
      skipInlineTable();
    } else {
      // A bare value runs up to a comma, "#", LF, "]" or "}", and trailing spaces, tabs and CR are
      // stepped back over. For `x = 42  # c`, valueStart is at "4" and valueEnd just after "2".
      const size_t start = pos_;
      while (!atEnd() && peek() != ',' && peek() != '#' && peek() != '\n' && peek() != ']' &&
             peek() != '}')
        ++pos_;
      while (pos_ > start && (b_[pos_ - 1] == ' ' || b_[pos_ - 1] == '\t' || b_[pos_ - 1] == '\r'))
        --pos_;
      if (pos_ == start) fail(kMissingValueReason);
    }
  }

  // skipBlanks lets arrays span lines and hold comments, and a trailing comma is accepted, e.g.
  // "[1, 2,]".
  void skipArray() {
    ++pos_;
    for (;;) {
      skipBlanks();
      if (atEnd()) fail(kUnbalancedReason);
      if (peek() == ']') {
        ++pos_;
        return;
      }
      skipValue();
      skipBlanks();
      if (atEnd()) fail(kUnbalancedReason);
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return;
      }
      fail(kArrayReason);
    }
  }

  // Keys are read only to move past them and are not collected. Newlines and a trailing comma are
  // accepted here as well.
  void skipInlineTable() {
    ++pos_;
    skipBlanks();
    if (atEnd()) fail(kUnbalancedReason);
    for (;;) {
      if (peek() == '}') {
        ++pos_;
        return;
      }
      keyPath();
      skipInlineSpace();
      if (atEnd() || peek() != '=') fail(kInlineTableReason);
      ++pos_;
      skipInlineSpace();
      skipValue();
      skipBlanks();
      if (atEnd()) fail(kUnbalancedReason);
      if (peek() == ',') {
        ++pos_;
        skipBlanks();
        if (atEnd()) fail(kUnbalancedReason);
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return;
      }
      fail(kInlineTableReason);
    }
  }

  std::string_view b_;
  // A reference, so the string passed to scan must outlive the Scanner, which it does because scan
  // builds and runs the Scanner in one call.
  const std::string& file_;
  size_t pos_ = 0;
};

}  // namespace

Document scan(std::string_view bytes, const std::string& file) {
  return Scanner(bytes, file).run();
}

}  // namespace tovi::agents::toml
