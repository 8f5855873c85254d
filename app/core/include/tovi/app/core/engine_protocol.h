#pragma once
// The engine's 29 operations as an abstract interface, in the order of the operation list
// (tovi/interface/operations.def). Application code holds an EngineProtocol, shared by
// reference, so tests can hand it a double; Engine is the one real implementation.
//
// Every operation is synchronous. All but version(), evaluateFrame() and recoveredSegments()
// may throw ToviError (from the engine) or InterfaceError (from the interface itself).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tovi/app/core/records.h>
#include <tovi/interface/c_forms.h>
#include <tovi/interface/entry_points.h>
#include <tovi/interface/operations.def>

namespace tovi::app {

// An operation's parameter list, as EngineProtocol and its implementations declare it.
#define TOVI_APP_PARAM(T, engine, iface) ::tovi::interface::param_t<T> iface
#define TOVI_APP_PARAMS(name) TOVI_FFI_ARGS_##name(TOVI_APP_PARAM, TOVI_COMMA)

#define TOVI_GEN_PURE(name, iface, R, throws) virtual R iface(TOVI_APP_PARAMS(name)) = 0;

class EngineProtocol {
 public:
  virtual ~EngineProtocol() = default;

  TOVI_FFI_OPERATIONS(TOVI_GEN_PURE)
};

#undef TOVI_GEN_PURE

}  // namespace tovi::app
