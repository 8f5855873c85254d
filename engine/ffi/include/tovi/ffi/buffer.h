#pragma once
// Engine-owned buffers. Their memory comes from malloc and goes back through free, always inside
// the engine library; a buffer with capacity 0 owns nothing.
#include <cstddef>
#include <cstdint>
#include <span>

#include <tovi/interface/tovi_ffi.h>

namespace tovi::ffi {

// Growable bytes that become a result buffer as they are, without a copy.
class BufferSink {
 public:
  BufferSink() = default;
  BufferSink(const BufferSink&) = delete;
  BufferSink& operator=(const BufferSink&) = delete;
  ~BufferSink();

  void append(const std::uint8_t* bytes, std::size_t count);
  // Hands the bytes over; an empty sink gives an empty buffer with non-null data.
  ToviFfiBuffer release() noexcept;

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t len_ = 0;
  std::size_t capacity_ = 0;
};

// A new buffer holding a copy of the caller's bytes, capacity equal to length
// (tovi_ffi_buffer_from_bytes). Throws InterfaceFault for a negative length or a null view with
// a length.
ToviFfiBuffer buffer_from_bytes(ToviFfiBytes bytes);

// Throws InterfaceFault unless the buffer keeps the rules: length within capacity, null data
// only with capacity and length 0.
void check_buffer(const ToviFfiBuffer& buffer);

// Checks the buffer, then releases its memory (tovi_ffi_buffer_free).
void release_buffer(const ToviFfiBuffer& buffer);

// The buffer's bytes in use, viewed in place.
std::span<const std::uint8_t> buffer_bytes(const ToviFfiBuffer& buffer);

// An argument buffer that an entry point has taken over. Taking it never fails, so an entry can
// take all its buffers before decoding any; bytes() checks the buffer rules (throwing
// InterfaceFault) before viewing it. It is released when the entry is done with it, whether or
// not it decoded, unless it breaks the rules (then nothing about its memory can be trusted).
class TakenBuffer {
 public:
  explicit TakenBuffer(const ToviFfiBuffer& buffer) noexcept : buffer_(buffer) {}
  TakenBuffer(const TakenBuffer&) = delete;
  TakenBuffer& operator=(const TakenBuffer&) = delete;
  ~TakenBuffer();

  std::span<const std::uint8_t> bytes() const;

 private:
  ToviFfiBuffer buffer_;
};

}  // namespace tovi::ffi
