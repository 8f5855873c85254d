#pragma once
// The description of a ToviError, the same on both halves:
//   ToviCore.ToviError.NotFound(message: "no frame with id 7")
// The message is written as a string literal: double quote and backslash get a backslash,
// line feed, carriage return and tab become \n, \r and \t, other control characters \u{XX}.
#include <string>
#include <string_view>

namespace tovi::interface {

inline std::string describe_tovi_error(std::string_view case_name, std::string_view message) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "ToviCore.ToviError.";
  out += case_name;
  out += "(message: \"";
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace tovi::interface
