/*
 * Checks the format-code values, an empty size, that a copy owns its pixels, pool reuse by size
 * and its idle cap, and that pooled buffers survive threads and their pool.
 */
#include "tovi/pixels/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace tovi::pixels;

TEST(PixelBuffer, FormatCodesAndEmptySizes) {
  EXPECT_EQ(kBGRA, 1111970369u);
  EXPECT_EQ(k420v, 875704438u);
  PixelBuffer empty(0, 10);
  EXPECT_EQ(empty.data(), nullptr);
  PixelBuffer one(3, 2);
  ASSERT_NE(one.data(), nullptr);
  EXPECT_GE(one.bytesPerRow(), 12u);
}

TEST(PixelBuffer, CopyOwnsItsPixels) {
  PixelBuffer source(5, 3);
  for (int y = 0; y < 3; ++y) std::memset(source.row(y), 10 + y, 20);
  auto copy = copyOf(source);
  // Clearing the source after copying shows the copy holds its own memory: its row 1 keeps 11.
  std::memset(source.row(1), 0, 20);
  EXPECT_EQ(copy->row(1)[19], 11);
  EXPECT_EQ(copy->row(2)[0], 12);
}

TEST(PixelBufferPool, RecyclesBuffersOfTheSameSizeOnly) {
  PixelBufferPool pool(2);
  const std::uint8_t* first = nullptr;
  {
    auto a = pool.acquire(8, 8);
    first = a->data();
  }
  EXPECT_EQ(pool.idleCount(), 1u);
  auto again = pool.acquire(8, 8);
  // The same address shows the idle 8x8 buffer was handed back instead of a new one.
  EXPECT_EQ(again->data(), first);
  EXPECT_EQ(pool.idleCount(), 0u);
  auto other = pool.acquire(4, 4);
  EXPECT_NE(other->data(), first);
  std::vector<PixelBufferRef> many;
  for (int i = 0; i < 5; ++i) many.push_back(pool.acquire(2, 2));
  many.clear();
  // Releasing five 2x2 buffers at once fills the idle list to its cap of two; the other three are
  // freed.
  EXPECT_EQ(pool.idleCount(), 2u);  // keeps at most two idle
}

TEST(PixelBufferPool, BuffersOutliveThePoolAndCrossThreads) {
  PixelBufferRef kept;
  {
    PixelBufferPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&pool] {
        for (int i = 0; i < 200; ++i) {
          auto b = pool.acquire(16, 16);
          b->row(15)[63] = std::uint8_t(i);
        }
      });
    for (auto& t : threads) t.join();
    kept = pool.acquire(16, 16);
  }
  // Writing after the pool's scope shows the deleter copes with the pool being gone.
  kept->row(0)[0] = 1;  // still valid after the pool is gone
  SUCCEED();
}
