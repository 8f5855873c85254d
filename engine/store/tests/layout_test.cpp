/*
 * Checks the frame layout blob codec and the frame text readers built on it. Encoding sorts
 * placements by y, then x, then line id, drops repeats of the same line at the same spot, and
 * writes a version byte, a count and one record per placement. Decoding rebuilds the list or
 * throws a StoreError of kind InvalidLayout. The reader's varint is tested on its own, and random
 * blobs show that decoding yields either non-negative line ids or that one error kind.
 * frame_text::layouts is run against a real store with more frames than two batches hold.
 */
#include "tovi/store/layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store_test_util.h"
#include "tovi/core/invariant.h"
#include "tovi/store/error.h"
#include "tovi/store/frame_text.h"

namespace tovi::store {
namespace {

using storetest::hex;
using storetest::store_error;

// Builds a placement from line, x, y, w and h in that order; the source defaults to text
// recognition, which most cases need.
Placement P(int64_t line, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
            uint8_t source = kSourceRecognition) {
  return Placement{line, x, y, w, h, source};
}

// Keeps only the line ids, in decoded order, so the ordering tests compare sequences instead of
// whole placements.
std::vector<int64_t> line_ids(const std::vector<Placement>& ps) {
  std::vector<int64_t> ids;
  for (const auto& p : ps) ids.push_back(p.line_id);
  return ids;
}

// The expected bytes pin the format, so any change to the encoding fails here. The input is
// already in sorted order (y 0, then y 200 at x 20 and x 100), so decode must return exactly the
// given list.
TEST(Layout, EncodesTheReferenceExampleAndDecodesItBack) {
  const std::vector<Placement> given = {
      P(300, 0, 0, 0, 0, kSourceWindowTitle),
      P(7, 20, 200, 500, 150, kSourceAccessibility),
      P(5, 100, 200, 3000, 150, kSourceRecognition),
  };
  const auto blob = layout::encode(given);
  EXPECT_EQ(blob, hex("01 03 B2 09 00 00 00 00 1D C8 01 14 F4 03 96 01 14 00 64 B8 17 96 01"));
  EXPECT_EQ(layout::decode(blob), given);
}

// An empty list still carries the version and a zero count, and decoding those two bytes gives an
// empty list rather than an error.
TEST(Layout, NoPlacementsAreTwoBytes) {
  EXPECT_EQ(layout::encode({}), hex("01 00"));
  EXPECT_TRUE(layout::decode(hex("01 00")).empty());
}

TEST(Layout, SortsByRowThenColumnThenLine) {
  // x decides at equal y; the line id decides at equal y and x.
  EXPECT_EQ(line_ids(layout::decode(layout::encode({P(5, 100, 200, 1, 1), P(7, 20, 200, 1, 1)}))),
            (std::vector<int64_t>{7, 5}));
  EXPECT_EQ(line_ids(layout::decode(
                layout::encode({P(9, 20, 200, 1, 1), P(4, 20, 200, 1, 1), P(1, 0, 300, 1, 1)}))),
            (std::vector<int64_t>{4, 9, 1}));
}

// Repeats are judged on line id, x and y only. Width, height and source may differ, and whichever
// comes first in the input is the one kept.
TEST(Layout, KeepsTheFirstOfBoxesWithTheSameLineAndPosition) {
  const Placement first = P(3, 10, 20, 100, 30, kSourceRecognition);
  const Placement later = P(3, 10, 20, 999, 77, kSourceWindowTitle);
  EXPECT_EQ(layout::decode(layout::encode({first, later})), (std::vector<Placement>{first}));
  EXPECT_EQ(layout::decode(layout::encode({later, first})), (std::vector<Placement>{later}));
  // The same line twice on one row at different x stays twice.
  const Placement other_x = P(3, 500, 20, 100, 30);
  // Sorting still applies: first, at x 10, comes back ahead of other_x at x 500 even though it was
  // passed second.
  EXPECT_EQ(layout::decode(layout::encode({other_x, first})),
            (std::vector<Placement>{first, other_x}));
}

TEST(Layout, EdgesOfTheValueRanges) {
  // The largest y is reachable in one step from 0.
  const Placement low = P(1, 65535, 65535, 65535, 65535);
  EXPECT_EQ(layout::decode(layout::encode({low})), (std::vector<Placement>{low}));
  // The largest line id that fits beside the source.
  const Placement top = P((int64_t{1} << 62) - 1, 1, 1, 1, 1, kSourceWindowTitle);
  EXPECT_EQ(layout::decode(layout::encode({top})), (std::vector<Placement>{top}));
  // A line id or source outside its field would be written as another line: refused, never
  // stored.
  for (const Placement& bad :
       {P(-4, 1, 1, 1, 1), P(int64_t{1} << 62, 1, 1, 1, 1), P(5, 1, 1, 1, 1, 3)}) {
    // A valid placement comes first, so each refusal happens with another placement already
    // accepted. A negative id, an id of exactly 2^62 and source 3 must each throw InvariantError,
    // not StoreError.
    EXPECT_THROW(layout::encode({P(1, 0, 0, 0, 0), bad}), core::InvariantError) << bad.line_id;
  }
  // Source 3 reads as text recognition.
  EXPECT_EQ(layout::decode(hex("01 01 07 00 00 00 00"))[0], P(1, 0, 0, 0, 0, kSourceRecognition));
}

// Each malformed blob must fail with kind InvalidLayout and a message under the shared prefix. The
// cases cover running out of bytes, a wrong version, trailing bytes, a field over 16 bits, a
// running y sum over 16 bits and overlong varints. A huge count is reported as running out of
// bytes, not as a size error.
TEST(Layout, RejectsInvalidBlobs) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "layout ends early"},
      {"other version", "02 00", "unknown layout version"},
      {"count without placements", "01 01", "layout ends early"},
      {"placement cut short", "01 01 04 00 00 00", "layout ends early"},
      {"byte after the last placement", "01 01 04 00 00 00 00 00",
       "bytes after the last placement"},
      {"y step above 16 bits", "01 01 04 80 80 04 00 00 00", "coordinate out of range"},
      {"y sum above 16 bits", "01 02 04 01 00 00 00 08 FF FF 03 00 00 00", "y out of range"},
      {"x above 16 bits", "01 01 04 00 80 80 04 00 00", "coordinate out of range"},
      {"w above 16 bits", "01 01 04 00 00 80 80 04 00", "coordinate out of range"},
      {"h above 16 bits", "01 01 04 00 00 00 80 80 04", "coordinate out of range"},
      {"ten continued bytes", "01 FF FF FF FF FF FF FF FF FF FF", "varint too long"},
      {"nine continued bytes then the end", "01 01 FF FF FF FF FF FF FF FF FF",
       "layout ends early"},
      {"huge count", "01 FF FF FF FF FF FF FF FF FF 01", "layout ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = store_error([&] { layout::decode(hex(c.bytes)); });
    EXPECT_EQ(e.kind(), StoreError::Kind::InvalidLayout);
    EXPECT_EQ(std::string(e.what()), "invalid frame layout: " + c.message);
  }
}

// Reads one varint through Reader and requires that every byte was consumed. Because the tenth
// byte adds only its lowest bit, the last case reads as 0 instead of failing as too large.
TEST(Layout, VarintUsesOnlyTheLowestBitOfTheTenthByte) {
  struct Case {
    std::string bytes;
    uint64_t value;
  };
  const Case cases[] = {
      {"00", 0},
      {"96 01", 150},
      {"80 80 80 80 80 80 80 80 80 01", uint64_t{1} << 63},
      {"FF FF FF FF FF FF FF FF FF 7F", ~uint64_t{0}},
      {"80 80 80 80 80 80 80 80 80 7E", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto bytes = hex(c.bytes);
    layout::Reader r(bytes);
    EXPECT_EQ(r.varint(), c.value);
    EXPECT_TRUE(r.at_end());
  }
}

// The seed of 7 makes any failure repeatable. Even rounds change one byte of a valid blob and then
// cut it to a random length from 0 up to its full size. Odd rounds use up to 23 random bytes with
// the first set to kVersion, so decoding gets past the version check.
TEST(Layout, ArbitraryBytesDecodeOrFailCleanly) {
  std::mt19937 rng(7);
  const auto valid = layout::encode(
      {P(300, 0, 0, 0, 0, 2), P(7, 20, 200, 500, 150, 1), P(5, 100, 200, 3000, 150)});
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> blob;
    if (round % 2 == 0) {
      blob = valid;
      blob[rng() % blob.size()] = static_cast<uint8_t>(rng());
      blob.resize(rng() % (blob.size() + 1));
    } else {
      blob.resize(rng() % 24);
      for (auto& b : blob) b = static_cast<uint8_t>(rng());
      if (!blob.empty()) blob[0] = layout::kVersion;
    }
    try {
      // Any decoded result is accepted as long as its line ids are non-negative. A StoreError must
      // be InvalidLayout, and any other exception escapes and fails the test.
      for (const auto& p : layout::decode(blob)) EXPECT_GE(p.line_id, 0);
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreError::Kind::InvalidLayout);
    }
  }
}

TEST(FrameText, LineBoxesSkipLinesWithoutText) {
  const std::vector<Placement> ps = {P(1, 1, 2, 3, 4), P(2, 5, 6, 7, 8, kSourceAccessibility),
                                     P(3, 9, 9, 9, 9)};
  const frame_text::LineTexts texts = {{1, "one"}, {3, "three"}};
  EXPECT_EQ(frame_text::line_boxes(ps, texts),
            (std::vector<LineBox>{{"one", 1, 2, 3, 4, kSourceRecognition},
                                  {"three", 9, 9, 9, 9, kSourceRecognition}}));
  EXPECT_TRUE(frame_text::line_boxes(ps, {}).empty());
}

TEST(FrameText, LayoutsReadsManyFramesInBatches) {
  storetest::StoreFixture f;
  const int64_t segment = f.add_segment();
  constexpr int kFrames = 1100;  // more than two batches
  f.store().with_writer([&](db::Connection& c) {
    db::Transaction tx(c);
    c.exec("INSERT INTO text_lines (hash, text) VALUES (x'00', 'a')");
    for (int i = 1; i <= kFrames; ++i) {
      c.cached(
           "INSERT INTO frames (id, captured_at, segment_id, pts_ms, change_ratio) VALUES (?1, ?1, "
           "?2, 0, 0)")
          .bind(1, int64_t{i})
          .bind(2, segment)
          .run();
      // Every third frame has no text.
      if (i % 3 == 0) continue;
      c.cached("INSERT INTO frame_text (frame_id, layout) VALUES (?1, ?2)")
          .bind(1, int64_t{i})
          .bind_blob(2, layout::encode({P(1, static_cast<uint16_t>(i), 0, 1, 1)}))
          .run();
    }
    tx.commit();
  });

  std::vector<int64_t> ids;
  // The ids run from 1105 down to 1, so the call gets them out of order, along with five ids that
  // have no frame row. Only frames that have a layout may come back.
  for (int i = kFrames + 5; i >= 1; --i) ids.push_back(i);  // includes ids with no frame at all
  const auto got =
      f.store().with_reader([&](db::Connection& c) { return frame_text::layouts(c, ids); });
  // 1100 frames minus the 366 multiples of 3 leaves 734 entries.
  ASSERT_EQ(got.size(), static_cast<size_t>(kFrames - kFrames / 3));
  for (int i = 1; i <= kFrames; ++i) {
    if (i % 3 == 0) {
      EXPECT_FALSE(got.contains(i));
    } else {
      ASSERT_TRUE(got.contains(i)) << i;
      EXPECT_EQ(got.at(i), (std::vector<Placement>{P(1, static_cast<uint16_t>(i), 0, 1, 1)}));
    }
  }
  EXPECT_TRUE(
      f.store().with_reader([](db::Connection& c) { return frame_text::layouts(c, {}); }).empty());

  // A stored blob that does not decode fails the whole call.
  f.exec("UPDATE frame_text SET layout = x'0201' WHERE frame_id = 700");
  // Frame 700 is not a multiple of 3, so it has a layout. Swapping in a blob of another version
  // makes the whole call throw instead of returning the other frames.
  EXPECT_STREQ(
      store_error([&] {
        f.store().with_reader([&](db::Connection& c) { return frame_text::layouts(c, ids); });
      }).what(),
      "invalid frame layout: unknown layout version");
}

}  // namespace
}  // namespace tovi::store
