#pragma once
// The value encoding of the engine boundary, written once for both halves.
//
// All integers are big-endian with no padding; a float is its IEEE bit pattern as an unsigned
// 32-bit integer; a bool one byte; a string or byte sequence a signed 32-bit length and the
// bytes; an optional a tag byte (0 absent, 1 present) and the value; a sequence a signed 32-bit
// count and the elements; an enumeration its tag (position + 1) as a signed 32-bit integer; a
// record its fields in wire order; a ToviError its kind's tag and its message.
//
// What the halves do differently (failure reports, reading a bool, repairing or refusing bad
// UTF-8) comes from a policy class with these static members:
//   reading:
//     [[noreturn]] void short_read(std::size_t remaining, std::size_t needed);
//     bool boolean(std::uint8_t byte);
//     [[noreturn]] void bad_option_tag(std::uint8_t tag);
//     [[noreturn]] void bad_enum_tag(std::string_view enumeration, std::int32_t tag);
//     [[noreturn]] void bad_count(std::int32_t count);          // a negative length or count
//     std::string text(std::string_view bytes);                 // a string's bytes, as read
//     [[noreturn]] void leftover(std::size_t count);            // bytes after a whole value
//   writing:
//     std::int32_t count(std::size_t n);                        // a length or count to write
//     std::string_view text_to_write(std::string_view text, std::string& scratch);
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tovi/interface/type_info.h>

namespace tovi::interface {

template <class T>
inline constexpr bool kNotAnInterfaceType = false;

// Reads values from a span of bytes, front to back.
template <class Policy>
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - offset_; }

  template <class T>
  T read() {
    if constexpr (std::is_same_v<T, bool>) {
      return Policy::boolean(integer<std::uint8_t>());
    } else if constexpr (std::is_same_v<T, float>) {
      return std::bit_cast<float>(integer<std::uint32_t>());
    } else if constexpr (std::is_integral_v<T>) {
      return integer<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      const std::size_t n = count();
      const auto* p = take(n);
      return Policy::text(std::string_view(reinterpret_cast<const char*>(p), n));
    } else if constexpr (is_bytes_v<T>) {
      const std::size_t n = count();
      const auto* p = take(n);
      return T(p, p + n);
    } else if constexpr (is_optional_v<T>) {
      const auto tag = integer<std::uint8_t>();
      if (tag == 0) return T{};
      if (tag != 1) Policy::bad_option_tag(tag);
      return T{read<typename T::value_type>()};
    } else if constexpr (is_vector_v<T>) {
      const std::size_t n = count();
      T out;
      // Every element takes at least one byte, so a count larger than what is left can only
      // fail; reserving it would let a bad count allocate without bound.
      out.reserve(std::min(n, remaining()));
      for (std::size_t i = 0; i < n; ++i) out.push_back(read<typename T::value_type>());
      return out;
    } else if constexpr (Enumeration<T>) {
      const auto tag = integer<std::int32_t>();
      constexpr EnumInfo info = enum_info<T>();
      if (tag < 1 || static_cast<std::size_t>(tag) > info.cases.size())
        Policy::bad_enum_tag(info.name, tag);
      return static_cast<T>(tag - 1);
    } else if constexpr (ErrorValue<T>) {
      const auto kind = read<typename T::Kind>();
      return T(kind, read<std::string>());
    } else if constexpr (Record<T>) {
      T value{};
      T::tovi_visit(value, [this](std::string_view, auto& field) {
        field = this->template read<std::remove_cvref_t<decltype(field)>>();
      });
      return value;
    } else {
      static_assert(kNotAnInterfaceType<T>, "not a type of the engine interface");
    }
  }

 private:
  const std::uint8_t* take(std::size_t n) {
    if (remaining() < n) Policy::short_read(remaining(), n);
    const std::uint8_t* p = bytes_.data() + offset_;
    offset_ += n;
    return p;
  }

  template <std::integral T>
  T integer() {
    using U = std::make_unsigned_t<T>;
    const std::uint8_t* p = take(sizeof(T));
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<U>((value << 8) | p[i]);
    return static_cast<T>(value);
  }

  std::size_t count() {
    const auto n = integer<std::int32_t>();
    if (n < 0) Policy::bad_count(n);
    return static_cast<std::size_t>(n);
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

// Appends values to a sink, anything with append(const std::uint8_t*, std::size_t).
template <class Policy, class Sink>
class Writer {
 public:
  explicit Writer(Sink& sink) : sink_(sink) {}

  template <class T>
  void write(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      integer<std::uint8_t>(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, float>) {
      integer(std::bit_cast<std::uint32_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
      integer(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      std::string scratch;
      const std::string_view text = Policy::text_to_write(value, scratch);
      count(text.size());
      sink_.append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    } else if constexpr (is_bytes_v<T>) {
      count(value.size());
      sink_.append(value.data(), value.size());
    } else if constexpr (is_optional_v<T>) {
      integer<std::uint8_t>(value ? 1 : 0);
      if (value) write(*value);
    } else if constexpr (is_vector_v<T>) {
      count(value.size());
      for (const auto& element : value) write(element);
    } else if constexpr (Enumeration<T>) {
      integer(static_cast<std::int32_t>(static_cast<std::int32_t>(value) + 1));
    } else if constexpr (ErrorValue<T>) {
      write(value.kind());
      write(value.message());
    } else if constexpr (Record<T>) {
      T::tovi_visit(value, [this](std::string_view, const auto& field) { this->write(field); });
    } else {
      static_assert(kNotAnInterfaceType<T>, "not a type of the engine interface");
    }
  }

 private:
  template <std::integral T>
  void integer(T value) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t i = sizeof(T); i-- > 0;) {
      bytes[i] = static_cast<std::uint8_t>(bits & 0xFF);
      bits = static_cast<decltype(bits)>(bits >> 8);
    }
    sink_.append(bytes, sizeof(T));
  }

  void count(std::size_t n) { integer(Policy::count(n)); }

  Sink& sink_;
};

// Decodes one whole value from `bytes`; bytes left after it are a failure.
template <class T, class Policy>
T lift_whole(std::span<const std::uint8_t> bytes) {
  Reader<Policy> reader(bytes);
  T value = reader.template read<T>();
  if (reader.remaining() != 0) Policy::leftover(reader.remaining());
  return value;
}

}  // namespace tovi::interface
