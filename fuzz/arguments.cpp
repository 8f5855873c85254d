// Fuzzes the engine's decoding of every argument that crosses as a buffer, for every operation
// of the operation list (operations.def): the first byte picks the operation's argument, the rest
// is its buffer. Decoding either fails with InterfaceFault or gives a value that encodes back to
// exactly the bytes it came from (the encoding is canonical: one value, one byte string). A
// string argument with ill-formed UTF-8 is repaired, so it only has to encode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <tovi/ffi/buffer.h>
#include <tovi/ffi/codec.h>
#include <tovi/ffi/entry.h>
#include <tovi/ffi/fault.h>
#include <tovi/interface/c_forms.h>
#include <tovi/interface/operations.def>

namespace {

using namespace tovi::ffi;

ToviFfiBuffer copy_of(const std::uint8_t* data, std::size_t size) {
  // An engine-owned copy of exactly the input, so any read past its end is caught.
  return buffer_from_bytes({static_cast<std::int32_t>(size), data});
}

template <class T>
void decode(const std::uint8_t* data, std::size_t size, const char* name) {
  T value;
  try {
    value = entry::Argument<T>(copy_of(data, size), name).decode();
  } catch (const InterfaceFault&) {
    return;
  }
  if constexpr (std::is_same_v<T, std::string>) {
    if (entry::Argument<T>(lower_string(value), name).decode() != value) std::abort();
  } else {
    const ToviFfiBuffer again = lower(value);
    const auto bytes = buffer_bytes(again);
    if (bytes.size() != size || (size > 0 && std::memcmp(bytes.data(), data, size) != 0))
      std::abort();
    release_buffer(again);
  }
}

struct Target {
  const char* name;
  void (*decode)(const std::uint8_t*, std::size_t, const char*);
};

// Every buffer argument of every operation, in the list's order.
std::vector<Target> targets() {
  std::vector<Target> out;
#define TOVI_GEN_TARGET(T, engine, iface) \
  if constexpr (tovi::interface::passes_as_buffer_v<T>) out.push_back({#engine, &decode<T>});
#define TOVI_GEN_OPERATION(name, iface, R, throws) TOVI_FFI_ARGS_##name(TOVI_GEN_TARGET, )
  TOVI_FFI_OPERATIONS(TOVI_GEN_OPERATION)
  TOVI_FFI_ARGS_open(TOVI_GEN_TARGET, )
#undef TOVI_GEN_OPERATION
#undef TOVI_GEN_TARGET
      return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Target> all = targets();
  if (size == 0 || size > 1 << 20) return 0;
  const Target& t = all[data[0] % all.size()];
  t.decode(data + 1, size - 1, t.name);
  return 0;
}
