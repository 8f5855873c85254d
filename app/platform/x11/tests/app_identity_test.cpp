#include "tovi/x11/app_identity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tovi::x11;

namespace {

class AppIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tovi-apps-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    write(home() / "org.example.Editor.desktop",
          "[Desktop Entry]\nName=Editor\nStartupWMClass=ed-main\n");
    write(home() / "hidden-thing.desktop", "[Desktop Entry]\nName=Hidden\nHidden=true\n");
    write(system() / "hidden-thing.desktop", "[Desktop Entry]\nName=Shown\n");
    write(system() / "org.example.Editor.desktop", "[Desktop Entry]\nName=System Editor\n");
    write(system() / "firefox-esr.desktop",
          "[Desktop Entry]\nName=Firefox ESR\nStartupWMClass=Firefox-esr\n");
    write(system() / "xterm.desktop",
          "# comment\n[Desktop Entry]\nName=XTerm\nExec=xterm\n[Desktop Action new]\nName=Other\n");
    write(system() / "kde" / "konsole.desktop", "[Desktop Entry]\nName=Konsole\n");
    write(system() / "org.gnome.Calculator.desktop", "[Desktop Entry]\nName=Calculator\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path home() const { return root_ / "home"; }
  fs::path system() const { return root_ / "system"; }
  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  fs::path root_;
};

}  // namespace

TEST_F(AppIdentityTest, ResolvesInTheDocumentedOrder) {
  AppIdentityResolver resolver({home(), system()}, /*ownPid=*/999999);
  struct Case {
    const char* what;
    WindowOwnerHints hints;
    AppIdentity expected;
  };
  const std::int32_t self = std::int32_t(::getpid());
  const std::string selfExe = AppIdentityResolver::executableName(self);
  ASSERT_FALSE(selfExe.empty());
  const Case cases[] = {
      {"gtk id with an entry",
       {0, "org.gnome.Calculator", "gnome-calculator", "Gnome-calculator"},
       {"org.gnome.Calculator", "Calculator"}},
      {"gtk id without an entry",
       {0, "org.example.Unknown", "unknown", "Unknown"},
       {"org.example.Unknown", "Unknown"}},
      {"StartupWMClass exact",
       {0, "", "firefox-esr", "Firefox-esr"},
       {"firefox-esr", "Firefox ESR"}},
      {"StartupWMClass by instance",
       {0, "", "ed-main", "Whatever"},
       {"org.example.Editor", "Editor"}},
      {"earlier folder wins", {0, "", "x", "org.example.Editor"}, {"org.example.Editor", "Editor"}},
      {"entry id ignoring case", {0, "", "xterm", "XTerm"}, {"xterm", "XTerm"}},
      {"entry id in a subfolder", {0, "", "kde-konsole", "Konsole-x"}, {"kde-konsole", "Konsole"}},
      {"hidden entry hides later ones",
       {0, "", "hidden-thing", "Hidden-thing"},
       {"Hidden-thing", "Hidden-thing"}},
      {"executable name", {self, "", "nothing", "Nothing"}, {"exec:" + selfExe, "Nothing"}},
      {"process without executable",
       {2147483000, "", "", ""},
       {"pid:2147483000", "pid:2147483000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolver.resolve(c.hints), c.expected) << c.what;
}

TEST_F(AppIdentityTest, OwnProcessIsTovi) {
  AppIdentityResolver resolver({home(), system()}, 4242);
  EXPECT_EQ(resolver.resolve({4242, "", "xterm", "XTerm"}), (AppIdentity{kOwnAppId, "Tovi"}));
}

TEST_F(AppIdentityTest, ReloadSeesNewEntries) {
  AppIdentityResolver resolver({home(), system()}, 1);
  EXPECT_FALSE(resolver.entry("late"));
  write(home() / "late.desktop", "[Desktop Entry]\nName=Late\n");
  EXPECT_FALSE(resolver.entry("late"));
  resolver.reload();
  ASSERT_TRUE(resolver.entry("late"));
  EXPECT_EQ(resolver.entry("late")->name, "Late");
}
