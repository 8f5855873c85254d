#include <tovi/ffi/handle.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

#if defined(__SANITIZE_THREAD__)
#define TOVI_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOVI_UNDER_TSAN 1
#endif
#endif

namespace tovi::ffi::handle {
namespace {

struct SharedEngine {
  std::atomic<std::uint64_t> count{1};
  std::shared_ptr<Engine> engine;
};

SharedEngine* shared(std::uint64_t handle) noexcept {
  // The handle is the address the engine handed out (see adopt).
  return reinterpret_cast<SharedEngine*>(  // NOLINT(performance-no-int-to-ptr)
      static_cast<std::uintptr_t>(handle));
}

}  // namespace

std::uint64_t adopt(std::shared_ptr<Engine> engine) {
  auto* cell = new SharedEngine;
  cell->engine = std::move(engine);
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cell));
}

void clone(std::uint64_t handle) noexcept {
  // A new reference is made from one the caller already holds, so nothing needs ordering here.
  const std::uint64_t before = shared(handle)->count.fetch_add(1, std::memory_order_relaxed);
  if (before > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    std::fputs("engine handle: reference count overflow\n", stderr);
    std::abort();
  }
}

void release(std::uint64_t handle) noexcept {
  SharedEngine* cell = shared(handle);
  if (cell->count.fetch_sub(1, std::memory_order_release) != 1) return;
    // Every other holder's use of the engine happens before its release above; the acquire side
    // makes all of it visible before the engine is dropped. ThreadSanitizer does not model a
    // standalone fence, so there the same order comes from an acquire load of the count.
#ifdef TOVI_UNDER_TSAN
  (void)cell->count.load(std::memory_order_acquire);
#else
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
  delete cell;
}

Engine& engine_of(std::uint64_t handle) noexcept { return *shared(handle)->engine; }

std::weak_ptr<Engine> observe(std::uint64_t handle) noexcept { return shared(handle)->engine; }

}  // namespace tovi::ffi::handle
