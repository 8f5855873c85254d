/*
 * Builds the table of the linked library's functions once, and keeps an atomic pointer to a
 * replacement table that tests may install. engineEntries reads the pointer on every call and
 * falls back to the linked table when the pointer is null. replaceEngineEntries swaps the pointer
 * and returns the previous table, or the linked one when none was set.
 */
#include <tovi/app/core/engine_entries.h>

#include <atomic>

namespace tovi::app {
namespace {

EngineEntries makeLinkedEntries() {
  EngineEntries entries{};
  entries.bufferFromBytes = &tovi_ffi_buffer_from_bytes;
  entries.bufferFree = &tovi_ffi_buffer_free;
  entries.contractVersion = &tovi_ffi_contract_version;
  // The operations fill the checksum array in list order and the constructor takes the last slot,
  // matching kChecksumOrder; next ends at the array's size.
  std::size_t next = 0;
#define TOVI_GEN_CHECKSUM(name, iface, R, throws) \
  entries.checksums[next++] = &tovi_ffi_checksum_method_engine_##name;
  TOVI_FFI_OPERATIONS(TOVI_GEN_CHECKSUM)
#undef TOVI_GEN_CHECKSUM
  entries.checksums[next++] = &tovi_ffi_checksum_constructor_engine_open;
  entries.open = &tovi_ffi_fn_constructor_engine_open;
  entries.cloneEngine = &tovi_ffi_fn_clone_engine;
  entries.freeEngine = &tovi_ffi_fn_free_engine;
#define TOVI_GEN_METHOD(name, iface, R, throws) \
  entries.methods.name = &tovi_ffi_fn_method_engine_##name;
  TOVI_FFI_OPERATIONS(TOVI_GEN_METHOD)
#undef TOVI_GEN_METHOD
  return entries;
}

// Null means no replacement has been installed, so the linked table is used.
std::atomic<const EngineEntries*> current{nullptr};

}  // namespace

const EngineEntries& linkedEngineEntries() {
  static const EngineEntries entries = makeLinkedEntries();
  return entries;
}

const EngineEntries& engineEntries() {
  // The acquire load pairs with the exchange below, so a table installed by another thread is seen
  // whole.
  const EngineEntries* entries = current.load(std::memory_order_acquire);
  return entries != nullptr ? *entries : linkedEngineEntries();
}

const EngineEntries* replaceEngineEntries(const EngineEntries* entries) {
  const EngineEntries* previous = current.exchange(entries, std::memory_order_acq_rel);
  // The linked table is returned in place of null, so a caller can hand the result back to restore
  // the previous table.
  return previous != nullptr ? previous : &linkedEngineEntries();
}

}  // namespace tovi::app
