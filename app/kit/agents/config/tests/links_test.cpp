/*
 * Tests three symlink placers. AgentSkillLink links a skill folder into an agent's skills folder
 * and removes only links it recognises as its own. CommandLineLink reports the state of the tovi
 * command link and changes it through a privileged helper, run by an injected runner that here
 * records each argv and returns a preset ProcessResult. placeLink, removeLink and
 * checkHelperTarget are the helper's own steps, run against a scratch prefix. Every test works
 * inside a TempDir.
 */
#include <gtest/gtest.h>

#include "agents_test_util.h"
#include "tovi/agents/command_line_link.h"
#include "tovi/agents/config_file.h"
#include "tovi/agents/error.h"
#include "tovi/agents/skill_link.h"
#include "tovi_test_util.h"

namespace tovi::agents {
namespace {

namespace fs = std::filesystem;

// Members initialise in declaration order, so tmp comes first for the paths to use it; the
// constructor creates only the new skill folder, so links to oldSkill dangle.
struct Bundle {
  tovi::test::TempDir tmp;
  std::string skill = (tmp.path() / "new/lib/tovi/Contents/Resources/skill/tovi").string();
  std::string oldSkill = (tmp.path() / "old/lib/tovi/Contents/Resources/skill/tovi").string();
  std::string skills = (tmp.path() / "home/.claude/skills").string();
  std::string link = skills + "/tovi";
  Bundle() { fs::create_directories(skill); }
};

TEST(SkillLink, InstallCreatesReplacesOwnAndLeavesOthers) {
  // Each case arranges the folder, installs twice and checks after each install, so a repeated
  // install must change nothing.
  struct Case {
    const char* name;
    std::function<void(Bundle&)> before;
    std::function<void(Bundle&)> check;
  };
  const std::vector<Case> cases = {
      {"no folder yet", [](Bundle&) {},
       [](Bundle& b) {
         EXPECT_EQ(linkDestination(b.link), b.skill);
         EXPECT_EQ(testing::modeOf(b.skills), 0700u);
       }},
      {"link of a moved copy",
       [](Bundle& b) {
         fs::create_directories(b.skills);
         // A link to the bundle's former location is taken as its own and repointed to the new
         // skill.
         fs::create_symlink(b.oldSkill, b.link);  // dangling: the old copy is gone
       },
       [](Bundle& b) { EXPECT_EQ(linkDestination(b.link), b.skill); }},
      {"the user's link",
       [](Bundle& b) {
         fs::create_directories(b.skills);
         // A link to any unrelated folder stays as the user made it.
         fs::create_symlink("/home/me/src/my-skill", b.link);
       },
       [](Bundle& b) { EXPECT_EQ(linkDestination(b.link), "/home/me/src/my-skill"); }},
      {"trailing slash counts as the user's",
       [](Bundle& b) {
         fs::create_directories(b.skills);
         // The trailing slash makes the link unrecognised, so it stays even though it otherwise
         // names the old location.
         fs::create_symlink(b.oldSkill + "/", b.link);
       },
       [](Bundle& b) { EXPECT_EQ(linkDestination(b.link), b.oldSkill + "/"); }},
      {"a real folder", [](Bundle& b) { fs::create_directories(b.link); },
       [](Bundle& b) { EXPECT_TRUE(fs::is_directory(fs::symlink_status(b.link))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bundle b;
    c.before(b);
    AgentSkillLink(b.skill).install(b.skills);
    c.check(b);
    AgentSkillLink(b.skill).install(b.skills);  // again: nothing changes
    c.check(b);
  }
}

TEST(SkillLink, RemoveTakesOnlyOwnLinks) {
  Bundle b;
  // Without a source, install makes nothing, not even the skills folder.
  AgentSkillLink(std::nullopt).install(b.skills);
  EXPECT_FALSE(fs::exists(b.skills)) << "no source, nothing made";
  AgentSkillLink(b.skill).install(b.skills);
  // remove without a source still takes the link install made, and the folder it pointed at stays.
  AgentSkillLink(std::nullopt).remove(b.skills);
  EXPECT_FALSE(fs::exists(fs::symlink_status(b.link)));
  EXPECT_TRUE(fs::exists(b.skill)) << "the folder pointed at stays";
  fs::create_symlink("/elsewhere", b.link);
  // A foreign link stays even when remove has a source.
  AgentSkillLink(b.skill).remove(b.skills);
  EXPECT_EQ(linkDestination(b.link), "/elsewhere");
  // Removing from a skills folder that does not exist does not throw.
  EXPECT_NO_THROW(AgentSkillLink(b.skill).remove(b.tmp.path().string() + "/nothing"));
}

TEST(CommandLineLink, StatesAndAdministratorOutcomes) {
  tovi::test::TempDir tmp;
  const std::string target = "/opt/tovi/lib/tovi/Contents/Helpers/tovi";
  const std::string link = (tmp.path() / "bin/tovi").string();
  std::vector<std::vector<std::string>> calls;
  ProcessResult next;
  CommandLineLink cl(target,
                     {"/usr/bin/pkexec", "/opt/tovi/lib/tovi/Contents/Helpers/tovi-link-helper"},
                     link, [&](const std::vector<std::string>& argv) {
                       calls.push_back(argv);
                       return next;
                     });
  // A missing link is notInstalled, a link to target is installed, and any other link or a regular
  // file is otherCopy.
  EXPECT_EQ(cl.state(), CommandLineState::notInstalled);
  fs::create_directories(tmp.path() / "bin");
  fs::create_symlink(target, link);
  EXPECT_EQ(cl.state(), CommandLineState::installed);
  fs::remove(link);
  fs::create_symlink("/somewhere/else", link);
  EXPECT_EQ(cl.state(), CommandLineState::otherCopy);
  fs::remove(link);
  testing::spit(link, "#!/bin/sh\n");
  EXPECT_EQ(cl.state(), CommandLineState::otherCopy);

  // install runs the helper prefix followed by "install" and target, exactly once.
  next = {0, ""};
  cl.install();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{
                          "/usr/bin/pkexec", "/opt/tovi/lib/tovi/Contents/Helpers/tovi-link-helper",
                          "install", target}));
  // Exit status 126 counts as the user dismissing the prompt, so remove returns quietly; the
  // runner was still called, with "remove" as the third argument.
  next = {126, "Error executing command as another user: Request dismissed"};
  EXPECT_NO_THROW(cl.remove()) << "dismissed prompt";
  EXPECT_EQ(calls.back()[2], "remove");
  // Any other status is a failure, even when its text mentions what a cancel would.
  for (const ProcessResult& r :
       {ProcessResult{127, "  Not authorized (-128)\n"}, ProcessResult{1, ""}}) {
    next = r;
    try {
      cl.install();
      ADD_FAILURE() << "reported as success";
    } catch (const AgentClientError& e) {
      EXPECT_EQ(e.kind(), AgentClientError::Kind::commandLineFailed);
      // The message carries the trimmed stderr text when there is any, else the program and its
      // exit status.
      EXPECT_EQ(std::string(e.what()),
                r.exitStatus == 127
                    ? "Could not change the tovi command: Not authorized (-128)"
                    : "Could not change the tovi command: /usr/bin/pkexec ended with status 1.");
    }
  }
}

TEST(CommandLineLink, RunProcessReportsStatusAndErrors) {
  // runProcess returns the exit status and captured stderr; a program that cannot start throws
  // std::system_error instead of giving a status.
  const auto r = runProcess({"/bin/sh", "-c", "echo oops >&2; exit 3"});
  EXPECT_EQ(r.exitStatus, 3);
  EXPECT_EQ(r.stderrText, "oops\n");
  EXPECT_THROW(runProcess({"/nonexistent/program"}), std::system_error);
}

// What the root helper does, against a scratch prefix.
TEST(LinkHelper, PlacesAndRemovesOnlyWhatItShould) {
  tovi::test::TempDir tmp;
  const std::string target = "/opt/tovi/lib/tovi/Contents/Helpers/tovi";
  const fs::path bin = tmp.path() / "usr/local/bin";

  // placeLink returns an empty string on success and a message otherwise; missing parent folders
  // are created.
  EXPECT_EQ(placeLink((bin / "tovi").string(), target), "") << "folder created";
  EXPECT_EQ(linkDestination((bin / "tovi").string()), target);

  fs::remove(bin / "tovi");
  testing::spit(bin / "tovi", "a file");
  // A regular file and a dangling link at the path are both replaced.
  EXPECT_EQ(placeLink((bin / "tovi").string(), target), "");
  EXPECT_EQ(linkDestination((bin / "tovi").string()), target) << "a file is replaced";

  fs::remove(bin / "tovi");
  fs::create_symlink("/missing/tool", bin / "tovi");
  EXPECT_EQ(placeLink((bin / "tovi").string(), target), "");
  EXPECT_EQ(linkDestination((bin / "tovi").string()), target) << "a dangling link is replaced";

  fs::remove(bin / "tovi");
  fs::create_directories(bin / "tovi");
  // A folder is refused with a message and left empty.
  EXPECT_EQ(placeLink((bin / "tovi").string(), target),
            (bin / "tovi").string() + " is a folder; Tovi will not replace it.");
  EXPECT_TRUE(fs::is_empty(bin / "tovi")) << "nothing put inside the folder";
  // removeLink refuses a folder, a foreign link and a regular file by returning a message, and
  // leaves each in place.
  EXPECT_NE(removeLink((bin / "tovi").string(), target), "");
  EXPECT_TRUE(fs::is_directory(bin / "tovi"));
  fs::remove(bin / "tovi");

  fs::create_symlink("/usr/bin/other", bin / "tovi");
  EXPECT_NE(removeLink((bin / "tovi").string(), target), "");
  EXPECT_EQ(linkDestination((bin / "tovi").string()), "/usr/bin/other") << "a foreign link stays";
  fs::remove(bin / "tovi");
  testing::spit(bin / "tovi", "file");
  EXPECT_NE(removeLink((bin / "tovi").string(), target), "");
  EXPECT_TRUE(fs::is_regular_file(bin / "tovi"));
  fs::remove(bin / "tovi");
  fs::create_symlink(target, bin / "tovi");
  // Only a link to exactly target is removed, and an empty path afterward also counts as success.
  EXPECT_EQ(removeLink((bin / "tovi").string(), target), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "tovi")));
  EXPECT_EQ(removeLink((bin / "tovi").string(), target), "") << "nothing there is no error";

  // Each rejected path differs from the accepted target in one way: relative, containing "..", not
  // ending in Contents/Helpers/tovi, with a trailing slash, or containing a newline.
  for (const char* bad :
       {"relative/Contents/Helpers/tovi", "/opt/../etc/Contents/Helpers/tovi", "/usr/bin/sh",
        "/opt/x/Contents/Helpers/tovi/", "/opt/\nx/Contents/Helpers/tovi"}) {
    EXPECT_NE(checkHelperTarget(bad), "") << bad;
  }
  EXPECT_EQ(checkHelperTarget(target), "");
}

}  // namespace
}  // namespace tovi::agents
