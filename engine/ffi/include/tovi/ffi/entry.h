#pragma once
// What every exported entry point does, in this order: take over the handle's reference and
// every argument buffer; decode the arguments in order (the first failure ends the call); run
// the operation; encode its result; release the reference and the buffers. All of it runs under
// the failure guard (call_status.h), so nothing thrown leaves an entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <tovi/ffi/buffer.h>
#include <tovi/ffi/codec.h>
#include <tovi/ffi/fault.h>
#include <tovi/ffi/operations.h>
#include <tovi/interface/c_forms.h>

namespace tovi::ffi::entry {

// One argument as its entry received it. Taking it over never fails; decode() does the checks.
template <class T>
class Argument {
  using Passed = interface::c_form_t<T>;

 public:
  Argument(Passed passed, std::string_view name) noexcept : held_(passed), name_(name) {}

  T decode() const {
    if constexpr (std::is_same_v<T, bool>) {
      return lift_bool_argument(held_, name_);
    } else if constexpr (std::is_integral_v<T>) {
      return held_;
    } else if constexpr (std::is_same_v<T, std::string>) {
      return lift_string_argument(held_);
    } else {
      return lift_argument<T>(held_, name_);
    }
  }

 private:
  std::conditional_t<interface::passes_as_buffer_v<T>, TakenBuffer, Passed> held_;
  std::string_view name_;
};

// Picks what an entry runs: run(Tag<op>, Chosen{}, engine, arguments...). Each operation has a
// runner taking Fallback that calls the facade's member of the operation's name; a runner taking
// Chosen, where one exists, wins over it.
template <Operation>
struct Tag {};
struct Fallback {};
struct Chosen : Fallback {};

// An operation's result in its C form.
template <class R, class V>
interface::c_form_t<R> encode_result(const V& value) {
  if constexpr (std::is_integral_v<R>) {
    return value;
  } else if constexpr (std::is_same_v<R, std::string>) {
    return lower_string(value);
  } else {
    return lower<R>(value);
  }
}

// Runs the operation on the decoded arguments and encodes what it returns as an `R`.
template <class R, class Run, class Values>
interface::c_form_t<R> finish(std::string_view operation, Run&& run, Values& values) {
  if constexpr (std::is_void_v<R>) {
    std::apply(run, values);
  } else {
    return encode_result<R>(std::apply(run, values));
  }
}

}  // namespace tovi::ffi::entry
