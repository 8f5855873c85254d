// The moment's view model with the fake memory: loading, switching, actions and reminder dates.
// Dates are in Europe/Berlin.
#include "tovi/ui/moment/moment_model.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <stdexcept>

#include "tovi/model/testing/fake_memory_service.h"

namespace tovi::ui {
namespace {

using model::Moment;
using model::MomentDetail;
using model::TextLine;

// Every test date is built in this zone, and make hands the same zone to the model's calendar, so
// day boundaries and the change of clocks follow it.
QTimeZone berlin() { return QTimeZone(QByteArrayLiteral("Europe/Berlin")); }

QDateTime at(int y, int mo, int d, int h, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), berlin());
}

Moment moment(std::int64_t id, QDateTime when,
              std::optional<QString> title = QStringLiteral("Notes"),
              std::optional<QUrl> url = std::nullopt,
              QString app = QStringLiteral("org.gnome.TextEditor")) {
  return Moment{id, std::move(when), model::AppRef(app, QStringLiteral("Text Editor")),
                std::move(title), std::move(url)};
}

// A 4 by 2 picture at 16 bytes per line needs 32 bytes; filling them with the tag makes the
// pictures of different moments differ.
model::MemoryImage picture(int tag) {
  model::MemoryImage image;
  image.width = 4;
  image.height = 2;
  image.bytesPerLine = 16;
  image.pixels = QByteArray(32, static_cast<char>(tag));
  return image;
}

// Records what the model asks the desktop to do instead of doing it, so tests can check copied
// text, opened addresses and launched application ids.
class RecordingDesktop final : public DesktopActions {
 public:
  void copyText(const QString& text) override { texts.push_back(text); }
  void copyImage(const model::MemoryImage&) override { ++images; }
  void openUrl(const QUrl& url) override { opened.push_back(url); }
  void launchApplication(const QString& id) override { launched.push_back(id); }
  std::vector<QString> texts;
  int images = 0;
  std::vector<QUrl> opened;
  std::vector<QString> launched;
};

class MomentModelTest : public ::testing::Test {
 protected:
  asio::io_context io;
  // The fake keeps every call with its arguments until the test resolves or fails it by index; it
  // outlives each model that make replaces, so call indices keep counting across models.
  std::shared_ptr<model::testing::FakeMemoryService> memory =
      std::make_shared<model::testing::FakeMemoryService>();
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  // The model's clock reads this field through the lambda in make, so a test moves time by
  // assigning it.
  QDateTime now = at(2025, 3, 12, 14, 0);
  std::unique_ptr<MomentModel> model;

  // Replaces any previous model; the model gets the desktop recorder that is current at this call.
  void make(const Moment& m, QStringList terms = {}) {
    model = std::make_unique<MomentModel>(
        memory, m, std::move(terms), io.get_executor(), desktop, [this] { return now; },
        LocalCalendar(berlin()));
  }
  // Calls left unanswered are failed so that no suspended coroutine outlives the test.
  void TearDown() override {
    // The model goes first; the pending calls are then failed so that their coroutines resume and
    // end while io is still alive.
    model.reset();
    failPending(memory->momentCalls);
    failPending(memory->imageCalls);
    failPending(memory->addReminderCalls);
    poll();
  }
  template <class Calls>
  void failPending(Calls& calls) {
    for (std::size_t i = 0; i < calls.count(); ++i)
      if (calls.isPending(i)) calls.fail(i, std::runtime_error("test over"));
    poll();
  }
  void poll() {
    // restart is needed because an io_context that ran out of work stays stopped; poll runs only
    // the handlers already ready and never blocks.
    io.restart();
    io.poll();
  }
  void startLoad() {
    // load runs detached on io, and the poll lets it reach its first call to the fake memory.
    asio::co_spawn(io, model->load(), asio::detached);
    poll();
  }
  std::int64_t momentArg(std::size_t i) const {
    return std::get<0>(memory->momentCalls.arguments(i));
  }
  std::pair<std::int64_t, std::int64_t> imageArgs(std::size_t i) const {
    const auto [id, size] = memory->imageCalls.arguments(i);
    return {id, size};
  }
};

MomentDetail detailOf(const Moment& m, std::vector<TextLine> lines = {},
                      std::vector<Moment> neighbors = {}) {
  MomentDetail d;
  d.moment = m;
  d.lines = std::move(lines);
  d.neighbors = std::move(neighbors);
  return d;
}

TEST_F(MomentModelTest, LoadsDetailPictureAndNeighboursOnceUntilCancelled) {
  const Moment m = moment(5, at(2025, 3, 12, 10, 0), std::nullopt);
  make(m);
  startLoad();
  startLoad();  // a second load while the first runs does nothing
  // Two loads leave one detail request, so the second load did not start a request of its own.
  ASSERT_EQ(memory->momentCalls.count(), 1u);
  Moment stored = m;
  stored.url = QUrl(QStringLiteral("https://example.org/a"));
  const Moment before = moment(4, at(2025, 3, 12, 9, 59)),
               after = moment(6, at(2025, 3, 12, 10, 1));
  // The stored moment carries an address the handed-in one lacked, which is why the action turns
  // to "Open page"; neighbours 4 and 6 lie one minute either side.
  memory->momentCalls.resolve(0, detailOf(stored, {}, {before, after}));
  poll();
  EXPECT_EQ(model->currentMoment(), stored);  // the stored version replaces the handed-in one
  EXPECT_EQ(model->primaryActionTitle(), "Open page");
  ASSERT_EQ(memory->imageCalls.count(), 1u);
  // The moment's own picture is requested first, with a larger second argument than its neighbours
  // get.
  EXPECT_EQ(imageArgs(0), std::make_pair(std::int64_t{5}, std::int64_t{1800}));
  memory->imageCalls.resolve(0, picture(5));
  poll();
  ASSERT_TRUE(model->image());
  // Neighbour pictures are requested one at a time, each after the previous answer.
  ASSERT_EQ(memory->imageCalls.count(), 2u);
  EXPECT_EQ(imageArgs(1), std::make_pair(std::int64_t{4}, std::int64_t{260}));
  // A neighbour that cannot be read is skipped; the next one is still asked for.
  memory->imageCalls.fail(1, std::runtime_error("unreadable segment"));
  poll();
  ASSERT_EQ(memory->imageCalls.count(), 3u);
  EXPECT_EQ(imageArgs(2).first, 6);
  memory->imageCalls.resolve(2, picture(6));
  poll();
  EXPECT_TRUE(model->detail());
  EXPECT_EQ(model->neighborImages().size(), 2u);  // its own picture and neighbour 6

  // After cancelling, a new load requests the detail again instead of being ignored as the second
  // load above was.
  model->cancelLoading();
  startLoad();
  EXPECT_EQ(memory->momentCalls.count(), 2u);
}

TEST_F(MomentModelTest, QuickSwitchesAnsweredOutOfOrderLandOnlyTheLast) {
  const Moment first = moment(1, at(2025, 3, 12, 10, 0));
  make(first);
  const Moment second = moment(2, at(2025, 3, 12, 10, 1)),
               third = moment(3, at(2025, 3, 12, 10, 2));
  model->select(first);  // the moment shown: nothing happens
  poll();
  EXPECT_EQ(memory->momentCalls.count(), 0u);
  model->select(second);
  poll();
  model->select(third);
  poll();
  // Both switches issue requests; the second does not wait for the first to be answered.
  ASSERT_EQ(memory->momentCalls.count(), 2u);
  EXPECT_EQ(momentArg(0), 2);
  EXPECT_EQ(momentArg(1), 3);
  // The third moment is answered first and the second one after it; the late answer must not
  // replace what is shown.
  memory->momentCalls.resolve(
      1, detailOf(third, {TextLine{QStringLiteral("third"), QRectF(0.1, 0.1, 0.2, 0.02)}}));
  poll();
  memory->momentCalls.resolve(
      0, detailOf(second, {TextLine{QStringLiteral("second"), QRectF(0.1, 0.1, 0.2, 0.02)}}));
  poll();
  ASSERT_TRUE(model->detail());
  EXPECT_EQ(model->detail()->moment.id, 3);
  EXPECT_EQ(model->currentMoment().id, 3);
  ASSERT_EQ(memory->imageCalls.count(), 1u);  // none for the superseded moment
  EXPECT_EQ(imageArgs(0).first, 3);
}

TEST_F(MomentModelTest, FailedDetailStillShowsThePicture) {
  make(moment(7, at(2025, 3, 12, 10, 0)));
  startLoad();
  memory->momentCalls.fail(0, std::runtime_error("gone"));
  poll();
  EXPECT_FALSE(model->detail());
  // The picture is still requested after the detail fails.
  ASSERT_EQ(memory->imageCalls.count(), 1u);
  memory->imageCalls.resolve(0, picture(7));
  poll();
  EXPECT_TRUE(model->image());
  EXPECT_EQ(memory->imageCalls.count(), 1u);  // no neighbours without a detail
  // Without a detail, the on-screen and last-opened texts fall back to fixed wording.
  EXPECT_EQ(model->onScreenText(), "Not available");
  EXPECT_EQ(model->lastOpenedText(), "Never");
}

TEST_F(MomentModelTest, CopyUsesReadingOrderAndNeedsText) {
  const Moment m = moment(8, at(2025, 3, 12, 10, 0));
  make(m);
  model->copyText();  // before the detail loads
  EXPECT_TRUE(desktop->texts.empty());
  startLoad();
  // The lines come in shuffled: Left and Below share x 0.1 and are read before Right at x 0.6,
  // although Right sits higher than Below.
  memory->momentCalls.resolve(
      0, detailOf(m, {TextLine{QStringLiteral("Right"), QRectF(0.6, 0.1, 0.3, 0.02)},
                      TextLine{QStringLiteral("Left"), QRectF(0.1, 0.1, 0.3, 0.02)},
                      TextLine{QStringLiteral("Below"), QRectF(0.1, 0.2, 0.3, 0.02)}}));
  poll();
  model->copyText();
  ASSERT_EQ(desktop->texts.size(), 1u);
  EXPECT_EQ(desktop->texts[0], "Left\nBelow\nRight");

  // The fake memory persists across make, so the new model's detail request has index 1.
  make(moment(9, at(2025, 3, 12, 10, 0)));
  startLoad();
  memory->momentCalls.resolve(1, detailOf(moment(9, at(2025, 3, 12, 10, 0))));
  poll();
  model->copyText();  // a moment without text
  EXPECT_EQ(desktop->texts.size(), 1u);
}

TEST_F(MomentModelTest, OpeningAllowsOnlyWebPagesAndPlainApplicationIds) {
  // An address that is not a web page is never opened: the recorded application is, and the
  // button says so.
  struct Case {
    const char* name;
    std::optional<QUrl> url;
    QString app;
    QString title;
    std::vector<QUrl> opened;
    std::vector<QString> launched;
  };
  const QUrl page(QStringLiteral("https://example.org/x"));
  const QUrl http(QStringLiteral("http://example.org"));
  const QString inApp = QStringLiteral("Open in Text Editor");
  // Only the http and https cases open an address. Every other scheme falls back to launching the
  // recorded application. Ids that carry a prefix such as "pid:" or "exec:", or that look like a
  // path, are never launched, whatever the address.
  const std::vector<Case> cases = {
      {"web page", page, "firefox-esr", "Open page", {page}, {}},
      {"plain http", http, "firefox-esr", "Open page", {http}, {}},
      {"file address",
       QUrl(QStringLiteral("file:///etc/passwd")),
       "firefox-esr",
       inApp,
       {},
       {"firefox-esr"}},
      {"mail address",
       QUrl(QStringLiteral("mailto:a@b.org")),
       "org.gnome.Evolution",
       inApp,
       {},
       {"org.gnome.Evolution"}},
      {"browser page",
       QUrl(QStringLiteral("about:config")),
       "firefox-esr",
       inApp,
       {},
       {"firefox-esr"}},
      {"script address",
       QUrl(QStringLiteral("javascript:alert(1)")),
       "firefox-esr",
       inApp,
       {},
       {"firefox-esr"}},
      {"file address of an unknown program",
       QUrl(QStringLiteral("file:///tmp/a")),
       "pid:4242",
       inApp,
       {},
       {}},
      {"application", std::nullopt, "org.gnome.TextEditor", inApp, {}, {"org.gnome.TextEditor"}},
      {"command id", std::nullopt, "exec:/bin/sh -c x", inApp, {}, {}},
      {"process id", std::nullopt, "pid:4242", inApp, {}, {}},
      {"path id", std::nullopt, "../evil", inApp, {}, {}},
  };
  for (const Case& c : cases) {
    // A fresh recorder per case, created before make so that the model receives it, starts each
    // case with empty lists.
    desktop = std::make_shared<RecordingDesktop>();
    make(moment(1, at(2025, 3, 12, 10, 0), QStringLiteral("T"), c.url, c.app));
    EXPECT_EQ(model->primaryActionTitle(), c.title) << c.name;
    model->openPage();
    EXPECT_EQ(desktop->opened, c.opened) << c.name;
    EXPECT_EQ(desktop->launched, c.launched) << c.name;
    // Nothing to open: the button is off and says why.
    const bool opens = !c.opened.empty() || !c.launched.empty();
    EXPECT_EQ(model->canOpen(), opens) << c.name;
    EXPECT_EQ(model->openProblem().isEmpty(), opens) << c.name;
  }
}

TEST_F(MomentModelTest, DerivedTexts) {
  const Moment m = moment(10, at(2025, 3, 12, 10, 0), QStringLiteral("T"),
                          QUrl(QStringLiteral("https://bücher.example/a")));
  // An empty term sits among the terms; "CAFE" matches "Le Café" and "café café" through case and
  // accent folding, but not "tea".
  make(m, {QStringLiteral(""), QStringLiteral("CAFE")});
  // The host is shown in its ASCII punycode form.
  EXPECT_EQ(model->hostText(), "xn--bcher-kva.example");
  startLoad();
  // Neighbour 11 shares the moment's 10:00, 12 and 13 come before it and 14 after it.
  MomentDetail d =
      detailOf(m,
               {TextLine{QStringLiteral("Le Café"), QRectF(0.1, 0.1, 0.2, 0.02)},
                TextLine{QStringLiteral("tea"), QRectF(0.1, 0.2, 0.2, 0.02)},
                TextLine{QStringLiteral("café café"), QRectF(0.1, 0.3, 0.2, 0.02)}},
               {moment(11, at(2025, 3, 12, 10, 0)), moment(12, at(2025, 3, 12, 9, 58)),
                moment(13, at(2025, 3, 12, 9, 59)), moment(14, at(2025, 3, 12, 10, 3))});
  d.onScreen = model::DateRange(at(2025, 3, 12, 9, 55), at(2025, 3, 12, 10, 5));
  d.lastOpened = at(2025, 3, 11, 18, 30);
  memory->momentCalls.resolve(0, d);
  poll();
  EXPECT_EQ(model->onScreenText(), "09:55 to 10:05");
  // Now is 12 March 14:00, so 11 March 18:30 reads as yesterday.
  EXPECT_EQ(model->lastOpenedText(), "Yesterday 18:30");
  // Of 12 at 09:58 and 13 at 09:59, the later one is the previous moment.
  EXPECT_EQ(model->previousMoment()->id, 13);  // the one at the same time is neither
  EXPECT_EQ(model->nextMoment()->id, 14);
  // Only the first and third lines match, so only their boxes come back, in line order.
  EXPECT_EQ(model->matchedBoxes(),
            (std::vector<QRectF>{QRectF(0.1, 0.1, 0.2, 0.02), QRectF(0.1, 0.3, 0.2, 0.02)}));

  make(moment(15, at(2025, 3, 12, 10, 0), QStringLiteral("T"),
              QUrl(QStringLiteral("mailto:a@b.org"))));
  // A mailto address has no host to show, so the application's name is shown instead.
  EXPECT_EQ(model->hostText(), "Text Editor");
}

TEST_F(MomentModelTest, ReminderDatesAndNotes) {
  struct Case {
    const char* name;
    QDateTime now;
    // A pointer to member lets each case pick which remind action runs.
    void (MomentModel::*remind)();
    qint64 secondsAhead;
  };
  // Tomorrow is 09:00 of the next calendar day: 23:59 on the 12th plus 9 h 1 min gives 09:00 on
  // the 13th, and 00:01 on the 13th plus 32 h 59 min gives 09:00 on the 14th. From 21:00 on 29
  // March the clock shows 12 hours to 09:00, but only 11 pass.
  const std::vector<Case> cases = {
      {"later today at 22:00", at(2025, 3, 12, 22, 0), &MomentModel::remindLaterToday, 3 * 3600},
      {"tomorrow at 23:59", at(2025, 3, 12, 23, 59), &MomentModel::remindTomorrow, 9 * 3600 + 60},
      {"tomorrow at 00:01", at(2025, 3, 13, 0, 1), &MomentModel::remindTomorrow,
       32 * 3600 + 59 * 60},
      {"next week", at(2025, 3, 12, 9, 0), &MomentModel::remindNextWeek, 7 * 24 * 3600},
      // The clocks go forward on 30 March: the next morning is one hour nearer.
      {"tomorrow over the change of time", at(2025, 3, 29, 21, 0), &MomentModel::remindTomorrow,
       11 * 3600},
  };
  std::size_t calls = 0;
  for (const Case& c : cases) {
    now = c.now;
    // The moment is taken at the case's own time, and its default title "Notes" becomes the note.
    make(moment(20, c.now));
    // The picker is opened first so that each case can check the action closes it.
    model->setReminderPickerPresented(true);
    (model.get()->*c.remind)();
    poll();
    EXPECT_FALSE(model->reminderPickerPresented()) << c.name;
    ASSERT_EQ(memory->addReminderCalls.count(), calls + 1) << c.name;
    // The fake records the moment id, the due time and the note as a tuple.
    const auto [id, due, note] = memory->addReminderCalls.arguments(calls);
    EXPECT_EQ(id, 20) << c.name;
    EXPECT_EQ(c.now.secsTo(due), c.secondsAhead) << c.name;
    EXPECT_EQ(note, "Notes") << c.name;
    memory->addReminderCalls.fail(calls, std::runtime_error("full"));  // ignored
    poll();
    ++calls;
  }
  // With no date picked, the reminder date is one hour after the current clock.
  EXPECT_EQ(model->reminderDate(), now.addSecs(3600));

  // A missing title gives the note "Moment", while an empty title is passed on as an empty note;
  // the two reminders are recorded in that order.
  make(moment(21, now, std::nullopt));
  model->remind(now);
  make(moment(22, now, QString()));
  model->remind(now);
  poll();
  EXPECT_EQ(std::get<2>(memory->addReminderCalls.arguments(calls)), "Moment");
  EXPECT_EQ(std::get<2>(memory->addReminderCalls.arguments(calls + 1)), "");
}

TEST_F(MomentModelTest, ReminderSheetOpensOnAFreshDateAndRefusesPassedTimes) {
  make(moment(30, now));
  // An hour goes by between opening the moment and opening the sheet.
  now = now.addSecs(3600);
  model->setReminderPickerPresented(true);
  // The sheet's date is an hour after the time the sheet opened, not after the time the model was
  // made.
  EXPECT_EQ(model->reminderDate(), now.addSecs(3600));
  EXPECT_TRUE(model->reminderProblem().isEmpty());

  struct Case {
    const char* name;
    qint64 pickedSecondsFromNow;
    qint64 secondsBeforeSetting;
    bool stored;
  };
  // Only picks strictly after the clock are accepted; "now" itself is refused.
  const std::vector<Case> cases = {
      {"a minute ahead", 60, 0, true},
      {"a day ahead", 86400, 0, true},
      {"now", 0, 0, false},
      {"a minute ago", -60, 0, false},
      {"yesterday", -86400, 0, false},
      // Picked ahead, but the time passes while the sheet stays open.
      {"passed while open", 60, 120, false},
  };
  std::size_t calls = 0;
  for (const Case& c : cases) {
    // Closing and reopening before each case starts the sheet afresh, so one case's message does
    // not carry into the next.
    model->setReminderPickerPresented(false);
    model->setReminderPickerPresented(true);
    model->setReminderDate(now.addSecs(c.pickedSecondsFromNow));
    const QDateTime picked = model->reminderDate();
    EXPECT_EQ(model->reminderProblem().isEmpty(), c.pickedSecondsFromNow > 0) << c.name;
    // The clock moves between picking and confirming, and the confirmation compares against the
    // clock at that moment, which refuses the last case.
    now = now.addSecs(c.secondsBeforeSetting);
    EXPECT_EQ(model->setPickedReminder(), c.stored) << c.name;
    poll();
    if (c.stored) {
      ASSERT_EQ(memory->addReminderCalls.count(), calls + 1) << c.name;
      // The stored due time is the one picked, not one recomputed after the clock moved.
      EXPECT_EQ(std::get<1>(memory->addReminderCalls.arguments(calls)), picked) << c.name;
      EXPECT_FALSE(model->reminderPickerPresented()) << c.name;
      ++calls;
    } else {
      EXPECT_EQ(memory->addReminderCalls.count(), calls) << c.name;
      // A refused pick keeps the sheet open and shows the message.
      EXPECT_TRUE(model->reminderPickerPresented()) << c.name;
      EXPECT_EQ(model->reminderProblem(), "That time has already passed. Pick a later time.")
          << c.name;
    }
  }
  // Reopened, the sheet starts afresh with no reason showing.
  model->setReminderPickerPresented(false);
  model->setReminderPickerPresented(true);
  EXPECT_EQ(model->reminderDate(), now.addSecs(3600));
  EXPECT_TRUE(model->reminderProblem().isEmpty());
}

}  // namespace
}  // namespace tovi::ui
