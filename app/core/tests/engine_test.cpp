// The engine object against the real engine library: opening, typed calls and their results,
// errors as the engine sent them, repaired text, and the object's references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <tovi/app/core/engine.h>

#include "engine_fakes.h"
#include "tovi_test_util.h"

namespace tovi::app {
namespace {

namespace fs = std::filesystem;
using namespace tovi::app::test;

// Fails the test when the call returns; a ToviError must match both kind and message, and any
// other exception propagates.
void expectToviError(const std::function<void()>& call, ToviError::Kind kind,
                     const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const ToviError& error) {
    EXPECT_EQ(error, ToviError(kind, message));
  }
}

// The engine's write-ahead log goes with its last connection, so its absence tells that the
// engine has been dropped.
bool engineDropped(const fs::path& dir) { return !fs::exists(dir / "tovi.sqlite-wal"); }

TEST(EngineObject, OpenThrowsTheEnginesErrorUnchanged) {
  tovi::test::TempDir tmp;
  const fs::path file = tmp.path() / "plain";
  // The temporary stream writes "x" and closes at the end of the statement, so a regular file
  // stands at that path before the open.
  std::ofstream(file) << "x";
  // A path of one space counts as empty.
  expectToviError([] { Engine::open(" "); }, ToviError::Kind::InvalidInput,
                  "data directory must not be empty");
  expectToviError([&] { Engine::open(file.string()); }, ToviError::Kind::InvalidInput,
                  "data directory " + file.string() + " exists and is not a directory");
}

TEST(EngineObject, TypedCallsRoundTripThroughTheLibrary) {
  tovi::test::TempDir tmp;
  const auto engine = Engine::open(tmp.path().string());
  EXPECT_EQ(engine->version(), TOVI_FFI_INTERFACE_VERSION);

  const std::int64_t segment = engine->beginSegment("segments/a.mp4", 1000, 640, 480);
  // Ill-formed UTF-8 from the system is repaired on the way in rather than refused.
  const std::int64_t span = engine->beginSpan("org.example.editor", "Ed\xFFitor", std::nullopt,
                                              "https://example.org", 1000);
  const std::int64_t frame = engine->recordFrame(FfiNewFrame{
      .capturedAtMs = 2000,
      .segmentId = segment,
      .ptsMs = 1000,
      .bundleId = "org.example.editor",
      .appName = "Ed\xFFitor",
      .windowTitle = "notes",
      .changeRatio = 0.5f,
      .lines = {FfiTextLine{
          .text = "quarterly figures", .w = 100, .h = 20, .source = FfiLineSource::ocr}},
  });
  engine->endSpan(span, 3000);
  engine->finishSegment(segment, 3000, 0);

  // Asked for 2100, the engine returns the frame captured at 2000, the only one recorded.
  EXPECT_EQ(engine->nearestMoment(2100),
            (FfiFrameStamp{.id = frame, .capturedAtMs = 2000, .changeRatio = 0.5f}));
  const FfiMoment moment = engine->moment(frame, "UTC");
  EXPECT_EQ(moment.appName, "Ed\xEF\xBF\xBDitor");
  EXPECT_EQ(moment.windowTitle, "notes");
  const auto hits = engine->search("quarterly", 10, "UTC");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].frameId, frame);
  // The segment was begun with a relative path, and the engine reports it joined to the data
  // folder.
  EXPECT_EQ(engine->finishedSegmentVideos(),
            (std::vector<FfiSegmentVideo>{{segment, (tmp.path() / "segments/a.mp4").string()}}));

  const std::int64_t reminder = engine->addReminder(frame, 5000, "call back");
  engine->completeReminder(reminder, 6000);
  // The reminder was due at 5000 but was completed at 6000, so nothing is due at 7000.
  EXPECT_TRUE(engine->dueReminders(7000).empty());

  FfiSettings settings = engine->settings();
  settings.excludedApps = {FfiAppRef{"org.example.secret", "Secret"}};
  engine->updateSettings(settings);
  EXPECT_EQ(engine->settings().excludedApps, settings.excludedApps);
}

TEST(EngineObject, DeclaredErrorsArriveAsSentAndLeaveTheObjectUsable) {
  tovi::test::TempDir tmp;
  const auto engine = Engine::open(tmp.path().string());
  expectToviError([&] { engine->endSpan(999, 1000); }, ToviError::Kind::NotFound,
                  "no span with id 999");
  expectToviError([&] { engine->completeReminder(5, 1000); }, ToviError::Kind::NotFound,
                  "no reminder with id 5");
  expectToviError([&] { engine->timeline(2000, 1000, 10); }, ToviError::Kind::InvalidInput,
                  "range end precedes its start");
  // A successful call after three declared errors shows the object is still usable.
  EXPECT_EQ(engine->pendingFileCount(), 0u);
}

TEST(EngineObject, EachObjectReleasesExactlyItsOwnReference) {
  static int frees = 0;
  // Static for the captureless freeEngine lambda and reset per run. The entries are declared
  // before the folder and the engines, so they outlive every object counted.
  frees = 0;
  ScriptedEntries entries([](EngineEntries& e) {
    e.freeEngine = [](std::uint64_t handle, ToviFfiCallStatus* status) {
      ++frees;
      tovi_ffi_fn_free_engine(handle, status);
    };
  });
  tovi::test::TempDir tmp;
  {
    auto first = Engine::open(tmp.path().string());
    { Engine noEngine{Engine::NoHandle{}}; }
    EXPECT_EQ(frees, 0) << "an object without a handle releases nothing";

    // Two objects adopting two clones of one handle: the engine lives until both are gone.
    auto second = std::make_unique<Engine>(first->cloneHandle());
    // Each clone is adopted by its own object, so the three objects release three references
    // between them.
    auto third = std::make_unique<Engine>(first->cloneHandle());
    first.reset();
    // The clone still works after the object it was cloned from is gone.
    second->pendingFileCount();
    second.reset();
    // The write-ahead log stays while the third object holds a reference.
    EXPECT_FALSE(engineDropped(tmp.path()));
    EXPECT_EQ(third->version(), TOVI_FFI_INTERFACE_VERSION);
    third.reset();
    EXPECT_EQ(frees, 3);
  }
  EXPECT_TRUE(engineDropped(tmp.path()));
}

TEST(EngineObject, FailedCallsLeaveNoReferenceBehind) {
  tovi::test::TempDir tmp;
  {
    const auto engine = Engine::open(tmp.path().string());
    for (int i = 0; i < 3; ++i) {
      // Declared errors on real calls, repeated, must not keep extra references.
      EXPECT_THROW(engine->endSpan(999, 1000), ToviError);
      EXPECT_THROW(engine->hourlyHeat(0, 1000, "No/Such_Zone"), ToviError);
    }
    // The fake frees its first 64-bit argument as a real entry would, so the handle passed to
    // search is consumed even though the call fails.
    ScriptedEntries entries([](EngineEntries& e) { e.methods.search = fake(e.methods.search); });
    script().code = CALL_UNEXPECTED_ERROR;
    EXPECT_THROW(engine->search("x", 1, "UTC"), InterfaceError);
  }
  // Once the object is gone, the missing log shows that no failed call left a reference behind.
  EXPECT_TRUE(engineDropped(tmp.path()));
}

}  // namespace
}  // namespace tovi::app
