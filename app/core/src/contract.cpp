/*
 * Implements the contract check. builtContract gathers this build's version and checksums, and
 * checkContract reads the library's values through the current entry table.
 * ensureToviFfiInitialized runs the check once and turns a mismatch into a fatal error. A test
 * override replaces the built values, but only when it is set before the first check, because the
 * result is kept in a function-local static.
 */
#include <tovi/app/core/contract.h>

#include <optional>
#include <string>

#include <tovi/app/core/fatal.h>

namespace tovi::app {
namespace {

constexpr std::string_view kAdvice = "try cleaning and rebuilding your project";

std::optional<ExpectedContract>& expectedOverride() {
  // Empty unless a test set it; when empty, the built contract is used.
  static std::optional<ExpectedContract> expected;
  return expected;
}

ContractCheck runCheck() {
  const std::optional<ExpectedContract>& expected = expectedOverride();
  // The library's side is read through engineEntries(), so a table installed before the first
  // check supplies it.
  return checkContract(engineEntries(), expected ? *expected : builtContract());
}

}  // namespace

ExpectedContract builtContract() {
  ExpectedContract contract;
  contract.version = kContractVersion;
  for (std::size_t i = 0; i < std::size(kChecksumOrder); ++i)
    contract.checksums[i] = kChecksumOrder[i].value();
  return contract;
}

ContractCheck checkContract(const EngineEntries& entries, const ExpectedContract& expected) {
  // The version is compared first, and on a mismatch no checksum function is called.
  if (entries.contractVersion() != expected.version)
    return {ContractCheck::Result::versionMismatch, {}};
  for (std::size_t i = 0; i < expected.checksums.size(); ++i) {
    // Checksums are read one at a time, and the first disagreement ends the loop. Example: a
    // difference at index 3 costs four reads.
    if (entries.checksums[i]() != expected.checksums[i]) {
      return {ContractCheck::Result::checksumMismatch, kChecksumOrder[i].function};
    }
  }
  return {};
}

void ensureToviFfiInitialized() {
  // The static is initialized exactly once; threads that race here wait for that to finish, so the
  // check never runs twice and is never seen half-done.
  static const ContractCheck check = runCheck();
  switch (check.result) {
    case ContractCheck::Result::ok: return;
    case ContractCheck::Result::versionMismatch:
      fatalError(
          "Engine interface contract version mismatch: the application and the engine library were "
          "built for different calling conventions; " +
          std::string(kAdvice));
    case ContractCheck::Result::checksumMismatch:
      fatalError("Engine interface checksum mismatch at " + std::string(check.function) +
                 ": the application and the engine library were built from different interface "
                 "definitions; " +
                 std::string(kAdvice));
  }
}

// This has an effect only before the static in ensureToviFfiInitialized is initialized.
void expectContractForTesting(const ExpectedContract& expected) { expectedOverride() = expected; }

}  // namespace tovi::app
