/*
 * Tests the privileged helper that puts a `tovi` symlink in a command folder, and the polkit
 * policy that lets users run it through pkexec. The first test runs the built helper under
 * `/usr/bin/env` with TOVI_LINK_DIR pointing at a scratch `bin`. It checks each install or remove
 * outcome, the exit status, stderr, and that only `tovi` is left in the folder. The second test
 * installs the `polkit_policy` component with CMake into a DESTDIR under another prefix. It then
 * reads the policy's actions with regular expressions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tovi/agents/command_line_link.h"
#include "tovi/agents/config_file.h"
#include "tovi_test_util.h"

namespace tovi::cli {
namespace {

namespace fs = std::filesystem;
using agents::linkDestination;

// The helper itself against a scratch prefix (TOVI_LINK_DIR stands for /usr/local/bin).
TEST(LinkHelper, ScratchPrefix) {
  tovi::test::TempDir tmp;
  // The scratch tool sits in the helper's expected layout; the end of the test shows that a path
  // outside it, or one that does not exist, is refused with status 1.
  const fs::path tool = tmp.path() / "lib/tovi/Contents/Helpers/tovi";
  fs::create_directories(tool.parent_path());
  std::ofstream(tool) << "#!/bin/sh\n";
  // `owner_all` makes the script executable for its owner.
  fs::permissions(tool, fs::perms::owner_all);
  const fs::path bin = tmp.path() / "bin";
  const auto helper = [&](std::vector<std::string> args) {
    // Running through `env` gives TOVI_LINK_DIR to the helper alone; TOVI_LINK_HELPER is the
    // helper's path, defined at build time.
    std::vector<std::string> argv{"/usr/bin/env", "TOVI_LINK_DIR=" + bin.string(),
                                  TOVI_LINK_HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    return agents::runProcess(argv);
  };
  const std::string link = (bin / "tovi").string();

  struct Case {
    const char* name;
    std::function<void()> before;
    std::string verb;
    int status;
    std::function<void()> after;
  };
  const std::vector<Case> cases = {
      {"fresh: the folder is made", [] {}, "install", 0,
       [&] { EXPECT_EQ(linkDestination(link), tool.string()); }},
      {"a file is replaced", [&] { std::ofstream(link) << "x"; }, "install", 0,
       [&] { EXPECT_EQ(linkDestination(link), tool.string()); }},
      {"a dangling link is replaced", [&] { fs::create_symlink("/gone/tovi", link); }, "install", 0,
       [&] { EXPECT_EQ(linkDestination(link), tool.string()); }},
      {"a folder is refused", [&] { fs::create_directories(link); }, "install", 1,
       [&] { EXPECT_TRUE(fs::is_empty(link)); }},
      {"a foreign link stays", [&] { fs::create_symlink("/usr/bin/true", link); }, "remove", 1,
       [&] { EXPECT_EQ(linkDestination(link), "/usr/bin/true"); }},
      {"a file stays", [&] { std::ofstream(link) << "x"; }, "remove", 1,
       [&] { EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link))); }},
      {"our link goes", [&] { fs::create_symlink(tool, link); }, "remove", 0,
       [&] { EXPECT_FALSE(fs::exists(fs::symlink_status(link))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty `bin`, except "fresh", which removes it so install must
    // create the folder.
    fs::remove_all(bin);
    fs::create_directories(bin);
    if (std::string(c.name).starts_with("fresh")) fs::remove_all(bin);
    c.before();
    const auto r = helper({c.verb, tool.string()});
    EXPECT_EQ(r.exitStatus, c.status) << r.stderrText;
    // stderr is empty exactly when the helper succeeds; each refusal must explain itself.
    EXPECT_EQ(r.stderrText.empty(), c.status == 0) << r.stderrText;
    c.after();
    int leftovers = 0;
    if (fs::exists(bin)) {
      // Counts every entry other than `tovi`, such as a temporary link that was never renamed into
      // place.
      for (const auto& e : fs::directory_iterator(bin)) leftovers += e.path().filename() != "tovi";
    }
    EXPECT_EQ(leftovers, 0) << "no temporary link stays behind";
  }

  EXPECT_EQ(helper({"install", "/usr/bin/sh"}).exitStatus, 1);
  EXPECT_EQ(helper({"install", (tmp.path() / "missing/Contents/Helpers/tovi").string()}).exitStatus,
            1);
  // An unknown verb or a missing path is a usage error, status 2, not a refusal.
  EXPECT_EQ(helper({"link", tool.string()}).exitStatus, 2);
  EXPECT_EQ(helper({"install"}).exitStatus, 2);
}

// The administrator prompt's action is installed where polkit reads it, whatever the prefix, and
// pkexec finds one action for each verb of the helper at its installed path, saying what it does.
TEST(LinkHelper, PolicyWherePolkitReadsIt) {
  tovi::test::TempDir tmp;
  // DESTDIR keeps the install under the temp folder, and the unusual prefix shows whether the
  // policy path follows it.
  const auto r = agents::runProcess({"/usr/bin/env", "DESTDIR=" + tmp.path().string(), TOVI_CMAKE,
                                     "--install", TOVI_BUILD_DIR, "--component", "polkit_policy",
                                     "--prefix", "/opt/elsewhere"});
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  // Nothing lands under the prefix: the policy goes to /usr/share/polkit-1/actions whatever the
  // prefix.
  EXPECT_FALSE(fs::exists(tmp.path() / "opt"));
  const std::string policy = tovi::test::readFile(
      tmp.path() / "usr/share/polkit-1/actions/app.tovi.Tovi.link-command.policy");
  ASSERT_FALSE(policy.empty());

  struct Action {
    std::string message, path, argv1;
  };
  std::vector<Action> actions;
  // The lazy `[\s\S]*?` spans line breaks but stops at the first closing tag, so each action body
  // is captured on its own.
  const std::regex action("<action id=\"[^\"]+\">([\\s\\S]*?)</action>");
  // Returns the first capture group, or an empty string when the pattern is absent.
  const auto field = [](const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
  };
  for (std::sregex_iterator it(policy.begin(), policy.end(), action), end; it != end; ++it) {
    const std::string body = (*it)[1].str();
    actions.push_back({field(body, "<message>([^<]*)</message>"),
                       field(body, "exec\\.path\">([^<]*)<"),
                       field(body, "exec\\.argv1\">([^<]*)<")});
  }
  const std::string helper = "/opt/elsewhere/lib/tovi/Contents/Helpers/tovi-link-helper";
  for (const auto& [verb, message] : std::vector<std::pair<std::string, std::string>>{
           {"install", "Tovi wants to add the tovi command to your terminal."},
           {"remove", "Tovi wants to remove the tovi command from your terminal."}}) {
    SCOPED_TRACE(verb);
    std::vector<std::string> picked;
    for (const auto& a : actions) {
      // An action with no argv1 applies to every verb, so each verb must be matched by exactly one
      // action, for the helper at its installed path, with the expected message.
      if (a.path == helper && (a.argv1.empty() || a.argv1 == verb)) picked.push_back(a.message);
    }
    EXPECT_EQ(picked, std::vector<std::string>{message});
  }
}

}  // namespace
}  // namespace tovi::cli
