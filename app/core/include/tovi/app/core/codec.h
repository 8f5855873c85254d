#pragma once
// The application half of the value encoding: encoding arguments, decoding results and errors.
//
// Decoding is lenient where the engine is strict: any non-zero bool byte is true and ill-formed
// UTF-8 is replaced by U+FFFD. Structural faults throw InterfaceError (bufferOverflow,
// incompleteData, unexpectedOptionalTag, unexpectedEnumCase). Encoding repairs every string it
// sends, so text from the system in a legacy encoding can never make an argument fail to decode.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tovi/app/core/interface_error.h>
#include <tovi/app/core/records.h>
#include <tovi/interface/codec.h>
#include <tovi/interface/tovi_ffi.h>

namespace tovi::app {

struct AppCodecPolicy {
  [[noreturn]] static void short_read(std::size_t remaining, std::size_t needed);
  static bool boolean(std::uint8_t byte) { return byte != 0; }
  [[noreturn]] static void bad_option_tag(std::uint8_t tag);
  [[noreturn]] static void bad_enum_tag(std::string_view enumeration, std::int32_t tag);
  // A negative length or count can never be satisfied by the bytes that remain.
  [[noreturn]] static void bad_count(std::int32_t count);
  static std::string text(std::string_view bytes);
  [[noreturn]] static void leftover(std::size_t count);
  // More than 2,147,483,647 elements is outside the interface: the process stops.
  static std::int32_t count(std::size_t n);
  static std::string_view text_to_write(std::string_view text, std::string& scratch);
};

// Appends to a byte vector.
struct ByteSink {
  std::vector<std::uint8_t>& bytes;
  void append(const std::uint8_t* data, std::size_t count) {
    bytes.insert(bytes.end(), data, data + count);
  }
};

// The bytes in use of a buffer the engine returned; empty for null data.
std::span<const std::uint8_t> bufferBytes(const ToviFfiBuffer& buffer);

using Reader = interface::Reader<AppCodecPolicy>;
using Writer = interface::Writer<AppCodecPolicy, ByteSink>;

// Decodes one whole value from bytes viewed in place (a result or error buffer's `len` bytes).
template <class T>
T lift(std::span<const std::uint8_t> bytes) {
  return interface::lift_whole<T, AppCodecPolicy>(bytes);
}

template <class T>
T lift(const ToviFfiBuffer& buffer) {
  return lift<T>(bufferBytes(buffer));
}

// Encodes a value as an argument's bytes, to be copied into an engine-owned buffer.
template <class T>
std::vector<std::uint8_t> lower(const T& value) {
  std::vector<std::uint8_t> bytes;
  ByteSink sink{bytes};
  Writer(sink).write(value);
  return bytes;
}

// A top-level string result: the bytes alone as UTF-8, ill-formed sequences replaced.
std::string liftString(std::span<const std::uint8_t> bytes);

// A top-level string argument: its UTF-8 bytes alone, ill-formed sequences replaced.
std::vector<std::uint8_t> lowerString(std::string_view text);

}  // namespace tovi::app
