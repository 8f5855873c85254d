#pragma once
// A one-pass reader of TOML text that records where each table header and assignment lies in
// the bytes, without building a tree: values are only skipped over, except strings, which
// TomlString reads where a key or a command needs them. It accepts comments, tables, arrays of
// tables, bare, quoted and dotted keys, the four kinds of strings, arrays and inline tables, and
// takes any other value as a run of bytes; it stops with a reason at the first thing it cannot
// read. Offsets are 0-based byte offsets, ranges half-open.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi::agents {

namespace toml {

// The marker written on a header line when the editor had to end the file's last line first.
inline constexpr std::string_view kSeparatorMarker = "# Tovi added the preceding newline.";

// Reads the TOML string (basic, literal, or either multi-line kind) at `pos`. Gives its text
// and moves `pos` past the closing delimiter; none (and `pos` unchanged) when no readable string
// starts there.
std::optional<std::string> readString(std::string_view bytes, size_t& pos);
// `text` as a TOML basic string, quotes included; readString gives it back unchanged.
std::string quoted(std::string_view text);

struct Table {
  size_t start = 0;      // the first "["
  size_t bodyStart = 0;  // just after the header line's LF (or the end)
  std::vector<std::string> keys;
  bool isArray = false;
  bool insertedSeparator = false;
};

struct Assignment {
  long tableIndex = -1;  // the last header before it, -1 for none
  size_t lineStart = 0;  // the key's first byte
  std::vector<std::string> keys;
  size_t valueStart = 0;
  size_t valueEnd = 0;
  size_t lineEnd = 0;  // just after the line's LF (or the end)
};

struct Document {
  std::string_view bytes;
  size_t bomLength = 0;
  std::vector<Table> tables;
  std::vector<Assignment> assignments;
};

// Throws AgentClientError::invalidConfiguration naming `file` with the first problem's reason.
Document scan(std::string_view bytes, const std::string& file);

}  // namespace toml

}  // namespace tovi::agents
