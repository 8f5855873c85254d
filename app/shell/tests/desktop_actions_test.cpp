// Launching an application from its desktop entry: the Exec line becomes an argument vector and
// field codes are dropped, so no file or address is ever passed and no shell is involved.
#include <gtest/gtest.h>

#include "tovi/shell/timeline_surfaces.h"

namespace {

TEST(SystemDesktopActions, ExecLineBecomesArguments) {
  struct Case {
    const char* exec;
    QStringList args;
  };
  const Case cases[] = {
      {"firefox %u", {"firefox"}},
      {"gnome-text-editor --new-window %U", {"gnome-text-editor", "--new-window"}},
      {"\"/opt/My App/run\" --flag %f", {"/opt/My App/run", "--flag"}},
      {"printf 100%%", {"printf", "100%"}},
      {"app; rm -rf ~", {"app;", "rm", "-rf", "~"}},  // no shell: the words are plain arguments
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tovi::shell::SystemDesktopActions::execArguments(QString::fromUtf8(c.exec)), c.args)
        << c.exec;
}

}  // namespace
