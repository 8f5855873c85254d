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

}  // namespace
}  // namespace tovi::hotkeys
