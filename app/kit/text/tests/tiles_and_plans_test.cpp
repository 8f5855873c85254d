/*
 * Checks how frames become tile hashes and how changed tiles become read plans.
 * TileSignature::make cuts a BGRA view into a grid of 32-pixel tiles, hashing each tile's row
 * bytes and skipping row padding. changedTiles compares two signatures of the same size tile by
 * tile. ReadPlan::make turns the changed tiles and the previous lines into regions: a core to
 * replace and a wider read rectangle. merge then swaps the lines inside each core for the newly
 * recognized ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tovi/text/read_plan.h"
#include "tovi/text/tile_signature.h"

namespace tovi::text {
namespace {

// A BGRA picture of its own, with optional row padding.
struct Picture {
  int width, height;
  std::ptrdiff_t stride;
  std::vector<std::uint8_t> bytes;
  // Every byte starts at 0x80, so two pictures of the same size hash alike until a byte is set;
  // the stride is the padding plus 4 bytes a pixel.
  Picture(int w, int h, int padding = 0)
      : width(w),
        height(h),
        stride(std::ptrdiff_t(w) * 4 + padding),
        bytes(std::size_t(stride * h), 0x80) {}
  ocr::BgraView view() const { return {bytes.data(), width, height, stride}; }
  // Writes only the first byte of pixel (x, y), enough to change the hash of the one tile that
  // holds it.
  void set(int x, int y, std::uint8_t value) { bytes[std::size_t(y * stride + x * 4)] = value; }
};

constexpr std::uint64_t kBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

TEST(TileSignature, GridFollowsTheFrameSize) {
  // Partial tiles count: 1920 / 32 = 60 columns, and 1080 / 32 = 33.75 rounds up to 34 rows; 100
  // pixels give 4.
  const auto big = TileSignature::make(Picture(1920, 1080).view());
  ASSERT_TRUE(big);
  EXPECT_EQ(big->columns, 60);
  EXPECT_EQ(big->rows, 34);
  EXPECT_EQ(big->hashes.size(), 60u * 34u);
  const auto small = TileSignature::make(Picture(100, 100).view());
  ASSERT_TRUE(small);
  EXPECT_EQ(small->columns, 4);
  EXPECT_EQ(small->rows, 4);
  EXPECT_FALSE(TileSignature::make(ocr::BgraView{}));
  // A stride of 39 is less than the 10 x 4 = 40 bytes a row needs, so make refuses the view.
  EXPECT_FALSE(TileSignature::make(
      ocr::BgraView{Picture(10, 10).bytes.data(), 10, 10, 39}));  // rows too short
}

TEST(TileSignature, HashesWholeWordsThenTrailingBytesPerRow) {
  // A 5-pixel-wide frame of one row: two 8-byte words, then 4 single bytes.
  Picture p(5, 1);
  for (std::size_t i = 0; i < 20; ++i) p.bytes[i] = std::uint8_t(i + 1);
  std::uint64_t h = kBasis;
  for (int word = 0; word < 2; ++word) {
    std::uint64_t w = 0;
    // Assembles each word with byte 0 lowest, so the 20 row bytes hash as two 8-byte words and
    // then 4 single bytes.
    for (int b = 7; b >= 0; --b) w = (w << 8) | p.bytes[std::size_t(word * 8 + b)];
    h = (h ^ w) * kPrime;
  }
  for (std::size_t i = 16; i < 20; ++i) h = (h ^ p.bytes[i]) * kPrime;
  EXPECT_EQ(TileSignature::make(p.view())->hashes, std::vector<std::uint64_t>{h});

  // Row padding is never read.
  Picture a(37, 3, 12), b(37, 3, 12);
  // Byte 153 of each 160-byte row lies past the 148 pixel bytes, in the padding.
  for (int y = 0; y < 3; ++y) b.bytes[std::size_t(y * b.stride + 37 * 4 + 5)] = 0x11;
  EXPECT_EQ(TileSignature::make(a.view()), TileSignature::make(b.view()));
}

TEST(TileSignature, ChangedTilesMarkOnlyWhatDiffers) {
  Picture a(100, 70), b(100, 70);
  // Pixel (70, 40) falls in column 70 / 32 = 2 and row 40 / 32 = 1 of a 4 x 3 grid, so only tile 6
  // differs.
  b.set(70, 40, 0);  // column 2, row 1
  const auto sa = *TileSignature::make(a.view());
  const auto changed = TileSignature::make(b.view())->changedTiles(sa);
  ASSERT_TRUE(changed);
  for (std::size_t i = 0; i < changed->size(); ++i) EXPECT_EQ((*changed)[i], i == 1 * 4 + 2) << i;
  // Signatures of different frame sizes have no tile-by-tile comparison, and changedTiles returns
  // nothing.
  EXPECT_FALSE(TileSignature::make(Picture(1920, 1200).view())
                   ->changedTiles(*TileSignature::make(Picture(1920, 1080).view())));
}

TileSignature gridOf(int width, int height) {
  return *TileSignature::make(Picture(width, height).view());
}

std::vector<bool> changedAt(const TileSignature& s,
                            std::initializer_list<std::pair<int, int>> tiles) {
  std::vector<bool> changed(std::size_t(s.columns * s.rows), false);
  for (auto [c, r] : tiles) changed[std::size_t(r * s.columns + c)] = true;
  return changed;
}

RecognizedLine line(const char* text, QRectF box) {
  return {QString::fromUtf8(text), box, TextSource::ocr, true};
}

TEST(ReadPlan, IdenticalFramesPlanNoReadAndKeepThePreviousLines) {
  const auto s = gridOf(1920, 1080);
  const auto previous = std::vector{line("Kept", {0.1, 0.1, 0.2, 0.02})};
  // A signature compared with itself marks no tile, so no region is read and merge returns the
  // previous lines as they are.
  const auto plan = ReadPlan::make(*s.changedTiles(s), s, previous);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->regions.empty());
  EXPECT_EQ(plan->merge(previous, {}), previous);
}

TEST(ReadPlan, NearbyTilesJoinAndPartsFarApartAreReadApart) {
  const auto s = gridOf(3200, 3200);  // 100 x 100 tiles of 0.01
  const auto near = ReadPlan::make(changedAt(s, {{10, 10}, {12, 10}}), s, {});
  ASSERT_TRUE(near);
  ASSERT_EQ(near->regions.size(), 1u);
  EXPECT_EQ(near->regions[0].core, QRectF(0.10, 0.10, 0.03, 0.01));
  // Two clusters a tile apart (their read rectangles meet) join; one far away stays apart.
  const auto apart = ReadPlan::make(changedAt(s, {{10, 10}, {13, 10}, {60, 70}}), s, {});
  ASSERT_TRUE(apart);
  ASSERT_EQ(apart->regions.size(), 2u);
  EXPECT_EQ(apart->regions[0].core, QRectF(0.10, 0.10, 0.04, 0.01));
  EXPECT_EQ(apart->regions[0].read, QRectF(0.09, 0.09, 0.06, 0.03));
  EXPECT_EQ(apart->regions[1].core, QRectF(0.60, 0.70, 0.01, 0.01));
  // Two blocks three rows apart join: the rows between add less than the blocks cover.
  std::vector<bool> blocks(100 * 100, false);
  for (const int r : {20, 21, 22, 26, 27, 28})
    for (int c = 20; c < 30; ++c) blocks[std::size_t(r * 100 + c)] = true;
  const auto joined = ReadPlan::make(blocks, s, {});
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->regions.size(), 1u);
  EXPECT_EQ(joined->regions[0].core, QRectF(0.20, 0.20, 0.10, 0.09));
  // Many scattered changes are joined down to a few regions.
  std::vector<bool> scattered(100 * 100, false);
  // Twelve tiles eight apart on the diagonal are too far apart for their margins to meet, yet only
  // 8 regions come out.
  for (int i = 0; i < 12; ++i) scattered[std::size_t((8 * i) * 100 + 8 * i)] = true;
  const auto many = ReadPlan::make(scattered, s, {});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->regions.size(), 8u);
}

TEST(ReadPlan, CoreGrowsOverPreviousLinesItReaches) {
  const auto s = gridOf(3200, 3200);
  // A changed tile at (0.50, 0.50); a line ending 0.014 to its left (reach 1.5 x 0.01 = 0.015)
  // is taken whole, and a line reached only by the grown core in the same pass too.
  const std::vector<RecognizedLine> previous = {
      line("Left of the change", {0.30, 0.50, 0.186, 0.01}),
      line("Under the grown part", {0.30, 0.512, 0.05, 0.01}),
      line("Far away", {0.80, 0.80, 0.1, 0.01}),
  };
  const auto plan = ReadPlan::make(changedAt(s, {{50, 50}}), s, previous);
  ASSERT_TRUE(plan);
  // The first line is 0.014 from the core, within reach, so the core widens to 0.30; the second
  // line, 0.002 below, then stretches it down to 0.522.
  EXPECT_EQ(plan->regions[0].core, QRectF(0.30, 0.50, 0.21, 0.022));
}

TEST(ReadPlan, ReadRectangleIsClippedAndLargeChangesReadTheWholeFrame) {
  const auto s = gridOf(3200, 3200);
  const auto corner = ReadPlan::make(changedAt(s, {{0, 0}}), s, {});
  // The one-tile margin around tile (0, 0) would start at -0.01 and is clipped to the frame's
  // edge.
  EXPECT_EQ(corner->regions[0].read, QRectF(0, 0, 0.02, 0.02));
  const auto block = [&](int from, int to) {
    std::vector<bool> changed(100 * 100, false);
    for (int r = from; r <= to; ++r)
      for (int c = from; c <= to; ++c) changed[std::size_t(r * 100 + c)] = true;
    return changed;
  };
  // Core 0.96 x 0.96 plus margins, clipped: 0.97 x 0.97 > 0.9 of the frame.
  EXPECT_FALSE(ReadPlan::make(block(2, 97), s, {}));
  // Just under the threshold a plan is still made.
  EXPECT_TRUE(ReadPlan::make(block(5, 92), s, {}));
}

TEST(ReadPlan, MergeReplacesTheCoreOnly) {
  ReadPlan plan;
  // One region whose read rectangle adds 0.02 on each side of its core.
  plan.regions.push_back({QRectF(0.4, 0.4, 0.2, 0.2), QRectF(0.38, 0.38, 0.24, 0.24)});
  const std::vector<RecognizedLine> previous = {
      line("Outside", {0.1, 0.1, 0.2, 0.02}),
      line("Overlaps by a pixel", {0.2, 0.45, 0.2005, 0.02}),
      line("In the margin", {0.385, 0.7, 0.01, 0.01}),
  };
  const std::vector<RecognizedLine> recognized = {
      line("New inside", {0.45, 0.45, 0.1, 0.02}),
      line("Centred in the margin", {0.59, 0.30, 0.02, 0.02}),
  };
  // The first previous line lies outside the core and the third lies only in the margin, so both
  // stay. The second reaches 0.0005 into the core and is dropped. Of the recognized lines, only
  // the one inside the core is taken, after the kept ones.
  const auto merged = plan.merge(previous, recognized);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].text, QStringLiteral("Outside"));
  EXPECT_EQ(merged[1].text, QStringLiteral("In the margin"));
  EXPECT_EQ(merged[2].text, QStringLiteral("New inside"));
}

}  // namespace
}  // namespace tovi::text
