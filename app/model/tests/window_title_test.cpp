#include <gtest/gtest.h>

#include "tovi/model/window_title.h"
#include "tovi_qt_printers.h"

namespace {

using tovi::model::WindowTitle::clean;

TEST(WindowTitle, CleanDropsOneTrailingApplicationName) {
  struct Case {
    std::optional<QString> title;
    QString app;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases{
      {std::nullopt, "Mail", std::nullopt},
      {"   ", "Mail", std::nullopt},
      {"Inbox - Mail", "Mail", "Inbox"},
      {"Inbox \u2014 MAIL", "Mail", "Inbox"},  // em dash, other letter case
      {"Inbox \u2013 Mail", "Mail", "Inbox"},  // en dash
      {"Inbox \u00B7 Mail", "Mail", "Inbox"},
      {"Inbox | Mail", "Mail", "Inbox"},
      {"Mail", "Mail", std::nullopt},
      {"mail", "Mail", std::nullopt},
      {"Mail - Mail", "Mail", std::nullopt},
      {"Report - Preview - Preview", "Preview", "Report - Preview"},  // one suffix only
      {"Inbox | Mail - Mail", "Mail", "Inbox | Mail"},                // even with another separator
      {"Inbox -Mail", "Mail", "Inbox -Mail"},  // the separator needs its spaces
      {"Inbox-Mail", "Mail", "Inbox-Mail"},
      {"Mail - Inbox", "Mail", "Mail - Inbox"},  // only a trailing name goes
      {"Inbox : Mail", "Mail", "Inbox : Mail"},
      {"  Plan - Notes  ", "", "Plan - Notes"},  // an empty name removes nothing
      {"  Plan - Notes  ", "Notes", "Plan"},
      {"\tPlan - Notes\n", "Notes", "Plan"},
      {"Plan \u2014 Notes", "notes", "Plan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean(c.title, c.app), c.expected)
        << (c.title ? c.title->toStdString() : "(none)") << " / " << c.app.toStdString();
  }
}

}  // namespace
