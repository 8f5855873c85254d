/*
 * Tests Engine::open_read_only. A reader opened beside a writing engine on the same directory sees
 * its rows and later writes, repairs none of them, creates no folders and refuses writes. A
 * missing directory, or a database at another schema version, is refused and left unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "day_fixture.h"
#include "engine_test_util.h"
#include "tovi/ffi/engine.h"
#include "tovi/store/reads.h"
#include "tovi_test_util.h"

namespace {

namespace fs = std::filesystem;
using tovi::ffi::Engine;
using tovi::ffi::FfiTextLine;
using tovi::ffi::ToviError;
using Kind = tovi::ffi::ToviError::Kind;
using namespace tovi::ffi::test;

// A reader beside a running recorder sees what was written and repairs nothing of it.
TEST(EngineReadOnly, ReadsBesideARunningRecorderWithoutRepairing) {
  tovi::test::TempDir tmp;
  const auto dir = tmp.path() / "data";
  auto writer = Engine::open(dir.string());
  const int64_t segment = writer->begin_segment("segments/a.mp4", kMidnight, 100, 100);
  const int64_t span = writer->begin_span("b", "B", std::nullopt, std::nullopt, kMidnight);
  auto frame = bare_frame(segment, kMidnight + kMinute);
  frame.lines = {FfiTextLine{.text = "quarterly invoice",
                             .x = 0,
                             .y = 0,
                             .w = 10,
                             .h = 10,
                             .source = tovi::ffi::FfiLineSource::Ocr}};
  writer->record_frame(frame);
  // The segments folder is removed so that any attempt by the reader to recreate it would show up.
  fs::remove_all(dir / "segments");

  auto reader = Engine::open_read_only(dir.string());
  EXPECT_EQ(reader->search("invoice", 10, "UTC").size(), 1u);
  EXPECT_EQ(reader->storage().frame_count, 1u);
  EXPECT_TRUE(reader->recovered_segments().empty());
  EXPECT_FALSE(fs::exists(dir / "segments")) << "no folder created";
  // The writer's segment is still open as seen through the reader, because the reader ran no
  // repair.
  ASSERT_TRUE(tovi::ffi::EngineTesting::store(*reader).open_segment());
  EXPECT_EQ(tovi::ffi::EngineTesting::store(*reader).open_segment()->id, segment);
  const auto spans =
      tovi::ffi::EngineTesting::store(*reader).spans_in_range(kMidnight, kMidnight + kHour);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].ended_at, std::nullopt) << "the live span stays open";
  // A write through the reader is a Database error, not InvalidInput.
  expect_error([&] { reader->end_span(span, kMidnight + kHour); }, Kind::Database,
               "store is read-only");

  // The recorder goes on writing, and the reader sees it.
  writer->record_frame(bare_frame(segment, kMidnight + 2 * kMinute));
  // The reader sees a frame written after it opened.
  EXPECT_EQ(reader->storage().frame_count, 2u);
}

TEST(EngineReadOnly, RefusesMissingMemoryAndOtherSchemaVersions) {
  tovi::test::TempDir tmp;
  expect_error([&] { Engine::open_read_only((tmp.path() / "none").string()); }, Kind::NotFound,
               "no memory at " + (tmp.path() / "none").string());
  // The refused open created nothing at the missing path.
  EXPECT_FALSE(fs::exists(tmp.path() / "none"));

  {
    auto store = tovi::store::Store::open(tmp.path() / "old" / "tovi.sqlite");
    // Setting user_version to 4 gives the database a schema version other than the 5 that the
    // reader accepts.
    store->with_writer([](tovi::store::db::Connection& c) { c.exec("PRAGMA user_version = 4"); });
  }
  try {
    Engine::open_read_only((tmp.path() / "old").string());
    ADD_FAILURE();
  } catch (const ToviError& e) {
    EXPECT_EQ(e.kind(), Kind::Database);
    EXPECT_THAT(e.message(), ::testing::HasSubstr("its schema version is 4, this version reads 5"));
  }
  // Nothing was migrated: still refused.
  EXPECT_THROW(tovi::store::Store::open_read_only(tmp.path() / "old" / "tovi.sqlite"),
               tovi::store::StoreError);
}

}  // namespace
