#pragma once
// The checksum of one function of the engine interface: a 16-bit fold of the FNV-1a hash of its
// signature text, made of its name and the shapes of its arguments and result,
//   begin_segment(string,i64,u32,u32)->i64 throws
// Both halves compute it from their own build of the one definition, so it differs exactly when
// a signature or a record it carries differs between them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tovi::interface {

inline std::string signature_text(std::string_view name,
                                  std::initializer_list<std::string> arguments,
                                  std::string_view result, bool declares_error) {
  std::string text(name);
  char separator = '(';
  for (const std::string& argument : arguments) {
    text += separator;
    text += argument;
    separator = ',';
  }
  if (separator == '(') text += '(';
  text += ")->";
  text += result;
  if (declares_error) text += " throws";
  return text;
}

inline std::uint16_t checksum_of(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
}

}  // namespace tovi::interface
