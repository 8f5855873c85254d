// The engine half of the value encoding: argument decoding with its failure texts, the buffer
// functions and the failure guard.
#include <tovi/ffi/call_status.h>
#include <tovi/ffi/codec.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace tovi::ffi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::StartsWith;

// Copies the bytes into an engine-owned buffer; the caller must release it, as take_bytes does.
ToviFfiBuffer make_buffer(const Bytes& bytes) {
  return buffer_from_bytes({static_cast<std::int32_t>(bytes.size()), bytes.data()});
}

// Copies the contents out and then releases the buffer, so each buffer is freed once and the
// returned bytes outlive it.
Bytes take_bytes(const ToviFfiBuffer& buffer) {
  const auto view = buffer_bytes(buffer);
  Bytes bytes(view.begin(), view.end());
  release_buffer(buffer);
  return bytes;
}

std::string take_text(const ToviFfiBuffer& buffer) {
  const Bytes bytes = take_bytes(buffer);
  return std::string(bytes.begin(), bytes.end());
}

template <class T>
Bytes encode(const T& value) {
  return take_bytes(lower(value));
}

// The text that decoding `bytes` as argument `name` fails with.
template <class T>
std::string argument_failure(const Bytes& bytes, const char* name) {
  // Returns the fault text, or "(decoded)" when lifting succeeds, so an unexpected success shows
  // up in the comparison.
  try {
    lift_argument<T>(make_buffer(bytes), name);
  } catch (const InterfaceFault& fault) {
    return fault.what();
  }
  return "(decoded)";
}

TEST(EngineDecoding, ArgumentFailuresNameTheArgumentAndTheFault) {
  const FfiTextLine line{.text = "a", .source = FfiLineSource::Title};
  Bytes bool_2 = encode(FfiSettings{});
  // Byte 0 is is_recording, and only 0 and 1 are valid booleans.
  bool_2[0] = 2;
  Bytes compression_3 = encode(FfiSettings{});
  compression_3[9] = 3;  // after two bools and a u32, the tag's last byte
  Bytes after_lighter_copy_minus_1 = encode(FfiSettings{});
  // Two bools, the capture interval, the compression tag and full_quality_days fill bytes 0 to 13.
  // The absent lighter_copy_months is one tag byte at 14, so after_lighter_copy occupies bytes 15
  // to 18, and four 0xFF bytes read as -1.
  std::fill(after_lighter_copy_minus_1.begin() + 15, after_lighter_copy_minus_1.begin() + 19, 0xFF);
  Bytes junk = encode(FfiNewFrame{.lines = {line}});
  // Adds one byte after a complete value. Lifting must consume the buffer exactly, hence "count:
  // 1".
  junk.push_back(0);
  Bytes line_source_4 = encode(FfiNewFrame{.lines = {line}});
  // The last byte of the frame is the last line's source tag.
  line_source_4.back() = 4;
  Bytes retention_kind_0 =
      encode(FfiRetentionAction{.segment_id = 3, .kind = FfiRetentionKind::Reduce});
  // The 8-byte segment id takes bytes 0 to 7, so byte 11 ends the 4-byte kind tag; 0 is not a
  // valid kind.
  retention_kind_0[11] = 0;
  Bytes stamp_short = encode(FfiFrameStamp{});
  // Leaves 3 of the 4 bytes the final field needs. The empty-buffer case shows the first field
  // needs 8.
  stamp_short.pop_back();

  struct Case {
    std::function<std::string()> failure;
    std::string expected;
  };
  const Case cases[] = {
      {[&] { return argument_failure<FfiSettings>(bool_2, "settings"); },
       "Failed to convert arg 'settings':\nunexpected byte for Boolean"},
      {[&] { return argument_failure<FfiNewFrame>(junk, "frame"); },
       "Failed to convert arg 'frame':\njunk data left in buffer after lifting (count: 1)"},
      {[&] { return argument_failure<std::optional<std::string>>({0x02}, "window_title"); },
       "Failed to convert arg 'window_title':\nunexpected tag byte for Option"},
      {[&] { return argument_failure<FfiNewFrame>(line_source_4, "frame"); },
       "Failed to convert arg 'frame':\nInvalid FfiLineSource enum value: 4"},
      {[&] { return argument_failure<FfiRetentionAction>(retention_kind_0, "action"); },
       "Failed to convert arg 'action':\nInvalid FfiRetentionKind enum value: 0"},
      {[&] { return argument_failure<FfiSettings>(compression_3, "settings"); },
       "Failed to convert arg 'settings':\nInvalid FfiCompression enum value: 3"},
      {[&] { return argument_failure<FfiSettings>(after_lighter_copy_minus_1, "settings"); },
       "Failed to convert arg 'settings':\nInvalid FfiAfterLighterCopy enum value: -1"},
      {[&] { return argument_failure<FfiFrameStamp>(stamp_short, "stamp"); },
       "Failed to convert arg 'stamp':\nnot enough bytes remaining in buffer (3 < 4)"},
      {[&] { return argument_failure<FfiFrameStamp>({}, "stamp"); },
       "Failed to convert arg 'stamp':\nnot enough bytes remaining in buffer (0 < 8)"},
      {[&] {
         // A Some tag, then a length of 5 with only one byte of text behind it.
         return argument_failure<std::optional<std::string>>({0x01, 0x00, 0x00, 0x00, 0x05, 'a'},
                                                             "url");
       },
       "Failed to convert arg 'url':\nnot enough bytes remaining in buffer (1 < 5)"},
      {[&] {
         // A length of 0xFFFFFFFF reads as -1 in the signed 32-bit length prefix.
         return argument_failure<std::optional<std::string>>({0x01, 0xFF, 0xFF, 0xFF, 0xFF}, "url");
       },
       "Failed to convert arg 'url':\nnegative length or count: -1"},
      {[&] {
         // Length 2 with both bytes present, but 0xFF never occurs in UTF-8; the offset counts
         // within the string.
         return argument_failure<std::optional<std::string>>(
             {0x01, 0x00, 0x00, 0x00, 0x02, 'a', 0xFF}, "url");
       },
       "Failed to convert arg 'url':\nstring is not valid UTF-8: invalid byte sequence at offset "
       "1"},
      {[&] {
         // The boolean scalar arrives as a plain integer rather than a buffer, so it has its own
         // lift function with the same message format.
         try {
           lift_bool_argument(2, "focus_changed");
         } catch (const InterfaceFault& fault) {
           return std::string(fault.what());
         }
         return std::string("(decoded)");
       },
       "Failed to convert arg 'focus_changed':\nunexpected byte for Boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.failure(), c.expected);
}

TEST(EngineDecoding, ScalarsAndStringsPassAsSent) {
  EXPECT_FALSE(lift_bool_argument(0, "focus_changed"));
  EXPECT_TRUE(lift_bool_argument(1, "focus_changed"));
  EXPECT_EQ(lift_string_argument(make_buffer({'E', 'u', 'r', 'o', 'p', 'e'})), "Europe");
  // An empty buffer lifts to an empty string without failing.
  EXPECT_EQ(lift_string_argument(make_buffer({})), "");
  // The application never sends ill-formed UTF-8; should it happen, nothing ill-formed is kept.
  EXPECT_EQ(lift_string_argument(make_buffer({'a', 0xFF, 'z'})), "a\xEF\xBF\xBDz");
}

// The buffer's own rules are checked before any decoding, so this message lacks the "Failed to
// convert arg" prefix.
TEST(EngineDecoding, BrokenArgumentBufferFailsWithoutTheArgumentName) {
  std::uint8_t byte = 0;
  // Fields are capacity, length and data, in that order, as the expected text confirms.
  const ToviFfiBuffer broken{1, 2, &byte};
  try {
    lift_argument<FfiFrameStamp>(broken, "stamp");
    FAIL() << "decoded a broken buffer";
  } catch (const InterfaceFault& fault) {
    EXPECT_STREQ(fault.what(), "buffer length 2 exceeds its capacity 1");
  }
}

// Unlike lower(), a top-level string carries no length prefix: len equals its byte count.
TEST(EngineEncoding, TopLevelStringIsItsBytesAlone) {
  const ToviFfiBuffer version = lower_string("0.1.0");
  EXPECT_EQ(version.len, 5u);
  EXPECT_EQ(take_text(version), "0.1.0");
  const ToviFfiBuffer empty = lower_string("");
  // Even an empty string gets a non-null allocation.
  EXPECT_NE(empty.data, nullptr);
  EXPECT_EQ(empty.len, 0u);
  release_buffer(empty);
}

// The status after one call through the exported buffer functions.
struct Outcome {
  std::int8_t code;
  std::string text;
};

Outcome status_of(const ToviFfiCallStatus& status) {
  // error_buf is read and freed only on failure, because a successful call leaves it as the caller
  // set it.
  return {status.code, status.code == CALL_SUCCESS ? "" : take_text(status.error_buf)};
}

TEST(BufferFunctions, FromBytesCopiesExactlyOrFails) {
  const std::uint8_t data[] = {7, 8, 9};
  ToviFfiCallStatus status{};
  // A successful copy gets its own allocation, with capacity and length both equal to the view's
  // length.
  const ToviFfiBuffer copy = tovi_ffi_buffer_from_bytes({3, data}, &status);
  EXPECT_EQ(status.code, CALL_SUCCESS);
  EXPECT_EQ(copy.capacity, 3u);
  EXPECT_EQ(copy.len, 3u);
  EXPECT_NE(copy.data, data);
  EXPECT_EQ(take_bytes(copy), (Bytes{7, 8, 9}));

  // A zero-length view succeeds whether its pointer is null or not.
  for (const std::uint8_t* view : {static_cast<const std::uint8_t*>(nullptr), data}) {
    status = {};
    const ToviFfiBuffer empty = tovi_ffi_buffer_from_bytes({0, view}, &status);
    EXPECT_EQ(status.code, CALL_SUCCESS);
    EXPECT_NE(empty.data, nullptr) << "an engine buffer always has data";
    EXPECT_EQ(empty.capacity, 0u);
    EXPECT_EQ(empty.len, 0u);
    tovi_ffi_buffer_free(empty, &status);
    EXPECT_EQ(status.code, CALL_SUCCESS);
  }

  status = {};
  // A null pointer with a non-zero length fails, returns an empty buffer and puts the message in
  // error_buf.
  ToviFfiBuffer failed = tovi_ffi_buffer_from_bytes({5, nullptr}, &status);
  EXPECT_EQ(failed.data, nullptr);
  EXPECT_EQ(failed.len, 0u);
  const Outcome null_view = status_of(status);
  EXPECT_EQ(null_view.code, CALL_UNEXPECTED_ERROR);
  EXPECT_EQ(null_view.text, "null byte view with non-zero length 5");

  status = {};
  // A negative length is refused; only the start of the message is checked.
  failed = tovi_ffi_buffer_from_bytes({-1, data}, &status);
  EXPECT_EQ(failed.data, nullptr);
  const Outcome negative = status_of(status);
  EXPECT_EQ(negative.code, CALL_UNEXPECTED_ERROR);
  EXPECT_THAT(negative.text, StartsWith("bytes length negative or overflowed"));
}

TEST(BufferFunctions, FreeChecksTheBufferRules) {
  std::uint8_t byte = 0;
  struct Case {
    ToviFfiBuffer buffer;
    Outcome expected;
  };
  // The all-zero buffer frees successfully. Each other case breaks one rule and is reported as an
  // unexpected error.
  const Case cases[] = {
      {{0, 0, nullptr}, {CALL_SUCCESS, ""}},
      {{1, 2, &byte}, {CALL_UNEXPECTED_ERROR, "buffer length 2 exceeds its capacity 1"}},
      {{4, 0, nullptr}, {CALL_UNEXPECTED_ERROR, "null buffer with non-zero capacity 4"}},
      {{0, 3, nullptr}, {CALL_UNEXPECTED_ERROR, "null buffer with non-zero length 3"}},
  };
  for (const auto& c : cases) {
    ToviFfiCallStatus status{};
    tovi_ffi_buffer_free(c.buffer, &status);
    const Outcome outcome = status_of(status);
    EXPECT_EQ(outcome.code, c.expected.code);
    EXPECT_EQ(outcome.text, c.expected.text);
  }
}

TEST(FailureGuard, TurnsWhatTheBodyThrowsIntoTheStatus) {
  ToviFfiCallStatus status{};
  // On success the body's value passes straight through.
  EXPECT_EQ(run_guarded(&status, [] { return std::int64_t{42}; }), 42);
  EXPECT_EQ(status.code, CALL_SUCCESS);
  EXPECT_EQ(status.error_buf.data, nullptr) << "success leaves the status as the caller set it";

  struct Case {
    std::function<std::int64_t()> body;
    std::int8_t code;
    Bytes error_buf;
  };
  // A ToviError becomes CALL_ERROR with its encoded form: a 4-byte tag of 4, then a
  // length-prefixed "x". Other std exceptions carry their what() text, and a non-std throw carries
  // a fixed text.
  const Case cases[] = {
      {[]() -> std::int64_t { throw ToviError::not_found("x"); },
       CALL_ERROR,
       {0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 'x'}},
      {[]() -> std::int64_t { throw std::runtime_error("boom"); },
       CALL_UNEXPECTED_ERROR,
       {'b', 'o', 'o', 'm'}},
      {[]() -> std::int64_t { throw 42; },
       CALL_UNEXPECTED_ERROR,
       {'U', 'n', 'k', 'n', 'o', 'w', 'n', ' ', 'p', 'a', 'n', 'i', 'c', '!'}},
  };
  for (const auto& c : cases) {
    status = {};
    // After a throw, the guard returns a value-initialized result, which is 0 here.
    EXPECT_EQ(run_guarded(&status, c.body), 0);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(take_bytes(status.error_buf), c.error_buf);
  }

  status = {};
  const ToviFfiBuffer none =
      run_guarded(&status, []() -> ToviFfiBuffer { throw std::runtime_error("late"); });
  // For a buffer result, the fallback is the zero buffer: no capacity, no length and a null data
  // pointer.
  EXPECT_EQ(none.capacity, 0u);
  EXPECT_EQ(none.len, 0u);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(take_text(status.error_buf), "late");
}

}  // namespace
}  // namespace tovi::ffi
