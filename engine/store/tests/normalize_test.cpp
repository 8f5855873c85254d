/*
 * Checks normalize_text. Each run of Unicode White_Space characters becomes one ASCII space,
 * leading and trailing runs are dropped, and every other byte is kept as it is, including letter
 * case, control characters and invalid UTF-8. Fixed cases pin down the set of white space
 * characters and how broken byte sequences are handled. Random input checks that the result is
 * stable under a second pass.
 */
#include "tovi/store/normalize.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tovi::store {
namespace {

using normalize::normalize_text;

TEST(Normalize, SplitsAtUnicodeWhiteSpaceOnly) {
  const char* white[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085",
                         "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                         "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                         "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const char* w : white) {
    SCOPED_TRACE(testing::PrintToString(std::string(w)));
    EXPECT_EQ(normalize_text(std::string("a") + w + "b"), "a b");
    // Leading, trailing and doubled runs of the same character all collapse, leaving only the
    // single space between a and b.
    EXPECT_EQ(normalize_text(std::string(w) + "a" + w + w + "b" + w), "a b");
  }
  // Look-alikes without the White_Space property stay, as do control characters.
  const char* kept[] = {"\u200B", "\u180E", "\uFEFF", "\u2060", "\x1C", "\x1F", "\x7F"};
  for (const char* k : kept) {
    SCOPED_TRACE(testing::PrintToString(std::string(k)));
    const std::string text = std::string("a") + k + "b";
    EXPECT_EQ(normalize_text(text), text);
  }
  // The string is built with an explicit length of 3, because a bare literal would stop at the
  // NUL; the NUL byte must survive.
  EXPECT_EQ(normalize_text(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Normalize, Cases) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\u3000 ", ""},
      {"  two\u00A0\twords  ", "two words"},
      {"Mixed Case  STAYS", "Mixed Case STAYS"},
      {"caf\u00E9 na\u0131ve", "caf\u00E9 na\u0131ve"},
      // Invalid UTF-8 is kept byte for byte and never taken for white space.
      {"a\xC0\xA0z", "a\xC0\xA0z"},                  // overlong no-break space
      {"a\xE0\x80\xA0z", "a\xE0\x80\xA0z"},          // overlong space
      {"a\xED\xA0\x80z", "a\xED\xA0\x80z"},          // surrogate
      {"a\xF4\x90\x80\x80z", "a\xF4\x90\x80\x80z"},  // above U+10FFFF
      {"end\xE3\x80", "end\xE3\x80"},                // cut short at the end
      {"end \xC2", "end \xC2"},
      {"\xFF \xFE", "\xFF \xFE"},
      {"\xC2\xC2\xA0z", "\xC2 z"},              // a stray lead byte, then a real no-break space
      {"\xE2\x80\xE3\x80\x80z", "\xE2\x80 z"},  // a cut sequence, then an ideographic space
      {"x\xE2\x80\xA8y", "x y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(normalize_text(c.in), c.out);
  }
}

TEST(Normalize, ArbitraryBytesAreSafeAndStable) {
  std::mt19937 rng(11);
  // Fragments of multibyte sequences mixed with random bytes, so sequences are often cut short or
  // out of order. Each literal fits in 4 chars together with its terminator.
  const char pieces[][4] = {" ",    "\xC2", "\xA0", "\xE3", "\x80", "\xED",
                            "\xF0", "\x9F", "a",    "\t",   "\xFF"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i) {
      if (rng() % 3 == 0) {
        text.push_back(static_cast<char>(rng()));
      } else {
        text += pieces[rng() % std::size(pieces)];
      }
    }
    // Normalizing a second time must change nothing. The result must hold no double space and no
    // space at either end.
    const std::string once = normalize_text(text);
    EXPECT_EQ(normalize_text(once), once);
    EXPECT_EQ(once.find("  "), std::string::npos);
    if (!once.empty()) {
      EXPECT_NE(once.front(), ' ');
      EXPECT_NE(once.back(), ' ');
    }
  }
}

}  // namespace
}  // namespace tovi::store
