/*
 * Checks the bounded stream made by makeStream. The sink side pushes without ever waiting and
 * keeps only the newest values. The stream side is read by a coroutine that co_awaits next until
 * it yields nothing. Each test runs consumers on an io_context and calls test::drain so they catch
 * up before anything is checked. The cases cover values buffered before a reader exists, a reader
 * already waiting, ending by finish or by dropping the last sink copy, the sink learning that the
 * consumer is gone, a stop token ending one wait, and a producer thread racing a reader on a pool.
 */
#include "runtime_test_util.h"
#include "tovi/runtime/stream.h"

#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>
#include <vector>

namespace tovi::runtime {
namespace {

// Spawns a consumer on `io` that appends everything it reads and sets `ended` at the end.
void consume(asio::io_context& io, Stream<int>& stream, std::vector<int>& seen, bool& ended,
             std::stop_token stop = {}) {
  // The coroutine captures by reference, so stream, seen and ended must outlive the drain that
  // runs it. Only the stop token is copied into it.
  asio::co_spawn(
      io,
      [&, stop]() -> asio::awaitable<void> {
        while (auto value = co_await stream.next(stop)) seen.push_back(*value);
        // Reached both when the stream ends and when a stop request ends a single wait, so ended
        // alone doesn't say which of the two happened.
        ended = true;
      },
      asio::detached);
}

TEST(Stream, KeepsTheNewestValuesAndEndsAfterThemWhenFinished) {
  struct Case {
    std::size_t keepNewest;
    std::vector<int> expected;
  };
  // With 1, 2, 3 pushed before any reader: keepNewest 2 leaves {2, 3}, 1 leaves {3}, 0 still hands
  // over the last value 3, and 5 holds all three.
  for (const Case& c : {Case{2, {2, 3}}, Case{1, {3}}, Case{0, {3}}, Case{5, {1, 2, 3}}}) {
    SCOPED_TRACE(c.keepNewest);
    auto [sink, stream] = makeStream<int>(c.keepNewest);
    for (int v : {1, 2, 3}) EXPECT_TRUE(sink.push(v));  // never waits for the consumer
    sink.finish();
    // Once finished, the sink refuses further values and reports it by returning false.
    EXPECT_FALSE(sink.push(4));
    asio::io_context io;
    std::vector<int> seen;
    bool ended = false;
    consume(io, stream, seen, ended);
    test::drain(io);
    EXPECT_EQ(seen, c.expected);
    EXPECT_TRUE(ended);
  }
}

TEST(Stream, AWaitingConsumerGetsEachValueAsItComes) {
  asio::io_context io;
  auto [sink, stream] = makeStream<int>(2);
  std::vector<int> seen;
  bool ended = false;
  consume(io, stream, seen, ended);
  test::drain(io);
  // Nothing is pushed yet, so the consumer is parked inside next rather than ended.
  EXPECT_TRUE(seen.empty());

  sink.push(7);
  test::drain(io);
  EXPECT_EQ(seen, std::vector<int>{7});
  sink.push(8);
  sink.push(9);
  sink.finish();
  test::drain(io);
  EXPECT_EQ(seen, (std::vector<int>{7, 8, 9}));
  EXPECT_TRUE(ended);
}

TEST(Stream, EndsWhenTheLastSinkGoes) {
  asio::io_context io;
  std::vector<int> seen;
  bool ended = false;
  auto [sink, stream] = makeStream<int>(4);
  consume(io, stream, seen, ended);
  {
    auto copy = sink;
    copy.push(1);
    // Assigning back leaves a live copy outside the block, so the copy dying here must not end the
    // stream.
    sink = copy;  // still fed through the other copy
  }
  test::drain(io);
  EXPECT_FALSE(ended);
  { auto gone = std::move(sink); }
  test::drain(io);
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_TRUE(ended);
}

TEST(Stream, DestroyingTheConsumerTurnsTheProducerAway) {
  auto [sink, stream] = makeStream<int>(2);
  int gone = 0;
  sink.onConsumerGone([&] { ++gone; });
  sink.push(1);
  EXPECT_FALSE(sink.isTerminated());
  { auto consumer = std::move(stream); }
  EXPECT_EQ(gone, 1);
  EXPECT_TRUE(sink.isTerminated());
  EXPECT_FALSE(sink.push(2));
  int late = 0;
  sink.onConsumerGone([&] { ++late; });  // registered after the fact: runs at once
  EXPECT_EQ(late, 1);
}

TEST(Stream, StopEndsAWaitingNextButNotTheStream) {
  asio::io_context io;
  auto [sink, stream] = makeStream<int>(2);
  std::stop_source stop;
  std::vector<int> seen;
  bool ended = false;
  consume(io, stream, seen, ended, stop.get_token());
  test::drain(io);
  stop.request_stop();
  test::drain(io);
  EXPECT_TRUE(ended);

  EXPECT_TRUE(sink.push(5));
  ended = false;
  // A second consumer on the same stream still receives 5, showing the stop ended only the earlier
  // wait.
  consume(io, stream, seen, ended);
  sink.finish();
  test::drain(io);
  EXPECT_EQ(seen, std::vector<int>{5});
  EXPECT_TRUE(ended);
}

// A producer thread races a consumer on the pool: whatever is dropped, what arrives is in order
// and the last value always arrives.
TEST(Stream, ProducerRacingAConsumerKeepsOrderAndTheLastValue) {
  asio::thread_pool pool(2);
  constexpr int kValues = 20000;
  for (std::size_t keepNewest : {1u, 2u, 16u}) {
    auto [sink, stream] = makeStream<int>(keepNewest);
    auto reading = asio::co_spawn(pool, test::collect(stream), asio::use_future);
    // The producer holds its own copy while the outer sink stays alive, so here the stream can end
    // only through finish.
    std::thread producer([sink = sink] {
      for (int v = 1; v <= kValues; ++v) sink.push(v);
      sink.finish();
    });
    producer.join();
    ASSERT_EQ(reading.wait_for(test::kGiveUp), std::future_status::ready);
    auto seen = reading.get();
    ASSERT_FALSE(seen.empty());
    // Sorted with no equal neighbours means strictly increasing: nothing reordered and nothing
    // delivered twice, however many values were dropped.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()) &&
                std::adjacent_find(seen.begin(), seen.end()) == seen.end());
    EXPECT_EQ(seen.back(), kValues);
  }
}

}  // namespace
}  // namespace tovi::runtime
