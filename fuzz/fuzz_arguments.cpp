// Fuzzes the engine's decoding of every compound argument an entry point takes. The first byte
// picks the argument, the rest is its buffer. Decoding either fails with InterfaceFault or gives
// a value that encodes back to exactly the bytes it came from (the encoding is canonical: one
// value, one byte string).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <tovi/ffi/buffer.h>
#include <tovi/ffi/codec.h>
#include <tovi/ffi/entry.h>
#include <tovi/ffi/fault.h>

namespace {

using namespace tovi::ffi;

template <class T>
void decode(const std::uint8_t* data, std::size_t size, const char* name) {
  // An engine-owned copy of exactly the input, so any read past its end is caught.
  const ToviFfiBuffer buffer = buffer_from_bytes({static_cast<std::int32_t>(size), data});
  T value;
  try {
    value = entry::Argument<T>(buffer, name).decode();
  } catch (const InterfaceFault&) {
    return;
  }
  const ToviFfiBuffer again = lower(value);
  const auto bytes = buffer_bytes(again);
  if (bytes.size() != size || (size > 0 && std::memcmp(bytes.data(), data, size) != 0)) std::abort();
  release_buffer(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  const std::uint8_t* rest = data + 1;
  const std::size_t n = size - 1;
  switch (data[0] % 7) {
    case 0: decode<FfiThumbnail>(rest, n, "thumbnail"); break;
    case 1: decode<FfiNewFrame>(rest, n, "frame"); break;
    case 2: decode<FfiRetentionAction>(rest, n, "action"); break;
    case 3: decode<FfiSettings>(rest, n, "settings"); break;
    case 4: decode<std::optional<std::string>>(rest, n, "window_title"); break;
    case 5: decode<std::optional<std::int64_t>>(rest, n, "frame_id"); break;
    case 6: decode<std::optional<std::uint64_t>>(rest, n, "new_bytes"); break;
  }
  return 0;
}
