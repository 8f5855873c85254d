// Reads of rendered text with the real recognition models.
#include "tovi/text/text_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "recognizer_test_util.h"
#include "tovi/log/log.h"
#include "tovi/runtime/deadline.h"
#include "tovi/runtime/manual_clock.h"
#include "tovi/text/incremental_read_check.h"
#include "tovi/text/read_plan.h"
#include "tovi/text/testing/pages.h"
#include "tovi/text/tile_signature.h"

namespace tovi::text {
namespace {

using test::run;
using testing::Page;
using testing::Theme;

// Each test gets a new policy and manual clock, and every recognizer built from options() shares
// both, so a fallback window opened by one recognizer is seen by the others.
class TextRecognizerTest : public ::testing::Test {
 protected:
  // Fonts and painters need the GUI application, so it is made once for the whole suite.
  static void SetUpTestSuite() { testing::ensureGuiApplication(); }

  // Recognizers of a test share a policy and a clock of their own.
  TextRecognizer::Options options() {
    TextRecognizer::Options o;
    o.policy = policy;
    // Recognizers keep a pointer to the fixture's clock, so they must not outlive the test that
    // made them.
    o.clock = &clock;
    // Off by default; a test turns it on to get reads that never finish.
    o.stuckReads = false;
    o.workers = &workers();
    return o;
  }
  // Options whose accurate model data path does not exist, so accurate reads fail while the fast
  // level still works.
  TextRecognizer::Options brokenAccurate() {
    auto o = options();
    o.models.accurate.dataPath = "/nonexistent/tessdata";
    return o;
  }

  // At normal priority: the process's own workers run niced, which a busy test machine starves.
  static ocr::Workers& workers() {
    // One static pool, built on first use and shared by every recognizer in every test.
    static ocr::Workers w(0, 2);
    return w;
  }

  std::shared_ptr<SharedLevelPolicy> policy = std::make_shared<SharedLevelPolicy>();
  runtime::ManualClock clock;
};

// Converts a pixel rectangle into fractions of the frame: (64, 80, 640, 36) in 1280×720 gives
// (0.05, 0.111, 0.5, 0.05).
QRectF normalised(const QRect& r, const QSize& size) {
  return QRectF(double(r.x()) / size.width(), double(r.y()) / size.height(),
                double(r.width()) / size.width(), double(r.height()) / size.height());
}

// Each drawn line is read with its text, its box within 1 % of the frame of where it was drawn.
void expectReadAsDrawn(const std::vector<RecognizedLine>& read,
                       const std::vector<testing::DrawnLine>& drawn, QSize size) {
  // Takes the first read line with exactly the drawn text, so each drawn text should be unique on
  // its page.
  for (const auto& line : drawn) {
    auto match = std::find_if(read.begin(), read.end(),
                              [&](const RecognizedLine& r) { return r.text == line.text; });
    ASSERT_NE(match, read.end()) << "not read: " << line.text.toStdString();
    const QRectF want = normalised(line.ink, size);
    // A tolerance of 0.01 is 12.8 pixels across and 7.2 pixels down on a 1280×720 frame.
    EXPECT_NEAR(match->box.left(), want.left(), 0.01) << line.text.toStdString();
    EXPECT_NEAR(match->box.right(), want.right(), 0.01) << line.text.toStdString();
    EXPECT_NEAR(match->box.top(), want.top(), 0.01) << line.text.toStdString();
    EXPECT_NEAR(match->box.bottom(), want.bottom(), 0.01) << line.text.toStdString();
    EXPECT_EQ(match->source, TextSource::ocr);
    EXPECT_TRUE(match->boxIsExact);
  }
}

// Mixes digits, punctuation and Spanish letters; several tests use it as the screen before a
// change.
const std::vector<QString> kKnownLines = {
    QStringLiteral("Quarterly report for March"),
    QStringLiteral("Invoice 4471 is due on 15 May"),
    QStringLiteral("The meeting moved to Wednesday morning"),
    QString::fromUtf8("El año pasado trabajamos en la migración"),
    QStringLiteral("Backups finished at 02:14 with 63 files"),
};

// One recognizer reads the same five lines in both themes, and each must come back with its text
// and a box close to where it was drawn.
TEST_F(TextRecognizerTest, ReadsKnownTextWhereItIsDrawnInBothThemes) {
  TextRecognizer recognizer(options());
  for (Theme theme : {Theme::light, Theme::dark}) {
    SCOPED_TRACE(theme == Theme::light ? "light" : "dark");
    const Page page = testing::renderLines({1280, 720}, theme, kKnownLines, 20, {60, 80}, 30);
    const auto lines = run(recognizer.recognizeText(page.frame()));
    expectReadAsDrawn(lines, page.lines, page.image.size());
  }
}

// Only exact text is checked here, not boxes or the number of lines read.
TEST_F(TextRecognizerTest, ReadsSpanishLettersAndDigits) {
  TextRecognizer recognizer(options());
  const std::vector<QString> texts = {
      QString::fromUtf8("año"), QString::fromUtf8("Mañana a las 16:45"),
      QStringLiteral("Order 88213 costs 3275.40"), QStringLiteral("0123456789")};
  const Page page = testing::renderLines({900, 400}, Theme::light, texts, 22, {50, 40}, 30);
  const auto read = testing::texts(run(recognizer.recognizeText(page.frame())));
  for (const QString& text : texts) {
    EXPECT_NE(std::find(read.begin(), read.end(), text), read.end())
        << "not read: " << text.toStdString();
  }
}

TEST_F(TextRecognizerTest, ReadsOnlyTheGivenRegions) {
  TextRecognizer recognizer(options());
  const Page page = testing::renderLines({1280, 720}, Theme::dark, kKnownLines, 20, {60, 80}, 30);
  const QSize size = page.image.size();
  // The second and third lines, with some room around them.
  const QRect around = page.lines[1].ink.united(page.lines[2].ink).adjusted(-20, -10, 20, 10);
  const auto lines =
      run(recognizer.recognizeText(page.frame(), std::vector{normalised(around, size)}));
  // Exactly the two enclosed lines, top one first, with nothing from the rest of the page.
  ASSERT_EQ(testing::texts(lines), (std::vector{page.lines[1].text, page.lines[2].text}));
  expectReadAsDrawn(lines, {page.lines[1], page.lines[2]}, size);

  // No region, or regions without area, read nothing (and make no request: the models here fail).
  auto broken = options();
  // With both levels broken any real model request would fail, so an empty result also proves no
  // request was made.
  broken.models.accurate.dataPath = broken.models.fast.dataPath = "/nonexistent/tessdata";
  TextRecognizer unable(broken);
  EXPECT_TRUE(run(unable.recognizeText(page.frame(), std::vector<QRectF>{})).empty());
  EXPECT_TRUE(run(unable.recognizeText(page.frame(), std::vector{QRectF(0.1, 0.1, 0.5, 0.0),
                                                                 QRectF(0.1, 0.1, 0.0, 0.5)}))
                  .empty());
}

// After a word is typed on one line, the changed tiles give one small region, and merging its read
// into the previous lines must equal a fresh read of the whole screen.
TEST_F(TextRecognizerTest, TypingOneWordRereadsASmallRegionThatMergesIntoTheWholeRead) {
  TextRecognizer recognizer(options());
  const QSize size(1280, 720);
  std::vector<QString> after = kKnownLines;
  after[2] += QStringLiteral(" today");
  const Page before = testing::renderLines(size, Theme::light, kKnownLines, 20, {60, 80}, 30);
  const Page typed = testing::renderLines(size, Theme::light, after, 20, {60, 80}, 30);
  const auto previous = run(recognizer.recognizeText(before.frame()));
  // The tile signature of the unchanged screen, against which both later signatures are compared.
  const auto baseline = *TileSignature::make(before.frame().pixels);

  // An unchanged screen plans no read and keeps its lines.
  const auto same = ReadPlan::make(
      *TileSignature::make(before.frame().pixels)->changedTiles(baseline), baseline, previous);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->regions.empty());
  // Merging no new lines into the previous read gives it back unchanged.
  EXPECT_EQ(same->merge(previous, {}), previous);

  const auto signature = *TileSignature::make(typed.frame().pixels);
  const auto plan = ReadPlan::make(*signature.changedTiles(baseline), signature, previous);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->regions.size(), 1u);
  const QRectF read = plan->regions[0].read;
  // The region's area, in fractions of the frame, is under a tenth of the screen.
  EXPECT_LT(read.width() * read.height(), 0.1);
  const auto partial = run(recognizer.recognizeText(typed.frame(), plan->readRects()));
  // Lines from the previous read outside the region are kept and the region's new read fills in
  // the rest.
  auto merged = plan->merge(previous, partial);
  auto whole = run(recognizer.recognizeText(typed.frame()));
  const auto byPosition = [](const RecognizedLine& a, const RecognizedLine& b) {
    return a.box.top() < b.box.top();
  };
  // Both lists are sorted by their top edge, so only the top-to-bottom text order is compared.
  std::sort(merged.begin(), merged.end(), byPosition);
  std::sort(whole.begin(), whole.end(), byPosition);
  EXPECT_EQ(testing::texts(merged), testing::texts(whole));
  // The whole read must also equal the intended text, so both reads are right, not merely alike.
  EXPECT_EQ(testing::texts(whole), after);
}

// A failing accurate level switches the shared policy to fast reads for 1800 seconds, retries the
// same frame at the fast level, and the test checks each state change by its log line.
TEST_F(TextRecognizerTest, AccurateFailureFallsBackToFastForHalfAnHour) {
  // Collects this channel's log entries so the test can count them.
  log::Capture logged("TextRecognizer");
  const Page page =
      testing::renderLines({800, 200}, Theme::light, {QStringLiteral("Fallback works fine")}, 22);
  TextRecognizer failing(brokenAccurate());
  TextRecognizer healthy(options());

  // The first failure opens the window; the same read comes back from the fast level.
  EXPECT_EQ(testing::texts(run(failing.recognizeText(page.frame()))),
            std::vector{QStringLiteral("Fallback works fine")});
  EXPECT_EQ(logged.count("Accurate text recognition failed ("), 1);
  EXPECT_EQ(logged.count("using fast recognition for 1800 s"), 1);
  EXPECT_TRUE(policy->usesFast(clock.now()));

  // Inside the window no accurate read is tried, by any recognizer sharing the policy.
  clock.advance(std::chrono::seconds(1799));
  run(failing.recognizeText(page.frame()));
  run(healthy.recognizeText(page.frame()));
  // The first failure's two phrases share one entry, and it stays the only one: neither recognizer
  // logged inside the window.
  EXPECT_EQ(logged.entries().size(), 1u);

  // At the window's end the accurate level is tried again; failing again renews the window.
  clock.advance(std::chrono::seconds(1));
  // At exactly 1800 seconds the window is over, so it ends at the failure time plus 1800 seconds.
  EXPECT_FALSE(policy->usesFast(clock.now()));
  run(failing.recognizeText(page.frame()));
  EXPECT_EQ(logged.count("Accurate text recognition still fails; trying again in 1800 s"), 1);
  EXPECT_TRUE(policy->usesFast(clock.now()));

  // A success after the window closes it.
  clock.advance(std::chrono::seconds(1800));
  // This success comes after the renewed window has run out, so the accurate level is tried,
  // works, and closes the window.
  run(healthy.recognizeText(page.frame()));
  EXPECT_EQ(logged.count("Accurate text recognition works again"), 1);
  EXPECT_FALSE(policy->usesFast(clock.now()));
}

// With both levels broken the read throws, and the error names the fast data path that failed.
TEST_F(TextRecognizerTest, FailingFastRetryFailsTheRead) {
  auto o = brokenAccurate();
  o.models.fast.dataPath = "/nonexistent/fast";
  TextRecognizer recognizer(o);
  const Page page = testing::renderLines({400, 100}, Theme::light, {QStringLiteral("Nothing")}, 20);
  try {
    run(recognizer.recognizeText(page.frame()));
    ADD_FAILURE() << "the read did not fail";
  } catch (const ocr::OcrError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/fast"), std::string::npos) << e.what();
  }
}

// Three overlapping loadOnce calls and a later fourth all return the same positive duration, while
// only one warm-up line is logged, so one load serves every caller.
TEST_F(TextRecognizerTest, ConcurrentWarmUpsShareOneRead) {
  log::Capture logged("TextRecognizer");
  auto o = options();
  o.warmUpOwner = true;
  TextRecognizer owner(o);
  std::vector<std::future<double>> calls;
  // Three threads so the three calls can run at once.
  static asio::thread_pool callers(3);
  for (int i = 0; i < 3; ++i)
    calls.push_back(asio::co_spawn(callers, owner.loadOnce(), asio::use_future));
  std::vector<double> durations;
  for (auto& call : calls) durations.push_back(call.get());
  durations.push_back(run(owner.loadOnce()));
  EXPECT_GT(durations[0], 0);
  for (double d : durations) EXPECT_EQ(d, durations[0]);
  EXPECT_EQ(logged.count("Warm-up request recognized 1 lines"), 1);
}

// With stuckReads set, a read gives no result within 300 milliseconds, while a warm-up owner's
// loadOnce with the same options still finishes.
TEST_F(TextRecognizerTest, StuckReadsNeverEndButTheWarmUpDoes) {
  auto o = options();
  o.stuckReads = true;
  TextRecognizer stuck(o);
  const Page page = testing::renderLines({400, 100}, Theme::light, {QStringLiteral("Stuck")}, 20);
  const auto frame = page.frame();
  runtime::Deadline deadline;
  const auto outcome = run(
      deadline.run(std::chrono::milliseconds(300), [&]() { return stuck.recognizeText(frame); }));
  // An empty outcome means the deadline ran out before the read ended.
  EXPECT_FALSE(outcome.has_value());

  o.warmUpOwner = true;
  TextRecognizer owner(o);
  EXPECT_GT(run(owner.loadOnce()), 0);
}

}  // namespace
}  // namespace tovi::text

namespace tovi::text {
namespace {

// IncrementalReadCheck::compare reads the frame before and the frame after a change and reports
// the previous, whole and incremental reads with their timings.
TEST_F(TextRecognizerTest, IncrementalReadCheckComparesBothWays) {
  const QSize size(1280, 720);
  std::vector<QString> after = kKnownLines;
  // One word is appended to the first line.
  after[0] += QStringLiteral(" 2026");
  const Page before = testing::renderLines(size, Theme::dark, kKnownLines, 20, {60, 80}, 30);
  const Page typed = testing::renderLines(size, Theme::dark, after, 20, {60, 80}, 30);
  const auto outcome = run(IncrementalReadCheck::compare(before.frame(), typed.frame(), options()));
  EXPECT_EQ(testing::texts(outcome.previous), kKnownLines);
  EXPECT_EQ(testing::texts(outcome.whole), after);
  // One changed region for a one-line edit.
  EXPECT_EQ(outcome.regionCount, std::optional<std::int64_t>(1));
  auto incremental = outcome.incremental;
  std::sort(incremental.begin(), incremental.end(),
            [](const auto& a, const auto& b) { return a.box.top() < b.box.top(); });
  EXPECT_EQ(testing::texts(incremental), after);
  EXPECT_GT(outcome.wholeMilliseconds, 0);
  EXPECT_GT(outcome.incrementalMilliseconds, 0);

  // Frames of different sizes are compared by reading the whole frame.
  const Page other = testing::renderLines({1024, 600}, Theme::dark, after, 20, {60, 80}, 30);
  // Frames of different sizes give no region count.
  EXPECT_FALSE(
      run(IncrementalReadCheck::compare(before.frame(), other.frame(), options())).regionCount);
}

}  // namespace
}  // namespace tovi::text

namespace tovi::text {
namespace {

TEST_F(TextRecognizerTest, AReadPastItsLimitIsStoppedAndFails) {
  auto o = options();
  // A 1-millisecond limit stops reads at both levels.
  o.readLimit = std::chrono::milliseconds(1);
  TextRecognizer recognizer(o);
  const Page page = testing::renderLines({1280, 720}, Theme::light, kKnownLines, 20, {60, 80}, 30);
  log::Capture logged("TextRecognizer");
  // The test expects the read to throw OcrError once the fast retry is stopped as well.
  EXPECT_THROW(run(recognizer.recognizeText(page.frame())), ocr::OcrError);
  // The accurate level counted as failed and the fast retry was stopped as well.
  EXPECT_EQ(
      logged.count("Accurate text recognition failed (Text recognition ran past its deadline)"), 1);
}

}  // namespace
}  // namespace tovi::text
