#pragma once
// The one-time contract check: before its first call the application compares the engine
// library's contract version and the checksum of every function with the values it was built
// against, so that halves built from different interface definitions never talk. A mismatch
// stops the process at the first call, before any engine function other than the version and
// checksum functions has run.
#include <array>
#include <cstdint>
#include <string_view>

#include <tovi/app/core/engine_entries.h>
#include <tovi/app/core/operations.h>

namespace tovi::app {

struct ExpectedContract {
  std::uint32_t version = 0;
  std::array<std::uint16_t, std::size(kChecksumOrder)> checksums{};  // in kChecksumOrder
};

// What this build of the application was built against.
ExpectedContract builtContract();

struct ContractCheck {
  enum class Result { ok = 0, versionMismatch = 1, checksumMismatch = 2 };
  Result result = Result::ok;
  std::string_view function;  // the first checksum function that disagreed
};

// Reads the version, then the checksums in order, stopping at the first difference.
ContractCheck checkContract(const EngineEntries& entries, const ExpectedContract& expected);

// Runs the check the first time it is needed (once, also when the first calls race) and stops
// the process when it failed; afterwards it only looks at the kept result.
void ensureToviFfiInitialized();

// For tests: the values the check compares against, in place of builtContract(). Takes effect
// only when set before the first check of the process.
void expectContractForTesting(const ExpectedContract& expected);

}  // namespace tovi::app
