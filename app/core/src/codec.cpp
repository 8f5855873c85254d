/*
 * Implements the application's decoding hooks and its top-level string paths. Each structural
 * fault becomes the matching InterfaceError, text is repaired to UTF-8 both when read and when
 * written, and a count above the 32-bit signed range stops the process. Reader and Writer call
 * these hooks while walking a value, and liftString and lowerString apply the same text rules to
 * strings that fill a whole buffer.
 */
#include <tovi/app/core/codec.h>

#include <limits>

#include <tovi/app/core/fatal.h>
#include <tovi/interface/utf8.h>

namespace tovi::app {

void AppCodecPolicy::short_read(std::size_t, std::size_t) {
  throw InterfaceError(InterfaceError::Kind::bufferOverflow);
}

void AppCodecPolicy::bad_option_tag(std::uint8_t) {
  throw InterfaceError(InterfaceError::Kind::unexpectedOptionalTag);
}

void AppCodecPolicy::bad_enum_tag(std::string_view, std::int32_t) {
  throw InterfaceError(InterfaceError::Kind::unexpectedEnumCase);
}

// A negative count is reported as bufferOverflow, the same kind as a short read, because no bytes
// that remain could satisfy it.
void AppCodecPolicy::bad_count(std::int32_t) {
  throw InterfaceError(InterfaceError::Kind::bufferOverflow);
}

std::string AppCodecPolicy::text(std::string_view bytes) {
  // Well-formed text is copied as it is; only text with an ill-formed sequence goes through the
  // replacing pass.
  if (interface::utf8::first_invalid(bytes)) return interface::utf8::replace_invalid(bytes);
  return std::string(bytes);
}

void AppCodecPolicy::leftover(std::size_t) {
  throw InterfaceError(InterfaceError::Kind::incompleteData);
}

std::int32_t AppCodecPolicy::count(std::size_t n) {
  // Example: a vector of 2,147,483,648 elements is one over the int32 maximum and stops the
  // process, where a cast would have wrapped it to a negative count.
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    fatalError("a value of " + std::to_string(n) +
               " bytes or elements is too long for the engine interface");
  }
  return static_cast<std::int32_t>(n);
}

std::string_view AppCodecPolicy::text_to_write(std::string_view text, std::string& scratch) {
  // Valid text comes back as a view of the caller's own bytes; only repaired text lives in
  // scratch, which must outlive the view.
  if (!interface::utf8::first_invalid(text)) return text;
  scratch = interface::utf8::replace_invalid(text);
  return scratch;
}

std::span<const std::uint8_t> bufferBytes(const ToviFfiBuffer& buffer) {
  // A null data pointer gives an empty span whatever len holds, so nothing is read through it.
  if (buffer.data == nullptr) return {};
  return {buffer.data, static_cast<std::size_t>(buffer.len)};
}

std::string liftString(std::span<const std::uint8_t> bytes) {
  return AppCodecPolicy::text(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> lowerString(std::string_view text) {
  std::string scratch;
  // scratch stays alive until the copy below, so the view into it remains valid.
  const std::string_view repaired = AppCodecPolicy::text_to_write(text, scratch);
  const auto* data = reinterpret_cast<const std::uint8_t*>(repaired.data());
  return std::vector<std::uint8_t>(data, data + repaired.size());
}

}  // namespace tovi::app
