// TOML strings: reading the four kinds with their escapes, and quoting as a basic string.
#include <cstdint>
#include <cstdio>

#include "tovi/agents/toml_scanner.h"
#include "utf8.h"

namespace tovi::agents::toml {

namespace {

// Maps one ASCII hex digit of either case to 0–15 and returns -1 for any other byte, so callers
// only test for a negative result; for example 'B' gives 11 and 'g' gives -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape after a backslash at `pos` (which points at the byte after it). Appends to `out`
// and advances `pos`; false for a bad escape.
bool readEscape(std::string_view b, size_t& pos, bool multiLine, std::string& out) {
  // An escape letter cut off by the end of the input fails here instead of reading past the view.
  if (pos >= b.size()) return false;
  const char c = b[pos];
  switch (c) {
    case 'b':
      out.push_back('\x08');
      ++pos;
      return true;
    case 't':
      out.push_back('\t');
      ++pos;
      return true;
    case 'n':
      out.push_back('\n');
      ++pos;
      return true;
    case 'f':
      out.push_back('\x0C');
      ++pos;
      return true;
    case 'r':
      out.push_back('\r');
      ++pos;
      return true;
    case '"':
      out.push_back('"');
      ++pos;
      return true;
    case '\\':
      out.push_back('\\');
      ++pos;
      return true;
    case 'u':
    case 'U': {
      const size_t n = c == 'u' ? 4 : 8;
      if (b.size() - pos - 1 < n) return false;
      uint32_t v = 0;
      for (size_t i = 0; i < n; ++i) {
        const int h = hexValue(b[pos + 1 + i]);
        if (h < 0) return false;
        // Digits accumulate most significant first, so "00E9" gives 0, 0, 14, 233, that is U+00E9.
        v = v * 16 + static_cast<uint32_t>(h);
      }
      // Values past U+10FFFF and surrogate halves are refused here, so utf8::append, which does
      // not screen them, only gets scalars it can encode in one to four bytes.
      if (v >= 0x110000 || (v >= 0xD800 && v <= 0xDFFF)) return false;
      utf8::append(out, v);
      // Skips the letter and all n digits in one step; every failure above returns before pos
      // moves.
      pos += 1 + n;
      return true;
    }
    case ' ':
    case '\t':
    case '\r':
    case '\n': {
      if (!multiLine) return false;
      bool sawLf = false;
      size_t p = pos;
      while (p < b.size() && (b[p] == ' ' || b[p] == '\t' || b[p] == '\r' || b[p] == '\n')) {
        if (b[p] == '\n') sawLf = true;
        ++p;
      }
      if (!sawLf) return false;
      pos = p;
      return true;
    }
    default: return false;
  }
}

}  // namespace

// Reads one string literal at `position`; the first byte picks the kind (double quote basic,
// single quote literal, tripled for multi-line). On success it returns the decoded text and moves
// `position` past the closing delimiter. On any failure it returns nullopt and `position` is
// untouched, because only the local copy `pos` advances until the last step.
std::optional<std::string> readString(std::string_view b, size_t& position) {
  size_t pos = position;
  if (pos >= b.size()) return std::nullopt;
  const char q = b[pos];
  if (q != '"' && q != '\'') return std::nullopt;
  // Three equal quote bytes open a multi-line string; `""` followed by another byte is an empty
  // single-line string.
  const bool multi = b.size() - pos >= 3 && b[pos + 1] == q && b[pos + 2] == q;
  pos += multi ? 3 : 1;
  // A line break right after the opening delimiter, CRLF or LF, is not part of the value.
  if (multi) {
    if (b.substr(pos, 2) == "\r\n") {
      pos += 2;
    } else if (pos < b.size() && b[pos] == '\n') {
      pos += 1;
    }
  }
  std::string out;
  for (;;) {
    if (pos >= b.size()) return std::nullopt;
    const auto c = static_cast<unsigned char>(b[pos]);
    if (c == static_cast<unsigned char>(q)) {
      if (!multi) {
        ++pos;
        break;
      }
      // In a multi-line string a run of 3 to 5 quotes closes it, and the quotes beyond three
      // belong to the content: `'''''` appends two quotes and ends. A run of 1 or 2 is content,
      // pushed one byte per pass; more than 5 fails.
      size_t run = 0;
      while (pos + run < b.size() && b[pos + run] == q) ++run;
      if (run >= 3 && run <= 5) {
        out.append(run - 3, q);
        pos += run;
        break;
      }
      if (run > 5) return std::nullopt;
      out.push_back(q);
      ++pos;
      continue;
    }
    // Escapes exist only in basic strings; in literal strings a backslash falls through and is
    // copied as it stands.
    if (q == '"' && c == '\\') {
      ++pos;
      if (!readEscape(b, pos, multi, out)) return std::nullopt;
      continue;
    }
    // Tab and every byte from 0x20 up except DEL are copied raw, including bytes of 0x80 and
    // above, which the UTF-8 check after the loop covers.
    if (c == '\t' || (c >= 0x20 && c != 0x7F)) {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    // Other control bytes fail in single-line strings; multi-line strings accept LF and turn CRLF
    // into LF, while a lone CR still fails.
    if (!multi) return std::nullopt;
    if (c == '\n') {
      out.push_back('\n');
      ++pos;
      continue;
    }
    if (c == '\r' && pos + 1 < b.size() && b[pos + 1] == '\n') {
      out.push_back('\n');
      pos += 2;
      continue;
    }
    return std::nullopt;
  }
  // One check over the decoded text covers the raw bytes copied above; escaped scalars were
  // already screened in readEscape.
  if (!utf8::valid(out)) return std::nullopt;
  position = pos;
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // c is at most 0x7F here, so the output is always six characters plus the terminator,
          // which fits in eight bytes.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace tovi::agents::toml
