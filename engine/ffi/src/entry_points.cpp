// The exported functions of the engine library, generated from the one operation list.
#include <tovi/interface/entry_points.h>

#include <tovi/ffi/call_status.h>
#include <tovi/ffi/engine.h>
#include <tovi/ffi/entry.h>
#include <tovi/ffi/handle.h>
#include <tovi/ffi/operations.h>

#include "entry_runs.h"

// Each helper turns one (type, engine name, interface name) argument entry into one piece of code:
// a C-form parameter, the bare name, a forwarded argument, a reference parameter, the type, an
// Argument holder named name_argument, or that holder's decode call.
#define TOVI_GEN_C_PARAM(T, engine, iface) , ::tovi::interface::c_form_t<T> engine
#define TOVI_GEN_NAME(T, engine, iface) engine
#define TOVI_GEN_PASS(T, engine, iface) , engine
#define TOVI_GEN_REF_PARAM(T, engine, iface) , T& engine
#define TOVI_GEN_TYPE(T, engine, iface) T
#define TOVI_GEN_TAKE(T, engine, iface) const Argument<T> engine##_argument(engine, #engine);
#define TOVI_GEN_DECODE(T, engine, iface) engine##_argument.decode()

namespace tovi::ffi::entry {

// The runner of every operation that calls the facade member of the operation's name. A facade
// without that member, or whose member takes other arguments or answers another type, does not
// build.
#define TOVI_GEN_RUNNER(name, iface, R, throws)                                                    \
  template <class E>                                                                               \
  auto run(Tag<Operation::name>, Fallback, E& engine TOVI_FFI_ARGS_##name(TOVI_GEN_REF_PARAM, )) { \
    static_assert(                                                                                 \
        requires { engine.name(TOVI_FFI_ARGS_##name(TOVI_GEN_NAME, TOVI_COMMA)); },                \
        "the engine facade lacks the member " #name " taking the operation's arguments");          \
    using Got = decltype(engine.name(TOVI_FFI_ARGS_##name(TOVI_GEN_NAME, TOVI_COMMA)));            \
    static_assert(std::is_same_v<Got, R>, "the facade member " #name " answers another type");     \
    return engine.name(TOVI_FFI_ARGS_##name(TOVI_GEN_NAME, TOVI_COMMA));                           \
  }
// Gives each operation a Fallback runner. The runners are templates on the engine type, so their
// static_asserts fire only when an entry selects one. The entries pass Chosen{}, and an operation
// with a Chosen overload, as in entry_runs.h, need not have a facade member of its name.
TOVI_FFI_OPERATIONS(TOVI_GEN_RUNNER)
#undef TOVI_GEN_RUNNER

// One entry: the reference and every buffer are taken before anything can fail, the arguments
// decode left to right (a braced list fixes the order), then the operation runs.
#define TOVI_GEN_ENTRY(name, iface, R, throws)                                               \
  interface::c_form_t<R> name(std::uint64_t handle TOVI_FFI_ARGS_##name(TOVI_GEN_C_PARAM, ), \
                              ToviFfiCallStatus* status) noexcept {                          \
    return run_guarded(status, [&]() -> interface::c_form_t<R> {                             \
      const handle::Reference reference(handle);                                             \
      TOVI_FFI_ARGS_##name(TOVI_GEN_TAKE, )                                                  \
          std::tuple<TOVI_FFI_ARGS_##name(TOVI_GEN_TYPE, TOVI_COMMA)>                        \
              values{TOVI_FFI_ARGS_##name(TOVI_GEN_DECODE, TOVI_COMMA)};                     \
      const auto runs = [&](auto&... arguments) {                                            \
        return run(Tag<Operation::name>{}, Chosen{}, reference.engine(), arguments...);      \
      };                                                                                     \
      return finish<R>(#name, runs, values);                                                 \
    });                                                                                      \
  }
TOVI_FFI_OPERATIONS(TOVI_GEN_ENTRY)
#undef TOVI_GEN_ENTRY

std::uint64_t open(ToviFfiBuffer data_dir, ToviFfiCallStatus* status) noexcept {
  // Opening is outside the operation list because no handle exists yet. It decodes data_dir, and
  // handle::adopt turns the new engine into the returned handle.
  return run_guarded(status, [&] {
    const Argument<std::string> argument(data_dir, "data_dir");
    return handle::adopt(Engine::open(argument.decode()));
  });
}

}  // namespace tovi::ffi::entry

// ---- the exported definitions ----

namespace wire = tovi::interface::wire;

// Needs neither a handle nor a status.
std::uint32_t wire::tovi_ffi_contract_version(void) { return tovi::ffi::kContractVersion; }

std::uint16_t wire::tovi_ffi_checksum_constructor_engine_open(void) {
  // Each export is paired with a checksum function from tovi::ffi::checksums; this one belongs to
  // the constructor.
  return tovi::ffi::checksums::open();
}

std::uint64_t wire::tovi_ffi_fn_constructor_engine_open(ToviFfiBuffer data_dir,
                                                        ToviFfiCallStatus* status) {
  return tovi::ffi::entry::open(data_dir, status);
}

// Clone takes no status and returns the same handle, counted once more, so each clone needs its
// own free; the only failure is an abort on count overflow.
std::uint64_t wire::tovi_ffi_fn_clone_engine(std::uint64_t handle, ToviFfiCallStatus*) {
  tovi::ffi::handle::clone(handle);
  return handle;
}

void wire::tovi_ffi_fn_free_engine(std::uint64_t handle, ToviFfiCallStatus* status) {
  // Drops one reference; the engine is deleted with the last, and run_guarded reports any failure
  // through status.
  tovi::ffi::run_guarded(status, [&] { tovi::ffi::handle::release(handle); });
}

// For each operation, exports a checksum function and a C function that forwards the handle,
// arguments and status to the entry of the same name.
#define TOVI_GEN_EXPORT(name, iface, R, throws)                                                 \
  std::uint16_t wire::tovi_ffi_checksum_method_engine_##name(void) {                            \
    return tovi::ffi::checksums::name();                                                        \
  }                                                                                             \
  auto wire::tovi_ffi_fn_method_engine_##name(                                                  \
      std::uint64_t handle TOVI_FFI_ARGS_##name(TOVI_GEN_C_PARAM, ), ToviFfiCallStatus* status) \
      ->::tovi::interface::c_form_t<R> {                                                        \
    return tovi::ffi::entry::name(handle TOVI_FFI_ARGS_##name(TOVI_GEN_PASS, ), status);        \
  }
TOVI_FFI_OPERATIONS(TOVI_GEN_EXPORT)
#undef TOVI_GEN_EXPORT
