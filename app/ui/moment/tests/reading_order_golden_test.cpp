// One whole screen, as recognition returns it (fragments, in no useful order), read back as the
// exact text that "Copy text" puts on the clipboard.
#include <gtest/gtest.h>

#include "reading_test_support.h"
#include "tovi/ui/moment/reading_order.h"

namespace tovi::ui {
namespace {

// A 1920x1080 settings page in a browser: a sidebar menu, a heading over two columns of text,
// and a form whose values recognition returned as separate fragments.
std::vector<TextLine> settingsPage() {
  struct Px {
    const char* text;
    int x, y, w, h;
  };
  const Px px[] = {
      {"Notifications", 24, 250, 130, 22},
      {"Profile", 24, 130, 70, 22},
      {"Billing", 24, 210, 66, 22},
      {"Security", 24, 170, 84, 22},
      {"Your account and how we reach you", 260, 90, 1600, 34},
      {"Changes to your email address take", 260, 180, 380, 22},
      {"effect after you confirm the link we", 260, 208, 390, 22},
      {"send to the new address. Until then", 260, 236, 378, 22},
      {"the old address keeps working.", 260, 264, 330, 22},
      {"Billing happens on the first day of", 1100, 180, 372, 22},
      {"each month; a change of plan is", 1100, 208, 350, 22},
      {"charged pro rata for the days left", 1100, 236, 360, 22},
      {"in the current period.", 1100, 264, 228, 22},
      {"Name", 260, 340, 60, 22},
      {"Ada", 420, 340, 40, 22},
      {"Lovelace", 466, 340, 86, 22},
      {"Email", 260, 372, 58, 22},
      {"ada@example.org", 420, 372, 170, 22},
      {"Plan", 260, 404, 48, 22},
      {"Team", 420, 404, 54, 22},
      {"Total", 260, 436, 56, 22},
      {"$", 420, 436, 12, 22},
      {"12", 432, 436, 24, 22},
      {".50", 456, 436, 34, 22},
      {"2", 0, 1075, 4, 2},  // a speck of noise too low to be text
  };
  std::vector<TextLine> lines;
  for (const Px& p : px)
    lines.push_back(TextLine{QString::fromUtf8(p.text),
                             QRectF(p.x / 1920.0, p.y / 1080.0, p.w / 1920.0, p.h / 1080.0)});
  return lines;
}

TEST(ReadingOrderGolden, SettingsPageCopiesInReadingOrder) {
  EXPECT_EQ(TextReadingOrder::copiedText(settingsPage()).toStdString(),
            "Profile\nSecurity\nBilling\nNotifications\n"
            "Your account and how we reach you\n"
            "Changes to your email address take\neffect after you confirm the link we\n"
            "send to the new address. Until then\nthe old address keeps working.\n"
            "Name\nAda Lovelace\nEmail\nada@example.org\nPlan\nTeam\nTotal\n$12.50\n"
            "Billing happens on the first day of\neach month; a change of plan is\n"
            "charged pro rata for the days left\nin the current period.");
}

TEST(ReadingOrderGolden, SettingsPageBlocks) {
  const auto blocks = TextReadingOrder::blocks(settingsPage());
  std::vector<ReadingBlock> expected = {
      ReadingBlock::itemList({"Profile", "Security", "Billing", "Notifications"}),
      ReadingBlock::text({{"Your account and how we reach you", false}}),
      // The heading is the widest line of its column, so these lines are not wrapped text.
      ReadingBlock::text({{"Changes to your email address take", false},
                          {"effect after you confirm the link we", false},
                          {"send to the new address. Until then", false},
                          {"the old address keeps working.", false}}),
      // The values lie under the paragraph, in the labels' column: each row reads as one line.
      ReadingBlock::text({{"Name  Ada Lovelace", true},
                          {"Email  ada@example.org", true},
                          {"Plan  Team", true},
                          {"Total  $12.50", true}}),
      ReadingBlock::text({{"Billing happens on the first day of each month; a change of plan is "
                           "charged pro rata for the days left in the current period.",
                           false}}),
  };
  EXPECT_EQ(blocks, expected);
}

}  // namespace
}  // namespace tovi::ui
