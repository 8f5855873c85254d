#pragma once
// The application's engine object: one counted reference to the engine, held as the 64-bit
// handle the engine library hands out, and the engine's operations as typed synchronous calls.
//
// Every operation: the contract check (contract.h), a new reference through cloneHandle()
// before any argument is touched, each string, optional and record argument in an engine-owned
// buffer of its own, one call of the operation's entry (which consumes the reference and the
// buffers), then the status and the result (engine_call.h). version(), evaluateFrame() and
// recoveredSegments() declare no error: any failure of theirs stops the process. The others
// throw ToviError and InterfaceError; after a throw the object is unchanged and usable.
//
// The object holds nothing but its handle, so one object may serve any number of threads at
// once: each call works on its own reference, buffers and status.
#include <cstdint>
#include <memory>
#include <string>

#include <tovi/app/core/engine_protocol.h>

namespace tovi::app {

class Engine : public EngineProtocol {
 public:
  struct NoHandle {};

  // Opens the engine on the data directory; throws the engine's ToviError, leaving nothing open.
  static std::shared_ptr<Engine> open(const std::string& dataDir);

  // Takes over the reference `handle` stands for (the caller hands its own over).
  explicit Engine(std::uint64_t handle) noexcept : handle_(handle) {}
  // An object with no engine behind it (handle 0), for doubles that replace every operation.
  // None of its inherited operations may be called.
  explicit Engine(NoHandle) noexcept : handle_(0) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Releases the object's own reference; a failure stops the process.
  ~Engine() override;

  std::uint64_t handle() const noexcept { return handle_; }

  // A new reference to the same engine, owned by the caller, who must hand it to an entry that
  // consumes it or release it. A failure stops the process.
  virtual std::uint64_t cloneHandle();

#define TOVI_GEN_OVERRIDE(name, iface, R, throws) R iface(TOVI_APP_PARAMS(name)) override;
  TOVI_FFI_OPERATIONS(TOVI_GEN_OVERRIDE)
#undef TOVI_GEN_OVERRIDE

 private:
  const std::uint64_t handle_;
};

}  // namespace tovi::app
