#pragma once
// The exported functions of the engine library, declared from the one operation list: the
// contract version, one checksum per function, the constructor, the handle's clone and free, and
// one entry per operation (operations.def). Both halves include this and nothing of the other:
// the engine defines these functions, the application calls them.
//
// Every entry takes the handle first, then the operation's arguments in their C forms
// (c_forms.h), then the call status, and consumes the handle's reference and every argument
// buffer whatever the outcome. The declarations live in a namespace that names the records
// without defining them (only whether a value crosses as a buffer matters here) and are brought
// to the global namespace below; their names are unmangled.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tovi/interface/c_forms.h>
#include <tovi/interface/tovi_ffi.h>
#include <tovi/interface/operations.def>
#include <tovi/interface/records.def>

#define TOVI_COMMA ,

namespace tovi::interface::wire {

#define TOVI_GEN_NAME_ONLY(T) struct T;
TOVI_FFI_RECORDS(TOVI_GEN_NAME_ONLY)
TOVI_FFI_ENUMS(TOVI_GEN_NAME_ONLY)
#undef TOVI_GEN_NAME_ONLY

#define TOVI_GEN_C_PARAM_AFTER(T, engine, iface) , ::tovi::interface::c_form_t<T> engine
#define TOVI_GEN_C_PARAM_BEFORE(T, engine, iface) ::tovi::interface::c_form_t<T> engine,
#define TOVI_GEN_CHECKSUM_DECL(name, iface, R, throws) \
  TOVI_FFI_EXPORT std::uint16_t tovi_ffi_checksum_method_engine_##name(void);
#define TOVI_GEN_ENTRY_DECL(name, iface, R, throws)                                \
  TOVI_FFI_EXPORT ::tovi::interface::c_form_t<R> tovi_ffi_fn_method_engine_##name( \
      std::uint64_t handle TOVI_FFI_ARGS_##name(TOVI_GEN_C_PARAM_AFTER, ),         \
      ToviFfiCallStatus* status);

extern "C" {

// Identifies the calling convention and the value encoding as a whole.
TOVI_FFI_EXPORT std::uint32_t tovi_ffi_contract_version(void);
TOVI_FFI_OPERATIONS(TOVI_GEN_CHECKSUM_DECL)
TOVI_FFI_EXPORT std::uint16_t tovi_ffi_checksum_constructor_engine_open(void);

// Opens the engine; the handle that comes back carries the first reference, 0 on failure.
TOVI_FFI_EXPORT std::uint64_t tovi_ffi_fn_constructor_engine_open(
    TOVI_FFI_ARGS_open(TOVI_GEN_C_PARAM_BEFORE, ) ToviFfiCallStatus* status);
// A new reference to the same engine; returns the same handle.
TOVI_FFI_EXPORT std::uint64_t tovi_ffi_fn_clone_engine(std::uint64_t handle,
                                                       ToviFfiCallStatus* status);
// Releases one reference; the last one drops the engine.
TOVI_FFI_EXPORT void tovi_ffi_fn_free_engine(std::uint64_t handle, ToviFfiCallStatus* status);

TOVI_FFI_OPERATIONS(TOVI_GEN_ENTRY_DECL)

}  // extern "C"

#undef TOVI_GEN_C_PARAM_BEFORE
#undef TOVI_GEN_C_PARAM_AFTER
#undef TOVI_GEN_CHECKSUM_DECL
#undef TOVI_GEN_ENTRY_DECL

}  // namespace tovi::interface::wire

#define TOVI_GEN_USING(name, iface, R, throws)                           \
  using ::tovi::interface::wire::tovi_ffi_checksum_method_engine_##name; \
  using ::tovi::interface::wire::tovi_ffi_fn_method_engine_##name;
TOVI_FFI_OPERATIONS(TOVI_GEN_USING)
#undef TOVI_GEN_USING
using ::tovi::interface::wire::tovi_ffi_checksum_constructor_engine_open;
using ::tovi::interface::wire::tovi_ffi_contract_version;
using ::tovi::interface::wire::tovi_ffi_fn_clone_engine;
using ::tovi::interface::wire::tovi_ffi_fn_constructor_engine_open;
using ::tovi::interface::wire::tovi_ffi_fn_free_engine;
