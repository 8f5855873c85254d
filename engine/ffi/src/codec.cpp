#include <tovi/ffi/codec.h>

#include <limits>

#include <tovi/interface/utf8.h>

namespace tovi::ffi {

void EngineCodecPolicy::short_read(std::size_t remaining, std::size_t needed) {
  throw InterfaceFault("not enough bytes remaining in buffer (" + std::to_string(remaining) +
                       " < " + std::to_string(needed) + ")");
}

bool EngineCodecPolicy::boolean(std::uint8_t byte) {
  if (byte > 1) throw InterfaceFault("unexpected byte for Boolean");
  return byte == 1;
}

void EngineCodecPolicy::bad_option_tag(std::uint8_t) {
  throw InterfaceFault("unexpected tag byte for Option");
}

void EngineCodecPolicy::bad_enum_tag(std::string_view enumeration, std::int32_t tag) {
  throw InterfaceFault("Invalid " + std::string(enumeration) +
                       " enum value: " + std::to_string(tag));
}

void EngineCodecPolicy::bad_count(std::int32_t count) {
  throw InterfaceFault("negative length or count: " + std::to_string(count));
}

std::string EngineCodecPolicy::text(std::string_view bytes) {
  if (const auto at = interface::utf8::first_invalid(bytes)) {
    throw InterfaceFault("string is not valid UTF-8: invalid byte sequence at offset " +
                         std::to_string(*at));
  }
  return std::string(bytes);
}

void EngineCodecPolicy::leftover(std::size_t count) {
  throw InterfaceFault("junk data left in buffer after lifting (count: " + std::to_string(count) +
                       ")");
}

std::int32_t EngineCodecPolicy::count(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw InterfaceFault("cannot encode a length of " + std::to_string(n) +
                         ": more than 2147483647");
  }
  return static_cast<std::int32_t>(n);
}

ToviFfiBuffer lower_string(std::string_view text) {
  BufferSink sink;
  sink.append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return sink.release();
}

void fail_argument(std::string_view name, std::string_view failure) {
  std::string text = "Failed to convert arg '";
  text += name;
  text += "':\n";
  text += failure;
  throw InterfaceFault(text);
}

bool lift_bool_argument(std::int8_t value, std::string_view name) {
  if (value != 0 && value != 1) fail_argument(name, "unexpected byte for Boolean");
  return value == 1;
}

std::string lift_string_argument(const TakenBuffer& taken) {
  const auto bytes = taken.bytes();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (interface::utf8::first_invalid(text)) return interface::utf8::replace_invalid(text);
  return std::string(text);
}

std::string lift_string_argument(const ToviFfiBuffer& buffer) {
  const TakenBuffer taken(buffer);
  return lift_string_argument(taken);
}

}  // namespace tovi::ffi
