// How the engine object turns a call's status and result into a return, a thrown error or a stop
// of the process, played with scripted entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <tovi/app/core/engine.h>

#include "engine_fakes.h"
#include "tovi_test_util.h"

namespace tovi::app {
namespace {

using namespace tovi::app::test;

// Encodes a declared NotFound error as the engine would place it in error_buf; the cases use it as
// is for a declared error and, with one byte changed, as an error of no known kind.
Bytes notFound(const std::string& message) { return encode(ToviError::notFound(message)); }

// What a call threw, as text: "ToviError <description>" or "InterfaceError <kind> <description>".
std::string outcomeOf(const std::function<void()>& call) {
  // Only ToviError and InterfaceError are caught, so any other exception escapes and fails the
  // test; a call that returns normally yields "returned", which shows up as a readable mismatch
  // against the expected text.
  try {
    call();
  } catch (const ToviError& error) {
    return "ToviError " + error.description();
  } catch (const InterfaceError& error) {
    return "InterfaceError " + std::to_string(static_cast<int>(error.kind())) + " " +
           error.description();
  }
  return "returned";
}

// Builds the exact text outcomeOf gives for an InterfaceError, with the kind as its integer value,
// so a case can state its expectation by kind.
std::string interfaceError(InterfaceError::Kind kind, const std::string& description) {
  return "InterfaceError " + std::to_string(static_cast<int>(kind)) + " " + description;
}

// Each test opens a real engine in a fresh temporary folder; scripted entries replace only the
// methods named, so every other call still reaches the real library.
class EngineStatus : public ::testing::Test {
 protected:
  tovi::test::TempDir tmp;
  std::shared_ptr<Engine> engine = Engine::open(tmp.path().string());
};

TEST_F(EngineStatus, ThrowingOperationReceivesEveryFailureAndStaysUsable) {
  using Kind = InterfaceError::Kind;
  // oneHit is a valid result buffer; longer gains one trailing byte, which should give
  // incompleteData, and shorter loses its last byte, which should give bufferOverflow.
  Bytes oneHit = encode(std::vector<FfiSearchHit>{FfiSearchHit{.frameId = 3, .appName = "Editor"}});
  Bytes longer = oneHit;
  longer.push_back(0);
  Bytes shorter = oneHit;
  shorter.pop_back();
  Bytes badErrorTag = notFound("x");
  // Writing 5 over byte 3 leaves a well-formed buffer whose error the expected outcome shows
  // lifting as no known case.
  badErrorTag[3] = 5;

  struct Case {
    const char* what;
    Script script;
    std::string expected;
  };
  // Unknown status codes (4 here) get their own kind. An empty error buffer and no buffer at all
  // both give the same fallback reason. The byte 0xFF comes back as the replacement character EF
  // BF BD rather than being refused.
  const Case cases[] = {
      {"declared error",
       {CALL_ERROR, notFound("no frame with id 7"), {}, 0},
       "ToviError ToviCore.ToviError.NotFound(message: \"no frame with id 7\")"},
      {"engine failure",
       {CALL_UNEXPECTED_ERROR, Bytes{'b', 'r', 'o', 'k', 'e'}, {}, 0},
       interfaceError(Kind::enginePanic, "broke")},
      {"engine failure, ill-formed text",
       {CALL_UNEXPECTED_ERROR, Bytes{'a', 0xFF}, {}, 0},
       interfaceError(Kind::enginePanic, "a\xEF\xBF\xBD")},
      {"engine failure, no text",
       {CALL_UNEXPECTED_ERROR, Bytes{}, {}, 0},
       interfaceError(Kind::enginePanic, "The engine failed unexpectedly and gave no reason")},
      {"engine failure, no buffer",
       {CALL_UNEXPECTED_ERROR, std::nullopt, {}, 0},
       interfaceError(Kind::enginePanic, "The engine failed unexpectedly and gave no reason")},
      {"unknown status",
       {4, std::nullopt, {}, 0},
       interfaceError(Kind::unexpectedCallStatusCode,
                      "The engine call returned an unexpected status code")},
      {"error of no known kind",
       {CALL_ERROR, badErrorTag, {}, 0},
       interfaceError(Kind::unexpectedEnumCase, "Raw enum value doesn't match any cases")},
      {"result with a byte more",
       {CALL_SUCCESS, std::nullopt, longer, 0},
       interfaceError(Kind::incompleteData,
                      "The buffer still has data after lifting its containing value")},
      {"result with a byte less",
       {CALL_SUCCESS, std::nullopt, shorter, 0},
       interfaceError(Kind::bufferOverflow,
                      "Reading the requested value would read past the end of the buffer")},
  };
  // The fake lives only in the inner scope, so its destructor restores the linked entries before
  // the follow-up call. That real search on an empty store must return no hits, showing the object
  // still works after throwing.
  for (const Case& c : cases) {
    {
      ScriptedEntries entries([](EngineEntries& e) { e.methods.search = fake(e.methods.search); });
      // Set after construction because the ScriptedEntries constructor resets the script to its
      // defaults.
      script() = c.script;
      EXPECT_EQ(outcomeOf([&] { engine->search("notes", 10, "UTC"); }), c.expected) << c.what;
      // Exactly one call shows that the failure is reported without a retry.
      EXPECT_EQ(script().calls, 1) << c.what;
    }
    // The same object serves the next call normally.
    EXPECT_TRUE(engine->search("notes", 10, "UTC").empty()) << c.what;
  }

  // A successful status with a well-formed buffer must decode to the single hit it encodes.
  ScriptedEntries entries([](EngineEntries& e) { e.methods.search = fake(e.methods.search); });
  script().result = oneHit;
  EXPECT_EQ(engine->search("notes", 10, "UTC"),
            (std::vector<FfiSearchHit>{{.frameId = 3, .appName = "Editor"}}));
}

TEST_F(EngineStatus, OptionalResultsAndTheirTags) {
  // The real engine answers first; an empty store gives none without any scripting.
  EXPECT_EQ(engine->nearestMoment(1000), std::nullopt) << "an empty store has no nearest moment";

  ScriptedEntries entries(
      [](EngineEntries& e) { e.methods.nearest_moment = fake(e.methods.nearest_moment); });
  // Optional tag 0 means none, 2 is neither 0 nor 1, and a fully encoded value round-trips.
  script().result = {0};
  EXPECT_EQ(engine->nearestMoment(1000), std::nullopt);
  script().result = {2};
  EXPECT_EQ(outcomeOf([&] { engine->nearestMoment(1000); }),
            interfaceError(InterfaceError::Kind::unexpectedOptionalTag,
                           "Unexpected optional tag; should be 0 or 1"));
  script().result = encode(std::optional<FfiFrameStamp>(FfiFrameStamp{.id = 4}));
  EXPECT_EQ(engine->nearestMoment(1000), (FfiFrameStamp{.id = 4}));
}

TEST_F(EngineStatus, ErrorBuffersGoBackToTheEngineEvenWhenEmpty) {
  // A static counter, because bufferFree must be a captureless lambda that converts to a function
  // pointer. It is reset to zero since the static outlives a single run of the test.
  static int freed = 0;
  freed = 0;
  ScriptedEntries entries([](EngineEntries& e) {
    e.methods.storage = fake(e.methods.storage);
    e.bufferFree = [](ToviFfiBuffer buffer, ToviFfiCallStatus* status) {
      ++freed;
      // The fake frees its own buffer arguments through tovi_ffi_buffer_free directly, not through
      // this entry, so freed counts only the buffers the engine object gives back.
      tovi_ffi_buffer_free(buffer, status);
    };
  });
  script().code = CALL_UNEXPECTED_ERROR;
  script().error = Bytes{};
  EXPECT_THROW(engine->storage(), InterfaceError);
  EXPECT_EQ(freed, 1);
}

TEST_F(EngineStatus, CancellationStopsTheProcess) {
  ScriptedEntries entries([](EngineEntries& e) { e.methods.search = fake(e.methods.search); });
  script().code = CALL_CANCELLED;
  // EXPECT_DEATH runs the call in a child process, so the parent's engine and entries are left as
  // they were.
  EXPECT_DEATH(engine->search("notes", 10, "UTC"), "Cancellation not supported yet");
}

TEST_F(EngineStatus, OperationsWithoutErrorsStopTheProcessOnAnyFailure) {
  const FfiThumbnail thumbnail{.width = 1, .height = 1, .luma = {0}};
  // Encodes an empty list followed by one stray byte.
  Bytes longer = encode(std::vector<FfiSegmentVideo>{});
  longer.push_back(1);
  {
    ScriptedEntries entries([](EngineEntries& e) { e.methods.version = fake(e.methods.version); });
    script().code = CALL_ERROR;
    script().error = notFound("x");
    // An operation that declares no error must stop the process even on CALL_ERROR, rather than
    // throw.
    EXPECT_DEATH(engine->version(), "CALL_ERROR but no errorClass specified");
  }
  {
    ScriptedEntries entries(
        [](EngineEntries& e) { e.methods.evaluate_frame = fake(e.methods.evaluate_frame); });
    script().code = CALL_UNEXPECTED_ERROR;
    script().error = Bytes{'b', 'r', 'o', 'k', 'e'};
    EXPECT_DEATH(engine->evaluateFrame(thumbnail, 0, false), "broke");
    // The error bytes are still set from before, so only the unknown status code decides this
    // outcome.
    script().code = 7;
    EXPECT_DEATH(engine->evaluateFrame(thumbnail, 0, false), "unexpected status code");
  }
  {
    ScriptedEntries entries([](EngineEntries& e) {
      e.methods.recovered_segments = fake(e.methods.recovered_segments);
    });
    script().result = longer;
    EXPECT_DEATH(engine->recoveredSegments(),
                 "The buffer still has data after lifting its containing value");
  }
  // Untouched, the three answer.
  EXPECT_EQ(engine->version(), TOVI_FFI_INTERFACE_VERSION);
  EXPECT_TRUE(engine->evaluateFrame(thumbnail, 0, false).keep);
  EXPECT_TRUE(engine->recoveredSegments().empty());
}

}  // namespace
}  // namespace tovi::app
