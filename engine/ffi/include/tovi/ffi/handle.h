#pragma once
// The engine handle: the address of one shared engine inside a reference-counted allocation,
// passed across the boundary as an unsigned 64-bit integer. Every holder of a reference owns
// one count; the constructor's handle carries the first, every method entry consumes one, and
// the release that brings the count to 0 drops the engine.
//
// A handle is valid from open until the release that brings its count to 0; the engine cannot
// detect any other value, so passing one is a broken contract.
#include <cstdint>
#include <memory>

#include <tovi/ffi/engine.h>

namespace tovi::ffi::handle {

// Wraps an opened engine in a new allocation with count 1 and returns its handle.
std::uint64_t adopt(std::shared_ptr<Engine> engine);

// Adds a reference. Stops the process rather than let the count pass 2^63 - 1.
void clone(std::uint64_t handle) noexcept;

// Takes a reference away; the last one drops the engine, after every other thread's use of it.
void release(std::uint64_t handle) noexcept;

// The engine behind a live handle.
Engine& engine_of(std::uint64_t handle) noexcept;

// A view of the engine behind a live handle that does not keep it alive: expired once the last
// reference is gone. For tests.
std::weak_ptr<Engine> observe(std::uint64_t handle) noexcept;

// A reference an entry has taken over with its handle argument, released when the entry ends,
// also when it fails.
class Reference {
 public:
  explicit Reference(std::uint64_t handle) noexcept : handle_(handle) {}
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  ~Reference() { release(handle_); }

  Engine& engine() const noexcept { return engine_of(handle_); }

 private:
  std::uint64_t handle_;
};

}  // namespace tovi::ffi::handle
