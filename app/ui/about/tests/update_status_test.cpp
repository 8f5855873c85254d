// The update status in words, for every phase, at a fixed moment, language and time zone; and
// the About pane's one action per phase, its progress and its toggles.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <vector>

#include "tovi/ui/about/about_model.h"

namespace tovi::ui {
namespace {

using namespace tovi::model;
using P = SoftwareUpdatePhase;

// A fixed zone and moment make every relative word in the expected texts (today, yesterday, last
// week) the same on each run.
const QTimeZone kZone("Europe/Berlin");
// Thursday 12 March 2026, 10:00 in Berlin.
const QDateTime kNow(QDate(2026, 3, 12), QTime(10, 0), kZone);

// Size and release date default to unknown; the two notes match the `notes` list the cases expect.
SoftwareUpdateOffer offer(std::optional<std::int64_t> size = {},
                          std::optional<QDateTime> released = {}) {
  return {QStringLiteral("1.4.0"),
          {QStringLiteral("Faster search"), QStringLiteral("Fewer stalls")},
          size,
          released};
}

// Relative days follow the calendar date in the zone, not elapsed hours: 23:59 on the 11th is
// yesterday, 00:00 on the 12th is today, and the 10th falls back to month and day. US English puts
// a narrow no-break space (U+202F) before AM and PM. Sizes use decimal megabytes without trailing
// zeros: 12'500'000 reads 12.5 MB and 3'000'000 reads 3 MB. Phases with an offer list its notes,
// except Installing.
TEST(UpdateStatusCopy, TextsOfEveryPhase) {
  const std::vector<QString> notes{QStringLiteral("Faster search"), QStringLiteral("Fewer stalls")};
  const std::vector<QString> none;
  const struct {
    const char* what;
    SoftwareUpdatePhase phase;
    const char* title;
    // Absent means the copy has no detail line at all, which differs from the empty line a
    // wordless failure keeps.
    std::optional<const char*> detail;
    std::vector<QString> notes;
  } cases[] = {
      {"never checked", P::UpToDate{}, "Tovi has not checked for updates yet", std::nullopt, none},
      {"checked this morning", P::UpToDate{QDateTime(QDate(2026, 3, 12), QTime(9, 5), kZone)},
       "Tovi is up to date", "Checked today at 9:05\u202fAM", none},
      {"checked just before midnight",
       P::UpToDate{QDateTime(QDate(2026, 3, 11), QTime(23, 59), kZone)}, "Tovi is up to date",
       "Checked yesterday at 11:59\u202fPM", none},
      {"checked in the first minute of today",
       P::UpToDate{QDateTime(QDate(2026, 3, 12), QTime(0, 0), kZone)}, "Tovi is up to date",
       "Checked today at 12:00\u202fAM", none},
      {"checked two days ago", P::UpToDate{QDateTime(QDate(2026, 3, 10), QTime(14, 30), kZone)},
       "Tovi is up to date", "Checked Mar 10 at 2:30\u202fPM", none},
      {"checking", P::Checking{}, "Checking for updates…", std::nullopt, none},
      {"available, nothing known", P::Available{offer()}, "Tovi 1.4.0 is available", std::nullopt,
       notes},
      {"available, released yesterday", P::Available{offer({}, kNow.addDays(-1))},
       "Tovi 1.4.0 is available", "Released yesterday.", notes},
      {"available, released last week with a size",
       P::Available{offer(12'500'000, kNow.addDays(-8))}, "Tovi 1.4.0 is available",
       "Released last week. 12.5 MB", notes},
      {"available, size only", P::Available{offer(3'000'000)}, "Tovi 1.4.0 is available", "3 MB",
       notes},
      {"downloading, size unknown", P::Downloading{offer(), 1'500'000, std::nullopt},
       "Downloading Tovi 1.4.0", "1.5 MB", notes},
      {"downloading", P::Downloading{offer(), 1'500'000, 10'000'000}, "Downloading Tovi 1.4.0",
       "1.5 MB of 10 MB", notes},
      {"downloading, expected zero", P::Downloading{offer(), 0, 0}, "Downloading Tovi 1.4.0",
       "0 B of 0 B", notes},
      {"preparing", P::Preparing{offer()}, "Preparing Tovi 1.4.0", "Checking its signature", notes},
      {"ready", P::Ready{offer()}, "Tovi 1.4.0 is ready", "Relaunch Tovi to finish updating.",
       notes},
      {"installing lists no notes", P::Installing{offer()}, "Installing Tovi 1.4.0",
       "Tovi relaunches by itself.", none},
      {"failed", P::Failed{QStringLiteral("The feed could not be read."), kNow},
       "Tovi could not check for updates", "The feed could not be read.", none},
      {"failed without words keeps an empty line", P::Failed{QString(), std::nullopt},
       "Tovi could not check for updates", "", none},
  };
  for (const auto& c : cases) {
    const UpdateStatusCopy copy{c.phase, kNow, kZone,
                                QLocale(QLocale::English, QLocale::UnitedStates)};
    EXPECT_EQ(copy.title(), QString::fromUtf8(c.title)) << c.what;
    const auto detail = copy.detail();
    // Presence is compared first, and the texts only when both exist, so a missing or extra detail
    // is reported once without dereferencing an empty optional.
    EXPECT_EQ(detail.has_value(), c.detail.has_value()) << c.what;
    if (detail && c.detail) {
      EXPECT_EQ(*detail, QString::fromUtf8(*c.detail)) << c.what;
    }
    EXPECT_EQ(copy.notes(), c.notes) << c.what;
  }
}

TEST(UpdateStatusCopy, FollowsTheLanguageAndTheZone) {
  const QDateTime checked(QDate(2026, 3, 10), QTime(14, 30), kZone);
  const UpdateStatusCopy british{P::UpToDate{checked}, kNow, kZone,
                                 QLocale(QLocale::English, QLocale::UnitedKingdom)};
  // British English writes the day before the month and uses a 24-hour clock.
  EXPECT_EQ(british.detail(), "Checked 10 Mar at 14:30");
  // Seen from Tokyo the same check fell on the 10th at 22:30, and "now" is already the 12th.
  const UpdateStatusCopy tokyo{P::UpToDate{checked}, kNow, QTimeZone("Asia/Tokyo"),
                               QLocale(QLocale::English, QLocale::UnitedKingdom)};
  // On these dates Berlin is UTC+1 and Tokyo UTC+9, so 14:30 in Berlin is 22:30 in Tokyo.
  EXPECT_EQ(tokyo.detail(), "Checked 10 Mar at 22:30");
  // Late yesterday in Berlin is early today in Tokyo.
  const UpdateStatusCopy late{P::UpToDate{QDateTime(QDate(2026, 3, 11), QTime(23, 0), kZone)}, kNow,
                              QTimeZone("Asia/Tokyo"),
                              QLocale(QLocale::English, QLocale::UnitedKingdom)};
  // 23:00 in Berlin is 07:00 on the 12th in Tokyo, where kNow is 18:00 the same day, hence today.
  EXPECT_EQ(late.detail(), "Checked today at 07:00");
}

// Both a never-checked and a checked phase are tried, to show the time of the last check is
// ignored once updates are off.
TEST(UpdateStatusCopy, WithoutReleaseKeyUpdatesComeWithThePackageManager) {
  for (const SoftwareUpdatePhase& phase :
       {SoftwareUpdatePhase(P::UpToDate{}), SoftwareUpdatePhase(P::UpToDate{kNow})}) {
    UpdateStatusCopy copy{phase, kNow, kZone, QLocale(QLocale::English, QLocale::UnitedStates)};
    // updatesEnabled is a plain member set after construction; the texts asked for afterwards
    // follow it.
    copy.updatesEnabled = false;
    EXPECT_EQ(copy.title(), "Updates come with your package manager");
    EXPECT_FALSE(copy.detail());
    EXPECT_TRUE(copy.notes().empty());
  }
}

// Each case gives the action key, its button title, the one callback performAction is expected to
// call (empty for none) and the progress, where -1 means no fraction is shown. Traced: 2'500'000
// of 10'000'000 gives 0.25, 12'000'000 of 10'000'000 is held at 1, and an expected size that is
// unknown or zero gives -1. Ready's relaunch calls install.
TEST(AboutModel, OneActionPerPhaseReadWhenPressed) {
  SoftwareUpdateModel updates;
  AboutModel about(
      updates, true, [] { return kNow; }, kZone, QLocale(QLocale::English, QLocale::UnitedStates));
  std::vector<std::string> calls;
  const struct {
    SoftwareUpdatePhase phase;
    const char* action;
    const char* title;
    const char* call;
    double progress;
  } cases[] = {
      {P::UpToDate{}, "check", "Check Now", "check", -1},
      {P::Failed{QStringLiteral("x"), std::nullopt}, "check", "Check Now", "check", -1},
      {P::Available{offer()}, "install", "Update and Relaunch", "install", -1},
      {P::Downloading{offer(), 5, std::nullopt}, "cancel", "Cancel", "cancel", -1},
      {P::Downloading{offer(), 0, 10'000'000}, "cancel", "Cancel", "cancel", 0},
      {P::Downloading{offer(), 2'500'000, 10'000'000}, "cancel", "Cancel", "cancel", 0.25},
      {P::Downloading{offer(), 12'000'000, 10'000'000}, "cancel", "Cancel", "cancel", 1},
      {P::Downloading{offer(), 5, 0}, "cancel", "Cancel", "cancel", -1},
      {P::Ready{offer()}, "relaunch", "Relaunch to Update", "install", -1},
      {P::Checking{}, "spinner", "", "", -1},
      {P::Preparing{offer()}, "spinner", "", "", -1},
      {P::Installing{offer()}, "spinner", "", "", -1},
  };
  for (const auto& c : cases) {
    updates.setPhase(c.phase);
    // Installed after the pane was shown: still the ones pressed.
    updates.actions.check = [&] { calls.push_back("check"); };
    updates.actions.install = [&] { calls.push_back("install"); };
    updates.actions.cancel = [&] { calls.push_back("cancel"); };
    // Cleared after the callbacks are set, so each case sees only the call its own performAction
    // makes.
    calls.clear();
    EXPECT_EQ(about.action(), c.action) << c.action;
    EXPECT_EQ(about.actionTitle(), c.title) << c.action;
    EXPECT_DOUBLE_EQ(about.progress(), c.progress) << c.action;
    about.performAction();
    // An empty call string means the phase offers only a spinner and nothing may be called.
    EXPECT_EQ(calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.action;
  }
}

// The constructor is given no clock, zone or locale, so only texts that do not depend on them are
// checked here.
TEST(AboutModel, TogglesPassTheirValueOnAndUpdatesOffOfferNoAction) {
  SoftwareUpdateModel updates;
  std::vector<std::pair<char, bool>> set;
  updates.actions.setChecksAutomatically = [&](bool on) { set.push_back({'c', on}); };
  updates.actions.setInstallsAutomatically = [&](bool on) { set.push_back({'i', on}); };
  AboutModel about(updates, true);
  int changes = 0;
  QObject::connect(&about, &AboutModel::togglesChanged, [&] { ++changes; });
  about.setChecksAutomatically(true);  // unchanged, still told to the updater
  about.setInstallsAutomatically(true);
  EXPECT_EQ(set, (std::vector<std::pair<char, bool>>{{'c', true}, {'i', true}}));
  // Only the installs toggle changes a value, so togglesChanged fires once.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(about.installsAutomatically());

  // Built over the same updates model; with updates off it offers no action and no button title.
  AboutModel off(updates, false);
  EXPECT_EQ(off.action(), "none");
  EXPECT_EQ(off.actionTitle(), "");
  EXPECT_EQ(off.statusTitle(), "Updates come with your package manager");
  EXPECT_FALSE(AboutModel::version().isEmpty());
}

}  // namespace
}  // namespace tovi::ui
