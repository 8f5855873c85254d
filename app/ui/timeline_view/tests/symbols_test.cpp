// The dock's symbols: the icon font's glyph when it is installed, a readable stand-in otherwise.
#include <gtest/gtest.h>

#include "tovi/ui/timeline_view/symbols.h"

namespace tovi::ui {
namespace {

TEST(Symbols, EachNameHasAnIconAndAStandIn) {
  struct Case {
    const char* name;
    char16_t icon;
    QString standIn;
  };
  const Case cases[] = {
      {"square.on.square", 0xe14d, QStringLiteral("\u2750")},
      {"text.viewfinder", 0xe5fa, QStringLiteral("Aa")},
      {"arrow.up.forward.app", 0xe89e, QStringLiteral("\u2197")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Symbols::glyph(QLatin1String(c.name), true), QString(QChar(c.icon))) << c.name;
    EXPECT_EQ(Symbols::glyph(QLatin1String(c.name), false), c.standIn) << c.name;
  }
  EXPECT_TRUE(Symbols::glyph(QStringLiteral("no.such.symbol"), true).isEmpty());
  // What the screen draws matches the family it draws it in.
  const Symbols symbols;
  EXPECT_EQ(symbols.glyph(QStringLiteral("square.on.square")),
            Symbols::glyph(QStringLiteral("square.on.square"), !symbols.family().isEmpty()));
}

}  // namespace
}  // namespace tovi::ui
