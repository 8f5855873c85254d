#include "tovi/hotkeys/key_positions.h"

#include <gtest/gtest.h>

namespace tovi::hotkeys {
namespace {

TEST(KeyPositions, AppleKeyCodesNamePcKeys) {
  const struct {
    std::uint16_t code;
    const char* name;
  } cases[] = {{49, "SPCE"},  {0, "AC01"}, {12, "AD01"}, {53, "ESC"}, {122, "FK01"},
               {111, "FK12"}, {126, "UP"}, {36, "RTRN"}, {50, "TLDE"}};
  for (const auto& c : cases) EXPECT_EQ(xkbKeyName(c.code), c.name) << c.code;
  EXPECT_FALSE(xkbKeyName(52));
  EXPECT_FALSE(xkbKeyName(200));
}

TEST(KeyPositions, EveryPcKeyReadsBackAsItsAppleCode) {
  // Recording reads keys through the same table the hot keys grab with: each round trip holds.
  for (std::uint16_t code = 0; code < 128; ++code) {
    const auto name = xkbKeyName(code);
    if (!name) continue;
    EXPECT_EQ(appleKeyCode(*name), code) << *name;
  }
  EXPECT_EQ(appleKeyCode("SPCE"), 49);
  EXPECT_EQ(appleKeyCode("AC01"), 0);  // A
  EXPECT_EQ(appleKeyCode("AB01"), 6);  // Z on a QWERTY board
  EXPECT_FALSE(appleKeyCode("LFSH"));  // a modifier key is no shortcut key
  EXPECT_FALSE(appleKeyCode(""));
}

}  // namespace
}  // namespace tovi::hotkeys
