/*
 * Tests to_valid_utf8 and is_valid_utf8, which must agree with each other. to_valid_utf8 replaces
 * each maximal ill-formed sequence with one U+FFFD and keeps valid text byte for byte.
 * is_white_space is checked against the Unicode White_Space property.
 */
#include "tovi/core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tovi::core::text {
namespace {

using namespace std::string_literals;

TEST(Text, ReplacesEachIllFormedSequence) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\0b"s, "a\0b"s},
      {"\xC3", "\uFFFD"},      // cut off at the end
      {"\xE2\x82", "\uFFFD"},  // one maximal prefix, one replacement
      {"\xE2\x82x", "\uFFFDx"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\xBF", "\uFFFD\uFFFD"},                      // stray continuations
      {"\xF0\x9F\x98", "\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out);
    // Text is valid exactly when replacement leaves it unchanged, and the replaced text must
    // always be valid.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.in)));
  }
}

TEST(Text, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028,
                     0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  }
  // Zero-width and format characters such as U+200B, U+180E, U+FEFF and U+2060 are not white
  // space.
  for (char32_t c : {0x00, 0x08, 0x0E, 0x1F, 0x200B, 0x180E, 0xFEFF, 0x2060, 0xFFFD, 0x41}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace tovi::core::text
