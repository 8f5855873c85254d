// The contract functions of an engine library built from a changed record: FfiThumbnail with a
// field more. The contract check's test loads it in place of the real library's contract and
// expects it refused at the first function that carries the record.
#include <tovi/interface/operation_support.h>
#include <tovi/interface/record_support.h>

#undef TOVI_FFI_FIELDS_FfiThumbnail
#define TOVI_FFI_FIELDS_FfiThumbnail(F) \
  F(std::uint32_t, width, width)        \
  F(std::uint32_t, height, height)      \
  F(std::uint32_t, stride, stride)      \
  F(std::vector<std::uint8_t>, luma, luma)

namespace tovi::changed_contract {

#define TOVI_NAME(engine, iface) engine
#include <tovi/interface/declare_records.inc>
#undef TOVI_NAME

#include <tovi/interface/declare_operations.inc>

}  // namespace tovi::changed_contract

namespace wire = tovi::interface::wire;

std::uint32_t wire::tovi_ffi_contract_version(void) {
  return tovi::changed_contract::kContractVersion;
}

std::uint16_t wire::tovi_ffi_checksum_constructor_engine_open(void) {
  return tovi::changed_contract::checksums::open();
}

#define TOVI_GEN_EXPORT(name, iface, R, throws)                      \
  std::uint16_t wire::tovi_ffi_checksum_method_engine_##name(void) { \
    return tovi::changed_contract::checksums::name();                \
  }
TOVI_FFI_OPERATIONS(TOVI_GEN_EXPORT)
#undef TOVI_GEN_EXPORT
