// The one-time contract check: both halves agree when built together, a difference is found in
// order and stops the process at the first call before any entry runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include <tovi/app/core/contract.h>
#include <tovi/app/core/engine.h>

#include "engine_fakes.h"
#include "tovi_test_util.h"

namespace tovi::app {
namespace {

namespace fs = std::filesystem;

std::size_t positionOf(std::string_view function) {
  for (std::size_t i = 0; i < std::size(kChecksumOrder); ++i) {
    if (kChecksumOrder[i].function == function) return i;
  }
  return std::size(kChecksumOrder);
}

ExpectedContract withTimelineTrackChanged() {
  ExpectedContract expected = builtContract();
  expected.checksums[positionOf("tovi_ffi_checksum_method_engine_timeline_track")] ^= 1;
  return expected;
}

// The contract functions of a library loaded on its own, in place of the linked ones.
class LoadedContract {
 public:
  explicit LoadedContract(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedContract() {
    if (handle_) ::dlclose(handle_);
  }
  LoadedContract(const LoadedContract&) = delete;
  LoadedContract& operator=(const LoadedContract&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  EngineEntries entries() const {
    EngineEntries e = linkedEngineEntries();
    e.contractVersion = reinterpret_cast<decltype(e.contractVersion)>(
        ::dlsym(handle_, "tovi_ffi_contract_version"));
    for (std::size_t i = 0; i < std::size(kChecksumOrder); ++i) {
      const std::string name(kChecksumOrder[i].function);
      e.checksums[i] = reinterpret_cast<std::uint16_t (*)()>(::dlsym(handle_, name.c_str()));
    }
    return e;
  }

 private:
  void* handle_;
};

TEST(ContractCheck, ALibraryBuiltFromAChangedRecordIsRefused) {
  const LoadedContract changed(TOVI_CHANGED_CONTRACT_LIBRARY);
  ASSERT_TRUE(changed.loaded()) << ::dlerror();
  const EngineEntries entries = changed.entries();
  for (const auto& checksum : entries.checksums) ASSERT_NE(checksum, nullptr);
  // Its thumbnail has a field more: evaluate_frame, the first function carrying it, differs.
  const ContractCheck check = checkContract(entries, builtContract());
  EXPECT_EQ(check.result, ContractCheck::Result::checksumMismatch);
  EXPECT_EQ(check.function, "tovi_ffi_checksum_method_engine_evaluate_frame");
  // The functions that do not carry the record agree, so the check is about the change alone.
  EXPECT_EQ(entries.checksums[positionOf("tovi_ffi_checksum_method_engine_end_span")](),
            builtContract().checksums[positionOf("tovi_ffi_checksum_method_engine_end_span")]);
}

TEST(ContractCheck, TheCheckOrderIsTheOperationListThenTheConstructor) {
  ASSERT_EQ(std::size(kChecksumOrder), kOperationCount + 1);
  std::size_t i = 0;
#define TOVI_GEN_EXPECT_ORDER(name, iface, R, throws) \
  EXPECT_EQ(kChecksumOrder[i++].function, "tovi_ffi_checksum_method_engine_" #name);
  TOVI_FFI_OPERATIONS(TOVI_GEN_EXPECT_ORDER)
#undef TOVI_GEN_EXPECT_ORDER
  EXPECT_EQ(kChecksumOrder[i].function, "tovi_ffi_checksum_constructor_engine_open");
}

TEST(ContractCheck, StopsReadingAtTheFirstDifference) {
  static std::size_t reads = 0;
  EngineEntries counted = linkedEngineEntries();
  // Every checksum read is counted; the open checksum comes last.
  for (auto& checksum : counted.checksums) {
    checksum = [] {
      ++reads;
      return std::uint16_t{0};
    };
  }
  ExpectedContract expected{};
  expected.version = kContractVersion;
  expected.checksums[3] = 1;
  reads = 0;
  ContractCheck check = checkContract(counted, expected);
  EXPECT_EQ(check.result, ContractCheck::Result::checksumMismatch);
  EXPECT_EQ(check.function, "tovi_ffi_checksum_method_engine_begin_span");
  EXPECT_EQ(reads, 4u);

  expected.version = kContractVersion + 1;
  reads = 0;
  check = checkContract(counted, expected);
  EXPECT_EQ(check.result, ContractCheck::Result::versionMismatch);
  EXPECT_EQ(reads, 0u) << "no checksum is read after a version mismatch";
}

// The check's result is kept for the life of the process, so every death test below runs in a
// fresh one that sets its expectation before its first call.
class ContractDeath : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  tovi::test::TempDir tmp;
};

TEST_F(ContractDeath, AChecksumMismatchStopsTheFirstOpenBeforeTheEngineRuns) {
  EXPECT_DEATH(
      {
        expectContractForTesting(withTimelineTrackChanged());
        Engine::open(tmp.path().string());
      },
      "checksum mismatch at tovi_ffi_checksum_method_engine_timeline_track.*try cleaning and "
      "rebuilding your project");
  EXPECT_FALSE(fs::exists(tmp.path() / "tovi.sqlite")) << "the engine never opened";
}

TEST_F(ContractDeath, AChecksumMismatchStopsTheFirstOperationBeforeItsEntryRuns) {
  const std::string dir = tmp.path().string();
  EXPECT_DEATH(
      {
        expectContractForTesting(withTimelineTrackChanged());
        // A handle made without the check, as another part of the process might hold.
        ToviFfiCallStatus status{};
        const std::vector<std::uint8_t> bytes(dir.begin(), dir.end());
        const ToviFfiBuffer path = tovi::app::test::engineOwned(bytes);
        Engine engine(tovi_ffi_fn_constructor_engine_open(path, &status));
        engine.beginSegment("segments/a.mp4", 1000, 640, 480);
      },
      "checksum mismatch");
  // Reopened, the engine has no segment to repair: beginSegment never reached it.
  const auto engine = Engine::open(dir);
  EXPECT_TRUE(engine->recoveredSegments().empty());
}

TEST_F(ContractDeath, AVersionMismatchStopsTheProcess) {
  EXPECT_DEATH(
      {
        ExpectedContract expected = builtContract();
        expected.version += 1;
        expectContractForTesting(expected);
        Engine::open(tmp.path().string());
      },
      "contract version mismatch.*try cleaning and rebuilding your project");
}

}  // namespace
}  // namespace tovi::app
