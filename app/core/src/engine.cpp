/*
 * Implements Engine. Each generated operation goes through callOperation, which runs the contract
 * check, takes a fresh reference, lowers the arguments into a tuple of C forms, calls the entry
 * from the current table and lifts the result. open, the destructor and cloneHandle call
 * makeEngineCall directly. Operations that declare no error run inside stopOnError, so any failure
 * of theirs ends the process.
 */
#include <tovi/app/core/engine.h>

#include <tuple>

#include <tovi/app/core/engine_call.h>

namespace tovi::app {
namespace {

// One operation's call, given its entry in the table and a maker of its arguments' C forms.
template <class R, bool DeclaresError, class Entry, class MakeArguments>
R callOperation(Engine& engine, Entry EngineEntries::Methods::*entry,
                MakeArguments&& makeArguments) {
  ensureToviFfiInitialized();
  // The reference is taken before any argument buffer exists, so a failing clone, which stops the
  // process, leaves no buffer behind. The entry consumes the reference.
  const std::uint64_t reference = engine.cloneHandle();
  // Arguments are lowered in braced-initializer order, which C++ evaluates left to right. Each
  // non-numeric argument becomes its own engine buffer, and the entry consumes it.
  auto arguments = makeArguments();
  const auto perform = [&]() -> R {
    auto call = [&](ToviFfiCallStatus* status) {
      return std::apply(
          [&](auto... forms) {
            // The table is read at call time, so a table replaced beforehand serves this call.
            return (engineEntries().methods.*entry)(reference, forms..., status);
          },
          arguments);
    };
    if constexpr (std::is_void_v<R>) {
      makeEngineCall<DeclaresError>(call);
    } else {
      // liftResult decodes the result buffer and hands it back to the engine, also when decoding
      // throws.
      return liftResult<R>(makeEngineCall<DeclaresError>(call));
    }
  };
  if constexpr (DeclaresError) {
    return perform();
  } else {
    return stopOnError(perform);
  }
}

}  // namespace

std::shared_ptr<Engine> Engine::open(const std::string& dataDir) {
  ensureToviFfiInitialized();
  // The directory path goes into an engine buffer that the open entry consumes.
  const ToviFfiBuffer dir = lowerArgument<std::string>(dataDir);
  const std::uint64_t handle = makeEngineCall<true>(
      [&](ToviFfiCallStatus* status) { return engineEntries().open(dir, status); });
  // The new object takes over the reference that open returned.
  return std::make_shared<Engine>(handle);
}

Engine::~Engine() {
  // An object made with NoHandle has no reference to release.
  if (handle_ == 0) return;
  stopOnError([&] {
    makeEngineCall<false>(
        [&](ToviFfiCallStatus* status) { engineEntries().freeEngine(handle_, status); });
  });
}

std::uint64_t Engine::cloneHandle() {
  return stopOnError([&] {
    return makeEngineCall<false>(
        [&](ToviFfiCallStatus* status) { return engineEntries().cloneEngine(handle_, status); });
  });
}

#define TOVI_GEN_FORM(T, engine, iface) ::tovi::interface::c_form_t<T>
#define TOVI_GEN_LOWER(T, engine, iface) lowerArgument<T>(iface)
#define TOVI_GEN_OPERATION(name, iface, R, throws)                              \
  R Engine::iface(TOVI_APP_PARAMS(name)) {                                      \
    return callOperation<R, throws>(*this, &EngineEntries::Methods::name, [&] { \
      return std::tuple<TOVI_FFI_ARGS_##name(TOVI_GEN_FORM, TOVI_COMMA)>{       \
          TOVI_FFI_ARGS_##name(TOVI_GEN_LOWER, TOVI_COMMA)};                    \
    });                                                                         \
  }
TOVI_FFI_OPERATIONS(TOVI_GEN_OPERATION)
#undef TOVI_GEN_OPERATION

}  // namespace tovi::app
