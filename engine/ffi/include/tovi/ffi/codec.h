#pragma once
// The engine half of the value encoding: decoding arguments, encoding results and errors.
//
// Decoding is strict: a bool byte other than 0 or 1, an optional tag other than 0 or 1, an
// enumeration tag outside its cases, a negative length, bytes that are not UTF-8, too few bytes
// or bytes left over all fail with InterfaceFault. An argument's failure names the argument:
//   Failed to convert arg 'frame':
//   junk data left in buffer after lifting (count: 1)
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <tovi/ffi/buffer.h>
#include <tovi/ffi/fault.h>
#include <tovi/ffi/records.h>
#include <tovi/interface/codec.h>

namespace tovi::ffi {

struct EngineCodecPolicy {
  [[noreturn]] static void short_read(std::size_t remaining, std::size_t needed);
  static bool boolean(std::uint8_t byte);
  [[noreturn]] static void bad_option_tag(std::uint8_t tag);
  [[noreturn]] static void bad_enum_tag(std::string_view enumeration, std::int32_t tag);
  [[noreturn]] static void bad_count(std::int32_t count);
  static std::string text(std::string_view bytes);
  [[noreturn]] static void leftover(std::size_t count);
  static std::int32_t count(std::size_t n);
  static std::string_view text_to_write(std::string_view text, std::string&) { return text; }
};

using Reader = interface::Reader<EngineCodecPolicy>;
using Writer = interface::Writer<EngineCodecPolicy, BufferSink>;

// Decodes one whole value from bytes.
template <class T>
T lift(std::span<const std::uint8_t> bytes) {
  return interface::lift_whole<T, EngineCodecPolicy>(bytes);
}

// Encodes a value into a new result buffer, which the caller owns.
template <class T>
ToviFfiBuffer lower(const T& value) {
  BufferSink sink;
  Writer(sink).write(value);
  return sink.release();
}

// A top-level string result: its UTF-8 bytes alone, no length.
ToviFfiBuffer lower_string(std::string_view text);

// "Failed to convert arg '<name>':\n<failure>"
[[noreturn]] void fail_argument(std::string_view name, std::string_view failure);

// Decodes a compound argument from a buffer the entry has taken over. A broken buffer fails as
// it is; a decoding failure names the argument.
template <class T>
T lift_argument(const TakenBuffer& taken, std::string_view name) {
  const auto bytes = taken.bytes();
  try {
    return lift<T>(bytes);
  } catch (const InterfaceFault& fault) {
    fail_argument(name, fault.what());
  }
}

// Takes over a compound argument's buffer and decodes it; the buffer is released either way.
template <class T>
T lift_argument(const ToviFfiBuffer& buffer, std::string_view name) {
  const TakenBuffer taken(buffer);
  return lift_argument<T>(taken, name);
}

// A bool argument: 0 or 1, anything else fails under the argument's name.
bool lift_bool_argument(std::int8_t value, std::string_view name);

// Takes over a top-level string argument's buffer. The application sends valid UTF-8; should a
// sequence be ill-formed anyway it is replaced rather than stored.
std::string lift_string_argument(const TakenBuffer& taken);
std::string lift_string_argument(const ToviFfiBuffer& buffer);

}  // namespace tovi::ffi
