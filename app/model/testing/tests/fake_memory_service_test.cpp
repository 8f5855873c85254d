/*
 * Tests the fake memory service the way view models use it. Calls stay suspended until the test
 * resolves or fails them in any chosen order, with io_context::poll() running the posted
 * completions. Status streams start with the latest status, then deliver only the newest one to
 * waiting readers, and close when their readers finish.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tovi/model/memory_conventions.h"
#include "tovi/model/memory_errors.h"
#include "tovi/model/testing/fake_memory_service.h"

namespace {

using namespace tovi::model;
using tovi::model::testing::FakeMemoryService;

// Only the moment id is set, which is all the assertions read.
SearchHit hit(std::int64_t id) {
  SearchHit h;
  h.moment.id = id;
  return h;
}

// A search's outcome as the caller saw it.
struct Outcome {
  std::optional<std::vector<SearchHit>> hits;
  std::string error;
};

// Arguments are brace-initialised in the co_await expression on purpose: view models write calls
// this way, and the argument types must survive it. Texts are built at run time so that a
// double destruction touches freed memory.
asio::awaitable<void> runSearch(MemoryService& memory, QString text, Outcome& out) {
  try {
    out.hits = co_await memory.search(
        {text, AppRef{QString::fromUtf8("org.gnome.Nautilus"), QString::fromUtf8("Files")}}, 60);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
}

TEST(FakeMemoryService, CallsWaitUntilTheTestCompletesThemInAnyOrder) {
  asio::io_context io;
  FakeMemoryService memory;
  Outcome first, second;
  bool recordingSet = false;
  bool trackLoaded = false;
  // Spawned coroutines do nothing until the context is polled.
  asio::co_spawn(io, runSearch(memory, QString::fromUtf8("old"), first), asio::detached);
  asio::co_spawn(io, runSearch(memory, QString::fromUtf8("new"), second), asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await memory.setRecording(false);
        recordingSet = true;
        TimelineTrack track =
            co_await memory.timelineTrack({dateFromMilliseconds(0), dateFromMilliseconds(1000)});
        trackLoaded = track.isEmpty();
      },
      asio::detached);
  // The first poll runs each coroutine up to its first suspension. Both searches and setRecording
  // are recorded, but timelineTrack is not yet, because it is only reached after setRecording
  // resumes.
  io.poll();

  ASSERT_EQ(memory.searchCalls.count(), 2u);
  EXPECT_EQ(std::get<0>(memory.searchCalls.arguments(0)).text, QStringLiteral("old"));
  EXPECT_EQ(std::get<0>(memory.searchCalls.arguments(0)).app->name, QStringLiteral("Files"));
  EXPECT_EQ(std::get<1>(memory.searchCalls.arguments(1)), 60);
  EXPECT_EQ(std::get<0>(memory.setRecordingCalls.arguments(0)), false);
  EXPECT_FALSE(first.hits || second.hits || recordingSet);

  // The newer request answers first; the older one fails afterwards.
  memory.searchCalls.resolve(1, {hit(7)});
  io.poll();
  ASSERT_TRUE(second.hits);
  EXPECT_EQ(second.hits->front().id(), 7);
  EXPECT_FALSE(first.hits);
  EXPECT_TRUE(first.error.empty());

  // The error is carried as an exception and rethrown inside the caller, where runSearch catches
  // it.
  memory.searchCalls.fail(0, LiveMemoryError(LiveMemoryError::Kind::historyChanged));
  memory.setRecordingCalls.resolve(0);
  io.poll();
  EXPECT_EQ(first.error, "The history changed while the image was loading.");
  EXPECT_TRUE(recordingSet);
  // The track request exists only now, because setRecording's completion let that coroutine move
  // on.
  ASSERT_EQ(memory.timelineTrackCalls.count(), 1u);
  EXPECT_EQ(std::get<0>(memory.timelineTrackCalls.arguments(0)).upper, dateFromMilliseconds(1000));
  memory.timelineTrackCalls.resolve(0, TimelineTrack());
  io.poll();
  EXPECT_TRUE(trackLoaded);
  EXPECT_EQ(memory.searchCalls.pendingCount(), 0u);
  // A second completion of the same call throws because its completion was already taken.
  EXPECT_THROW(memory.searchCalls.resolve(0, {}), std::logic_error);
}

TEST(FakeMemoryService, StatusStreamsStartWithTheLatestAndKeepTheNewest) {
  asio::io_context io;
  FakeMemoryService memory;
  std::vector<RecorderStatus> seenA, seenB;
  auto listen = [&](std::vector<RecorderStatus>& seen, int count) -> asio::awaitable<void> {
    auto stream = memory.status();
    for (int i = 0; i < count; ++i) {
      std::optional<RecorderStatus> status = co_await stream->next();
      seen.push_back(*status);
    }
  };
  asio::co_spawn(io, listen(seenA, 3), asio::detached);
  // The first next() returns the initial stopped status at once; the listener then parks on its
  // second next().
  io.poll();
  ASSERT_EQ(seenA, std::vector{RecorderStatus::stopped()});

  // This status wakes A's parked reader and is also the latest status, which B's new stream starts
  // with. After the poll, A has 2 statuses and B has 1.
  memory.setStatus(RecorderStatus::recording());
  asio::co_spawn(io, listen(seenB, 2), asio::detached);
  io.poll();
  EXPECT_EQ(seenB, std::vector{RecorderStatus::recording()});
  EXPECT_EQ(seenA.size(), 2u);

  // Both are waiting now; the change reaches both and they finish, closing their streams.
  memory.setStatus(RecorderStatus::paused(std::nullopt));
  io.poll();
  EXPECT_EQ(seenA.back(), RecorderStatus::paused(std::nullopt));
  EXPECT_EQ(seenB.back(), RecorderStatus::paused(std::nullopt));
  EXPECT_EQ(memory.openStatusStreams(), 0u);
}

}  // namespace
