#include <tovi/ffi/buffer.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <tovi/ffi/fault.h>

namespace tovi::ffi {
namespace {

// The data of every empty buffer the engine hands out: non-null, never read, never released.
std::uint8_t empty_buffer_data[1];

ToviFfiBuffer empty_buffer() { return {0, 0, empty_buffer_data}; }

void free_memory(const ToviFfiBuffer& buffer) noexcept {
  if (buffer.capacity > 0) std::free(buffer.data);
}

}  // namespace

BufferSink::~BufferSink() { std::free(data_); }

void BufferSink::append(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  if (capacity_ - len_ < count) {
    std::size_t wanted = capacity_ < 64 ? 64 : capacity_ * 2;
    if (wanted - len_ < count) wanted = len_ + count;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, wanted));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = wanted;
  }
  std::memcpy(data_ + len_, bytes, count);
  len_ += count;
}

ToviFfiBuffer BufferSink::release() noexcept {
  if (data_ == nullptr) return empty_buffer();
  const ToviFfiBuffer buffer{capacity_, len_, data_};
  data_ = nullptr;
  len_ = capacity_ = 0;
  return buffer;
}

ToviFfiBuffer buffer_from_bytes(ToviFfiBytes bytes) {
  if (bytes.data == nullptr) {
    if (bytes.len != 0)
      throw InterfaceFault("null byte view with non-zero length " + std::to_string(bytes.len));
    return empty_buffer();
  }
  if (bytes.len < 0)
    throw InterfaceFault("bytes length negative or overflowed: " + std::to_string(bytes.len));
  if (bytes.len == 0) return empty_buffer();
  const auto len = static_cast<std::size_t>(bytes.len);
  auto* data = static_cast<std::uint8_t*>(std::malloc(len));
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, bytes.data, len);
  return {len, len, data};
}

void check_buffer(const ToviFfiBuffer& buffer) {
  if (buffer.data == nullptr) {
    if (buffer.capacity != 0) {
      throw InterfaceFault("null buffer with non-zero capacity " + std::to_string(buffer.capacity));
    }
    if (buffer.len != 0)
      throw InterfaceFault("null buffer with non-zero length " + std::to_string(buffer.len));
  } else if (buffer.len > buffer.capacity) {
    throw InterfaceFault("buffer length " + std::to_string(buffer.len) + " exceeds its capacity " +
                         std::to_string(buffer.capacity));
  }
}

void release_buffer(const ToviFfiBuffer& buffer) {
  check_buffer(buffer);
  free_memory(buffer);
}

std::span<const std::uint8_t> buffer_bytes(const ToviFfiBuffer& buffer) {
  if (buffer.data == nullptr) return {};
  return {buffer.data, static_cast<std::size_t>(buffer.len)};
}

std::span<const std::uint8_t> TakenBuffer::bytes() const {
  check_buffer(buffer_);
  return buffer_bytes(buffer_);
}

TakenBuffer::~TakenBuffer() {
  try {
    check_buffer(buffer_);
  } catch (const InterfaceFault&) {
    return;
  }
  free_memory(buffer_);
}

}  // namespace tovi::ffi
