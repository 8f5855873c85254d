// What earlier reads established, tile by tile: screens shown again need no reading, and a line
// is reused only while every tile it lies on is unchanged.
#include "tovi/text/tile_text_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovi::text {
namespace {

// A 128 x 64 frame: 4 x 2 tiles of 32 pixels, with the given hashes, row-major.
TileSignature screen(std::vector<std::uint64_t> hashes) {
  TileSignature s;
  s.width = 128;
  s.height = 64;
  s.columns = 4;
  s.rows = 2;
  s.hashes = std::move(hashes);
  return s;
}

RecognizedLine line(const char* text, QRectF box) {
  return {QString::fromUtf8(text), box, TextSource::ocr, true};
}

// Tiles: (0, 0) to (3, 0) on the top row, (0, 1) to (3, 1) below.
const QRectF kTopRow(0.0, 0.1, 1.0, 0.3);       // on all four top tiles
const QRectF kLowerLeft(0.0, 0.6, 0.45, 0.3);   // on (0, 1) and (1, 1)
const QRectF kLowerRight(0.55, 0.6, 0.4, 0.3);  // on (2, 1) and (3, 1)

std::vector<bool> unknownTiles(std::initializer_list<int> indices) {
  std::vector<bool> out(8, false);
  for (const int i : indices) out[std::size_t(i)] = true;
  return out;
}

TEST(TileTextCache, AScreenShownAgainIsKnownWithoutReading) {
  TileTextCache cache;
  const auto a = screen({1, 2, 3, 4, 5, 6, 7, 8});
  const auto b = screen({11, 12, 13, 14, 15, 16, 17, 18});
  const std::vector<RecognizedLine> textA = {line("title a", kTopRow), line("left a", kLowerLeft)};
  const std::vector<RecognizedLine> textB = {line("title b", kTopRow),
                                             line("right b", kLowerRight)};
  EXPECT_TRUE(cache.known(a).anyUnknown());  // nothing was read yet
  cache.remember(a, textA);
  cache.remember(b, textB);
  // Switching back and forth: both are known, with their lines in reading order.
  for (int round = 0; round < 2; ++round) {
    const auto knownA = cache.known(a);
    EXPECT_FALSE(knownA.anyUnknown());
    EXPECT_EQ(knownA.lines, textA);
    const auto knownB = cache.known(b);
    EXPECT_FALSE(knownB.anyUnknown());
    EXPECT_EQ(knownB.lines, textB);
  }
  // A frame of another size knows nothing.
  TileSignature wide = a;
  wide.width = 160;
  EXPECT_EQ(cache.known(wide).unknown, std::vector<bool>(8, true));
}

TEST(TileTextCache, ALineIsReusedOnlyWhileEveryTileItLiesOnIsUnchanged) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> hashes;
    std::vector<bool> unknown;
    std::vector<const char*> known;
  };
  // Read before: screen a (the whole top line, the lower left line) and screen b, whose top
  // right tile (3) shows what it shows on c, with another line over the top row.
  const Case cases[] = {
      {"nothing changed", {1, 2, 3, 4, 5, 6, 7, 8}, unknownTiles({}), {"top a", "left a"}},
      {"a tile never seen", {1, 2, 3, 4, 5, 6, 7, 99}, unknownTiles({7}), {"top a", "left a"}},
      // Tile 3 was read before (on b), but its line there was b's: a's top line is broken and
      // b's is not whole either, so the tiles under it are read again.
      {"a tile seen under another line",
       {1, 2, 3, 14, 5, 6, 7, 8},
       unknownTiles({0, 1, 2, 3}),
       {"left a"}},
      {"a line's tile changed", {1, 2, 3, 4, 55, 6, 7, 8}, unknownTiles({4, 5}), {"top a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileTextCache cache;
    cache.remember(screen({11, 12, 13, 14, 15, 16, 17, 18}), {line("top b", kTopRow)});
    cache.remember(screen({1, 2, 3, 4, 5, 6, 7, 8}),
                   {line("top a", kTopRow), line("left a", kLowerLeft)});
    const auto known = cache.known(screen(c.hashes));
    EXPECT_EQ(known.unknown, c.unknown);
    std::vector<QString> texts;
    for (const auto& l : known.lines) texts.push_back(l.text);
    std::vector<QString> expected;
    for (const char* t : c.known) expected.push_back(QString::fromUtf8(t));
    EXPECT_EQ(texts, expected);
  }
}

TEST(TileTextCache, TheLongestUnusedTilesAreForgottenFirst) {
  TileTextCache cache(16);  // two screens of 8 tiles
  const auto a = screen({1, 2, 3, 4, 5, 6, 7, 8});
  const auto b = screen({11, 12, 13, 14, 15, 16, 17, 18});
  const auto c = screen({21, 22, 23, 24, 25, 26, 27, 28});
  cache.remember(a, {line("a", kTopRow)});
  cache.remember(b, {line("b", kTopRow)});
  EXPECT_FALSE(cache.known(a).anyUnknown());  // a is used again, b is now the oldest
  cache.remember(c, {line("c", kTopRow)});
  EXPECT_EQ(cache.tileCount(), 16u);
  EXPECT_FALSE(cache.known(a).anyUnknown());
  EXPECT_FALSE(cache.known(c).anyUnknown());
  EXPECT_EQ(cache.known(b).unknown, std::vector<bool>(8, true));
  EXPECT_EQ(cache.lineCount(), 2u);  // b's line went with its tiles
}

}  // namespace
}  // namespace tovi::text
