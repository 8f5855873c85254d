// What keeps recording from working well, as the status row says it: the gravest problem first,
// each with the one action that helps; a disk that runs full; one notification per problem.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

#include <cstdlib>

#include "tovi/shell/recording_problems.h"

namespace tovi::shell {
namespace {

using health::Problem;
using Fix = ProblemLine::Fix;

class RecordingProblemsTest : public ::testing::Test {
 protected:
  // Reuses an existing application; otherwise one on the offscreen platform is made and kept for
  // the rest of the process.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "recording_problems_test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
};

// Each case gives the problems present and whether the session is Wayland; expected is the gravest
// problem's fix, or no line.
TEST_F(RecordingProblemsTest, TheGravestProblemTakesTheLine) {
  struct Case {
    const char* name;
    std::map<Problem, std::string> present;
    bool wayland;
    std::optional<Fix> fix;  // none: no line
    bool stops;
  };
  // Wayland outranks a full disk and points to permissions, a capture failure outranks the disk,
  // the disk outranks accessibility, and text recognition and unshown reminders get a line without
  // a fix that doesn't stop recording.
  const Case cases[] = {
      {"nothing", {}, false, std::nullopt, false},
      {"wayland first", {{Problem::diskFull, ""}}, true, Fix::permissions, true},
      {"capture before the disk",
       {{Problem::diskFull, ""}, {Problem::captureFailed, ""}},
       false,
       Fix::resume,
       true},
      {"the disk",
       {{Problem::diskFull, ""}, {Problem::accessibilityOff, ""}},
       false,
       Fix::storageSettings,
       true},
      {"black frames", {{Problem::blackFrames, ""}}, false, Fix::permissions, true},
      {"text recognition off", {{Problem::textRecognitionOff, ""}}, false, Fix::none, false},
      {"accessibility off", {{Problem::accessibilityOff, ""}}, false, Fix::permissions, false},
      {"reminders", {{Problem::remindersUnshown, ""}}, false, Fix::none, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = problemLine(c.present, c.wayland);
    ASSERT_EQ(line.has_value(), c.fix.has_value());
    if (!line) continue;
    EXPECT_EQ(line->fix, *c.fix);
    EXPECT_EQ(line->stopsRecording, c.stops);
    EXPECT_FALSE(line->text.isEmpty());
    // A line has action text exactly when it offers a fix.
    EXPECT_EQ(line->action.isEmpty(), line->fix == Fix::none);
  }
}

TEST_F(RecordingProblemsTest, ALowDiskIsReportedAndEachProblemNotifiedOnce) {
  health::RecordingHealth health;
  std::int64_t free = 10'000'000'000;
  QStringList notified;
  RecordingProblems::Options options;
  options.dataDirectory = QStringLiteral("/memory");
  // Free space is read through freeBytes, so the test sets it directly: 10 GB counts as fine, 120
  // MB as full.
  options.freeBytes = [&](const QString&) { return std::optional(free); };
  options.health = &health;
  options.notify = [&](const QString& id, const QString&) { notified << id; };
  RecordingProblems problems(options);
  // Processing events lets queued updates land before line() is read, here and after each disk
  // check.
  QCoreApplication::processEvents();
  EXPECT_EQ(problems.line(), std::nullopt);

  free = 120'000'000;
  problems.checkDisk();
  QCoreApplication::processEvents();
  ASSERT_TRUE(problems.line());
  EXPECT_EQ(problems.line()->fix, Fix::storageSettings);
  // The first time the disk fills, one notification goes out under the problem's id.
  EXPECT_EQ(notified, QStringList{"tovi.status.diskFull"});

  free = 10'000'000'000;
  problems.checkDisk();
  QCoreApplication::processEvents();
  EXPECT_EQ(problems.line(), std::nullopt);
  free = 120'000'000;  // full again: the line comes back, the notification does not
  problems.checkDisk();
  QCoreApplication::processEvents();
  EXPECT_TRUE(problems.line());
  // Clearing the problem doesn't rearm its notification, so the refill notifies nothing.
  EXPECT_EQ(notified, QStringList{"tovi.status.diskFull"});
}

}  // namespace
}  // namespace tovi::shell
