// Fuzzes the application side's decoding of what the engine returns: every result type of the
// operation list (operations.def) and the error. The first byte picks the type, the rest is the
// buffer. Decoding either fails with InterfaceError or gives a value whose encoding decodes to a
// value with the same encoding (decoding is lenient, so it is canonical only from there on).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <vector>

#include <tovi/app/core/codec.h>
#include <tovi/app/core/interface_error.h>
#include <tovi/app/core/operations.h>
#include <tovi/interface/c_forms.h>

namespace {

using namespace tovi::app;
using Bytes = std::vector<std::uint8_t>;

template <class T>
void decode(std::span<const std::uint8_t> bytes) {
  T value;
  try {
    if constexpr (std::is_same_v<T, std::string>) {
      value = liftString(bytes);
    } else {
      value = lift<T>(bytes);
    }
  } catch (const InterfaceError&) {
    return;
  }
  if constexpr (std::is_same_v<T, std::string>) {
    if (liftString(lowerString(value)) != value) std::abort();
  } else {
    const Bytes once = lower(value);
    const Bytes twice = lower(lift<T>(once));
    if (once != twice) std::abort();
  }
}

void decode_error(std::span<const std::uint8_t> bytes) {
  try {
    (void)lift<ToviError>(bytes);
  } catch (const InterfaceError&) {
  }
}

using Decoder = void (*)(std::span<const std::uint8_t>);

// Every operation's result that crosses as a buffer, in the list's order, then the error.
std::vector<Decoder> decoders() {
  std::vector<Decoder> out;
#define TOVI_GEN_RESULT(name, iface, R, throws)                                      \
  if constexpr (!std::is_void_v<R>) {                                                \
    if constexpr (tovi::interface::passes_as_buffer_v<R>) out.push_back(&decode<R>); \
  }
  TOVI_FFI_OPERATIONS(TOVI_GEN_RESULT)
#undef TOVI_GEN_RESULT
  out.push_back(&decode_error);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Decoder> all = decoders();
  if (size == 0 || size > 1 << 20) return 0;
  // A copy of exactly the input, so any read past its end is caught.
  const Bytes rest(data + 1, data + size);
  all[data[0] % all.size()](rest);
  return 0;
}
