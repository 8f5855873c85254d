// The exported entry points: the handle's reference counting through every kind of call, the
// order and failure texts of argument decoding, the constructor, the checksums and the exact
// list of exported symbols.
#include <tovi/interface/entry_points.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <tovi/ffi/codec.h>
#include <tovi/ffi/entry.h>
#include <tovi/ffi/handle.h>
#include <tovi/ffi/operations.h>

#include "tovi_test_util.h"

namespace tovi::ffi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps raw bytes as an argument buffer, so a test can pass an encoding it built or altered by
// hand; the size is narrowed to 32 bits, which these small inputs fit.
ToviFfiBuffer buffer_of(const Bytes& bytes) {
  return buffer_from_bytes({static_cast<std::int32_t>(bytes.size()), bytes.data()});
}

// Strings go through lower_string and every other type through lower, chosen at compile time; the
// tests hand the resulting buffer straight to an entry point and never release it themselves.
template <class T>
ToviFfiBuffer argument(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return lower_string(value);
  } else {
    return lower(value);
  }
}

template <class T>
Bytes encoded(const T& value) {
  const ToviFfiBuffer buffer = lower(value);
  const auto view = buffer_bytes(buffer);
  Bytes bytes(view.begin(), view.end());
  release_buffer(buffer);
  return bytes;
}

// Reads a returned buffer as text and releases it; it serves both string results and the
// plain-text message of an unexpected error.
std::string take_text(const ToviFfiBuffer& buffer) {
  const auto view = buffer_bytes(buffer);
  std::string text(view.begin(), view.end());
  release_buffer(buffer);
  return text;
}

// A failed call's status as code and text (the decoded ToviError's message for code 1).
struct Failure {
  std::int8_t code;
  std::string text;
  // The defaulted equality compares code and text together, so one EXPECT_EQ checks both;
  // operator<< lets gtest print a mismatch as "code text".
  friend bool operator==(const Failure&, const Failure&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << int(f.code) << " " << f.text;
  }
};

// For CALL_ERROR the error buffer holds an encoded ToviError, rendered as "Kind: message"; for
// CALL_UNEXPECTED_ERROR it holds plain text. Either path releases the buffer. Any other code gives
// empty text and leaves the buffer alone.
Failure failure_of(const ToviFfiCallStatus& status) {
  if (status.code == CALL_ERROR) {
    const auto error = lift<ToviError>(buffer_bytes(status.error_buf));
    release_buffer(status.error_buf);
    return {status.code, std::string(ToviError::kind_name(error.kind())) + ": " + error.message()};
  }
  if (status.code == CALL_UNEXPECTED_ERROR) return {status.code, take_text(status.error_buf)};
  return {status.code, ""};
}

// luma holds two values, matching width times height (2 × 1).
const FfiThumbnail kThumbnail{.width = 2, .height = 1, .luma = {10, 20}};

class EngineEntries : public ::testing::Test {
 protected:
  // Opens an engine on the fixture's temporary directory through the exported constructor. The
  // status is only EXPECTed, so after a failed open the test carries on with whatever handle came
  // back.
  std::uint64_t open() {
    ToviFfiCallStatus status{};
    const std::uint64_t handle =
        tovi_ffi_fn_constructor_engine_open(argument(tmp.path().string()), &status);
    EXPECT_EQ(status.code, CALL_SUCCESS);
    return handle;
  }

  tovi::test::TempDir tmp;
};

// The handle starts with one reference; each clone adds one and each call consumes one. After
// every kind of outcome the engine must therefore still be alive, and only the final free of the
// original handle may drop it.
TEST_F(EngineEntries, EveryCallReleasesItsReferenceAndTheLastReleaseDropsTheEngine) {
  const std::uint64_t handle = open();
  // A weak_ptr does not keep the engine alive, so expired() shows exactly when the last reference
  // is released.
  const std::weak_ptr<Engine> engine = handle::observe(handle);
  // Each call is made the way the application makes it: on a clone of the handle.
  const auto clone = [&] {
    ToviFfiCallStatus status{};
    // Cloning returns the same number; the clone exists only as an extra reference count, not as a
    // new handle value.
    EXPECT_EQ(tovi_ffi_fn_clone_engine(handle, &status), handle);
    return handle;
  };

  ToviFfiCallStatus status{};
  tovi_ffi_fn_free_engine(clone(), &status);
  EXPECT_EQ(status.code, CALL_SUCCESS);

  // Reset before each call so a code left by the previous call cannot pass for this one's, since a
  // successful call does not write the status (see the next test).
  status = {};
  EXPECT_EQ(tovi_ffi_fn_method_engine_pending_file_count(clone(), &status), 0u);
  EXPECT_EQ(status.code, CALL_SUCCESS);

  status = {};
  const ToviFfiBuffer version = tovi_ffi_fn_method_engine_version(clone(), &status);
  EXPECT_EQ(status.code, CALL_SUCCESS);
  EXPECT_EQ(take_text(version), TOVI_FFI_INTERFACE_VERSION);

  status = {};
  const std::int64_t segment = tovi_ffi_fn_method_engine_begin_segment(
      clone(), argument(std::string("segments/a.mp4")), 1000, 640, 480, &status);
  EXPECT_EQ(status.code, CALL_SUCCESS);
  // The returned id is reused below as the frame's segment_id.
  EXPECT_GT(segment, 0);

  // The operation's own failure: code 1 with the ToviError.
  status = {};
  // No span 999 was begun, so the operation itself fails with NotFound after its arguments
  // decoded; the clone's reference must still be released.
  tovi_ffi_fn_method_engine_end_span(clone(), 999, 2000, &status);
  EXPECT_EQ(failure_of(status), (Failure{CALL_ERROR, "NotFound: no span with id 999"}));

  // Argument failures: code 2, the operation never runs.
  status = {};
  const ToviFfiBuffer decision =
      tovi_ffi_fn_method_engine_evaluate_frame(clone(), argument(kThumbnail), 1000, 2, &status);
  EXPECT_EQ(decision.data, nullptr);
  EXPECT_EQ(failure_of(status),
            (Failure{CALL_UNEXPECTED_ERROR,
                     "Failed to convert arg 'focus_changed':\nunexpected byte for Boolean"}));

  Bytes frame = encoded(FfiNewFrame{.segment_id = segment, .bundle_id = "a", .app_name = "A"});
  // One extra byte after a valid encoding fails with "junk data … (count: 1)", so lifting requires
  // the whole buffer to be consumed.
  frame.push_back(0);
  status = {};
  EXPECT_EQ(tovi_ffi_fn_method_engine_record_frame(clone(), buffer_of(frame), &status), 0);
  EXPECT_EQ(
      failure_of(status),
      (Failure{
          CALL_UNEXPECTED_ERROR,
          "Failed to convert arg 'frame':\njunk data left in buffer after lifting (count: 1)"}));

  // Arguments decode in order: the first bad one is named, and every buffer is still released
  // (LeakSanitizer watches the ones after it).
  status = {};
  // The byte 2 is not a valid Option tag for window_title, so decoding stops there and only that
  // argument is named; the buffer after it is never decoded but must still be released.
  tovi_ffi_fn_method_engine_begin_span(clone(), argument(std::string("org.example")),
                                       argument(std::string("Example")), buffer_of({2}),
                                       buffer_of({3}), 1000, &status);
  EXPECT_EQ(failure_of(status),
            (Failure{CALL_UNEXPECTED_ERROR,
                     "Failed to convert arg 'window_title':\nunexpected tag byte for Option"}));

  // A broken buffer fails as it is.
  std::uint8_t byte = 0;
  status = {};
  // Capacity 1 with length 2: the buffer is refused as malformed before any argument is decoded,
  // so the message carries no argument name.
  tovi_ffi_fn_method_engine_update_settings(clone(), ToviFfiBuffer{1, 2, &byte}, &status);
  EXPECT_EQ(failure_of(status),
            (Failure{CALL_UNEXPECTED_ERROR, "buffer length 2 exceeds its capacity 1"}));

  // ASSERT, because if the engine had already expired some call released a reference it did not
  // hold, and freeing the handle below would test nothing.
  ASSERT_FALSE(engine.expired()) << "every call released exactly the reference it consumed";
  status = {};
  // Releases the original handle's reference, the last one left.
  tovi_ffi_fn_free_engine(handle, &status);
  EXPECT_EQ(status.code, CALL_SUCCESS);
  EXPECT_TRUE(engine.expired());
}

TEST_F(EngineEntries, SuccessLeavesTheStatusAsTheCallerSetIt) {
  const std::uint64_t handle = open();
  ToviFfiCallStatus status{};
  const ToviFfiBuffer decision =
      tovi_ffi_fn_method_engine_evaluate_frame(handle, argument(kThumbnail), 1000, 1, &status);
  EXPECT_EQ(status.code, CALL_SUCCESS);
  EXPECT_EQ(status.error_buf.data, nullptr);
  const auto keep = lift<FfiKeepDecision>(buffer_bytes(decision));
  release_buffer(decision);
  EXPECT_TRUE(keep.keep);
  EXPECT_EQ(keep.reason, FfiKeepReason::FirstFrame);
}

TEST_F(EngineEntries, ConstructorRefusesABadDirectoryWithNoHandle) {
  // Both an empty and a whitespace-only directory are refused by the engine with InvalidInput and
  // return handle 0, so there is no reference to free.
  for (const std::string dir : {"", "  \t"}) {
    ToviFfiCallStatus status{};
    EXPECT_EQ(tovi_ffi_fn_constructor_engine_open(argument(dir), &status), 0u);
    EXPECT_EQ(failure_of(status),
              (Failure{CALL_ERROR, "InvalidInput: data directory must not be empty"}));
  }
  ToviFfiCallStatus status{};
  // Null data with length 4 fails in buffer checking as an unexpected error, before the
  // constructor's own validation can run.
  EXPECT_EQ(tovi_ffi_fn_constructor_engine_open(ToviFfiBuffer{0, 4, nullptr}, &status), 0u);
  EXPECT_EQ(failure_of(status),
            (Failure{CALL_UNEXPECTED_ERROR, "null buffer with non-zero length 4"}));
}

TEST(EngineContract, EveryFunctionHasItsOwnChecksum) {
  // Operations with the same argument and result shapes differ by name.
  EXPECT_EQ(interface::signature_text("end_span", {"i64", "i64"}, "void", true),
            "end_span(i64,i64)->void throws");
  EXPECT_EQ(interface::signature_text("storage", {}, "FfiStorage", true),
            "storage()->FfiStorage throws");
  std::set<std::uint16_t> seen;
  // Each checksum must be distinct: insert's second member is false for a repeat, and the
  // function's name is printed then.
  for (const auto& function : kChecksumOrder)
    EXPECT_TRUE(seen.insert(function.value()).second) << function.function;
  // One checksum per operation plus the constructor.
  EXPECT_EQ(seen.size(), kOperationCount + 1);
  // The exported contract version must equal the header's constant, so a library and header from
  // different builds disagree here.
  EXPECT_EQ(tovi_ffi_contract_version(), std::uint32_t{TOVI_FFI_CONTRACT_VERSION});
}

// The checksum of every exported function as released. A change here changes the contract: every
// application built before it stops at its first call, which is right only when the change is
// meant. Update the table then, and TOVI_FFI_CONTRACT_VERSION when the encoding itself changed.
TEST(EngineContract, ChecksumsMatchTheGoldenTable) {
  // Keys are bare operation names plus open for the constructor; comparing whole maps also catches
  // an operation added or removed without updating the table.
  const std::map<std::string, std::uint16_t> golden = {
      {"pending_file_count", 6019},
      {"version", 14749},
      {"begin_segment", 19063},
      {"begin_span", 20407},
      {"end_span", 57453},
      {"evaluate_frame", 45382},
      {"finish_segment", 34720},
      {"record_frame", 40261},
      {"erase", 61923},
      {"activity", 42824},
      {"hourly_heat", 52609},
      {"moment", 39618},
      {"nearest_moment", 52534},
      {"search", 34748},
      {"storage", 11930},
      {"timeline", 24656},
      {"today_summary", 61680},
      {"drop_unwritten_frames", 53046},
      {"finished_segment_videos", 25848},
      {"recovered_segments", 37231},
      {"add_reminder", 45577},
      {"complete_reminder", 31337},
      {"due_reminders", 62865},
      {"apply_retention", 32529},
      {"retention_plan", 44517},
      {"settings", 28015},
      {"update_settings", 42095},
      {"timeline_track", 19121},
      {"compact_index", 28178},
      {"open", 57320},
  };
  std::map<std::string, std::uint16_t> exported = {
      {"open", tovi_ffi_checksum_constructor_engine_open()}};
#define TOVI_GEN_EXPORTED(name, iface, R, throws) \
  exported[#name] = tovi_ffi_checksum_method_engine_##name();
  TOVI_FFI_OPERATIONS(TOVI_GEN_EXPORTED)
#undef TOVI_GEN_EXPORTED
  EXPECT_EQ(exported, golden);
}

// Two builds of one record, the second with a field more.
struct ThumbnailV1 {
  std::uint32_t width{};
  // Both versions claim the same record name, so any difference in checksum can come only from
  // their field lists.
  static constexpr std::string_view tovi_record_name = "FfiThumbnail";
  template <class Self, class Visit>
  static void tovi_visit(Self& self, Visit&& visit) {
    visit(std::string_view("width"), self.width);
  }
};
struct ThumbnailV2 {
  std::uint32_t width{};
  std::uint32_t height{};
  static constexpr std::string_view tovi_record_name = "FfiThumbnail";
  template <class Self, class Visit>
  static void tovi_visit(Self& self, Visit&& visit) {
    visit(std::string_view("width"), self.width);
    visit(std::string_view("height"), self.height);
  }
};

TEST(EngineContract, ChangingARecordChangesTheChecksumsThatCarryIt) {
  // Everything in the signature except the first argument's shape is fixed, so the two checksums
  // differ only through the record.
  const auto checksum = [](std::string shape) {
    return interface::checksum_of(
        interface::signature_text("evaluate_frame", {shape, "i64", "bool"}, "x", false));
  };
  EXPECT_NE(checksum(interface::shape<ThumbnailV1>()), checksum(interface::shape<ThumbnailV2>()));
}

#ifdef TOVI_ENGINE_LIBRARY
TEST(EngineLibrary, ExportsExactlyTheInterfaceFunctions) {
  std::set<std::string> expected = {
      "tovi_ffi_buffer_from_bytes",
      "tovi_ffi_buffer_free",
      "tovi_ffi_contract_version",
      "tovi_ffi_checksum_constructor_engine_open",
      "tovi_ffi_fn_constructor_engine_open",
      "tovi_ffi_fn_clone_engine",
      "tovi_ffi_fn_free_engine",
  };
// Each operation exports two symbols, its checksum function and its call function.
#define TOVI_GEN_NAMES(name, iface, R, throws)               \
  expected.insert("tovi_ffi_checksum_method_engine_" #name); \
  expected.insert("tovi_ffi_fn_method_engine_" #name);
  TOVI_FFI_OPERATIONS(TOVI_GEN_NAMES)
#undef TOVI_GEN_NAMES
  // Two for each operation and the constructor, and the buffer, version, clone and free functions.
  ASSERT_EQ(expected.size(), 2 * (kOperationCount + 1) + 5);

  // nm -D --defined-only lists the dynamic symbols the library defines, that is, what it exports,
  // and leaves out those it only imports.
  const std::string command = std::string("nm -D --defined-only ") + TOVI_ENGINE_LIBRARY;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char type = 0;
    char name[400] = {};
    // "<address> <type> <name>"; skip anything else nm prints.
    if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) exported.insert(name);
  }
  // Checked before comparing, so a failing or missing nm is reported with its command instead of
  // as an empty symbol set.
  ASSERT_EQ(::pclose(pipe), 0) << command;
  EXPECT_EQ(exported, expected);
}
#endif

}  // namespace
}  // namespace tovi::ffi
