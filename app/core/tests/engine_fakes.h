#pragma once
// A scripted stand-in for any entry of the engine library, to play an engine that fails or
// sends bad bytes. It consumes the reference and the buffers it is given, as a real entry does,
// and answers with the status and result bytes of the current script.
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include <tovi/app/core/codec.h>
#include <tovi/app/core/engine_entries.h>

namespace tovi::app::test {

using Bytes = std::vector<std::uint8_t>;

struct Script {
  std::int8_t code = CALL_SUCCESS;
  std::optional<Bytes> error;  // error_buf's bytes; none leaves it all zero
  Bytes result;                // a buffer result's bytes on success
  int calls = 0;
};

inline Script& script() {
  static Script current;
  return current;
}

inline ToviFfiBuffer engineOwned(const Bytes& bytes) {
  ToviFfiCallStatus status{};
  return tovi_ffi_buffer_from_bytes({static_cast<std::int32_t>(bytes.size()), bytes.data()},
                                    &status);
}

template <class Entry>
struct Fake;

template <class R, class... A>
struct Fake<R (*)(A...)> {
  static R call(A... args) {
    ++script().calls;
    ToviFfiCallStatus* status = nullptr;
    std::size_t position = 0;
    const auto consume = [&](auto argument) {
      using T = decltype(argument);
      ToviFfiCallStatus ignored{};
      if constexpr (std::is_same_v<T, ToviFfiCallStatus*>) {
        status = argument;
      } else if constexpr (std::is_same_v<T, ToviFfiBuffer>) {
        tovi_ffi_buffer_free(argument, &ignored);
      } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (position == 0) tovi_ffi_fn_free_engine(argument, &ignored);  // the handle comes first
      }
      ++position;
    };
    (consume(args), ...);
    if (script().code != CALL_SUCCESS) {
      status->code = script().code;
      if (script().error) status->error_buf = engineOwned(*script().error);
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
    if constexpr (std::is_same_v<R, ToviFfiBuffer>) {
      return engineOwned(script().result);
    } else if constexpr (!std::is_void_v<R>) {
      return R{};
    }
  }
};

// A copy of the linked entries, with `replace` applied, in place while the object lives.
class ScriptedEntries {
 public:
  template <class Replace>
  explicit ScriptedEntries(Replace&& replace) : entries_(linkedEngineEntries()) {
    script() = Script{};
    replace(entries_);
    previous_ = replaceEngineEntries(&entries_);
  }
  ScriptedEntries(const ScriptedEntries&) = delete;
  ScriptedEntries& operator=(const ScriptedEntries&) = delete;
  ~ScriptedEntries() { replaceEngineEntries(previous_); }

 private:
  EngineEntries entries_;
  const EngineEntries* previous_ = nullptr;
};

// The fake of one entry, for `entries.methods.search = fake(entries.methods.search)`.
template <class Entry>
Entry fake(Entry) {
  return &Fake<Entry>::call;
}

// Bytes of a value as the engine would encode it (both halves share the encoding).
template <class T>
Bytes encode(const T& value) {
  return lower(value);
}

}  // namespace tovi::app::test
