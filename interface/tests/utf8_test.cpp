// UTF-8 validation and repair shared by both halves of the engine interface.
#include <tovi/interface/utf8.h>

#include <gtest/gtest.h>

namespace tovi::interface::utf8 {
namespace {

constexpr const char* kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, RepairReplacesEachMaximalIllFormedSubpartOnce) {
  struct Case {
    std::string input;
    std::string repaired;
    std::optional<std::size_t> first_invalid;
  };
  const std::string r = kFFFD;
  const Case cases[] = {
      {"", "", std::nullopt},
      {"plain ascii", "plain ascii", std::nullopt},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
       std::nullopt},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8), std::nullopt},
      // A Latin-1 window title: each lone byte is its own subpart.
      {"Caf\xE9 cr\xE8me", "Caf" + r + " cr" + r + "me", 3},
      // A truncated three-byte sequence is one subpart, also at the very end.
      {"a\xE2\x82z", "a" + r + "z", 1},
      {"end\xE2\x82", "end" + r, 3},
      {"\xF0\x9F\x98", r, 0},
      // Bytes that can never start or continue a sequence.
      {"\xFF\xFE", r + r, 0},
      {"\x80\xBF", r + r, 0},
      // Overlong forms, surrogates and values above U+10FFFF: the lead is a subpart of its own.
      {"\xC0\xAF", r + r, 0},
      {"\xE0\x80\xAF", r + r + r, 0},
      {"\xED\xA0\x80", r + r + r, 0},
      {"\xF4\x90\x80\x80", r + r + r + r, 0},
      {"\xF5\x80", r + r, 0},
      // A valid lead followed by a new character: the lead alone is replaced.
      {"\xC3"
       "A",
       r + "A", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(replace_invalid(c.input), c.repaired);
    EXPECT_EQ(first_invalid(c.input), c.first_invalid);
    EXPECT_FALSE(first_invalid(c.repaired).has_value());
  }
}

}  // namespace
}  // namespace tovi::interface::utf8
