/* The C-level boundary between the application and the engine library.
 *
 * Everything that is not a plain number crosses as bytes in a ToviFfiBuffer. Buffers with data
 * are allocated and released only by the engine library: an argument buffer is made by
 * tovi_ffi_buffer_from_bytes and consumed by the entry point it is passed to; a result or error
 * buffer belongs to the caller, who hands it back through tovi_ffi_buffer_free. */
#ifndef TOVI_INTERFACE_TOVI_FFI_H
#define TOVI_INTERFACE_TOVI_FFI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOVI_FFI_EXPORT __attribute__((visibility("default")))

/* An engine-owned byte buffer, passed and returned by value. `len` never exceeds `capacity`;
 * `data` is null only when both are 0 (the all-zero buffer stands for no buffer). A buffer the
 * engine returns always has non-null `data`, also when empty; with `capacity` 0 it owns nothing. */
typedef struct ToviFfiBuffer {
  uint64_t capacity;
  uint64_t len;
  uint8_t* data;
} ToviFfiBuffer;

/* A borrowed view of the caller's bytes; `data` may be null only when `len` is 0. */
typedef struct ToviFfiBytes {
  int32_t len;
  const uint8_t* data;
} ToviFfiBytes;

enum {
  CALL_SUCCESS = 0,
  CALL_ERROR = 1,            /* error_buf holds the encoded ToviError */
  CALL_UNEXPECTED_ERROR = 2, /* error_buf holds the failure's text as UTF-8, or is empty */
  CALL_CANCELLED = 3         /* never set by the engine */
};

/* The last argument of every entry point. The caller zeroes it before the call; the engine
 * writes it only when the call fails. */
typedef struct ToviFfiCallStatus {
  int8_t code;
  ToviFfiBuffer error_buf;
} ToviFfiCallStatus;

/* Copies the caller's bytes into a new engine-owned buffer of exactly `len` bytes. */
TOVI_FFI_EXPORT ToviFfiBuffer tovi_ffi_buffer_from_bytes(ToviFfiBytes bytes,
                                                         ToviFfiCallStatus* status);

/* Releases a buffer the engine made; a broken buffer is reported with CALL_UNEXPECTED_ERROR. */
TOVI_FFI_EXPORT void tovi_ffi_buffer_free(ToviFfiBuffer buffer, ToviFfiCallStatus* status);

#ifdef __cplusplus
}
#endif

#endif /* TOVI_INTERFACE_TOVI_FFI_H */
