#pragma once
// The engine library's exported functions as the application calls them: through one table of
// function pointers, filled from the linked library. Tests may put a table of their own in its
// place to play an engine that misbehaves.
#include <array>
#include <cstdint>

#include <tovi/app/core/operations.h>
#include <tovi/interface/entry_points.h>
#include <tovi/interface/tovi_ffi.h>

namespace tovi::app {

struct EngineEntries {
  decltype(&tovi_ffi_buffer_from_bytes) bufferFromBytes;
  decltype(&tovi_ffi_buffer_free) bufferFree;
  decltype(&tovi_ffi_contract_version) contractVersion;
  // The checksum functions in the order of the contract check (kChecksumOrder).
  std::array<std::uint16_t (*)(), std::size(kChecksumOrder)> checksums;
  decltype(&tovi_ffi_fn_constructor_engine_open) open;
  decltype(&tovi_ffi_fn_clone_engine) cloneEngine;
  decltype(&tovi_ffi_fn_free_engine) freeEngine;
  struct Methods {
#define TOVI_GEN_METHOD(name, iface, R, throws) decltype(&tovi_ffi_fn_method_engine_##name) name;
    TOVI_FFI_OPERATIONS(TOVI_GEN_METHOD)
#undef TOVI_GEN_METHOD
  } methods;
};

// The functions of the linked engine library.
const EngineEntries& linkedEngineEntries();

// The table every call goes through.
const EngineEntries& engineEntries();

// Replaces the table (nullptr restores the linked one) and returns the one it replaced. For
// tests: set it before the calls it should serve, not while others are running.
const EngineEntries* replaceEngineEntries(const EngineEntries* entries);

}  // namespace tovi::app
