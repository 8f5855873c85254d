// The one-time contract check: both halves agree when built together, a difference is found in
// order and stops the process at the first call before any entry runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(ContractCheck, BothHalvesOfOneBuildAgree) {
  const ContractCheck check = checkContract(linkedEngineEntries(), builtContract());
  EXPECT_EQ(check.result, ContractCheck::Result::ok);
  EXPECT_EQ(std::size(kChecksumOrder), 29u);
  EXPECT_EQ(kChecksumOrder[0].function, "tovi_ffi_checksum_method_engine_pending_file_count");
  EXPECT_EQ(kChecksumOrder[27].function, "tovi_ffi_checksum_method_engine_timeline_track");
  EXPECT_EQ(kChecksumOrder[28].function, "tovi_ffi_checksum_constructor_engine_open");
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
      "checksum mismatch at tovi_ffi_checksum_method_engine_timeline_track.*try cleaning and rebuilding your project");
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
