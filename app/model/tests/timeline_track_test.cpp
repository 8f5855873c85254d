/*
 * Tests for TimelineTrack: nearest-frame lookup by date, lookups by frame index that check bounds,
 * a segment's detail text, and prepending an older page to a newer one. Prepending concatenates
 * frames, renumbers segments, merges matching segments at the seam, decides whether a segment
 * starts a session across the gap, and recomputes heat levels. framesAt, at and makeTrack build
 * the inputs.
 */
#include <gtest/gtest.h>

#include "track_builder.h"

namespace {

using namespace tovi::model;
using tovi::model::test::at;
using tovi::model::test::makeTrack;

// One frame per given second, each frame's id equal to its index, all in a single segment covering
// every frame.
TimelineTrack framesAt(const std::vector<double>& seconds) {
  std::vector<TrackFrame> frames;
  for (double s : seconds)
    frames.push_back({static_cast<std::int64_t>(frames.size()), at(s), 0, 0});
  std::vector<TrackSegment> segments{{0, AppRef("a", "A"), std::nullopt, std::nullopt,
                                      IndexRange{0, static_cast<std::int64_t>(seconds.size()) - 1},
                                      DateRange(at(0), at(100)), true}};
  return TimelineTrack(DateRange(at(0), at(100)), std::move(frames), std::move(segments));
}

// An empty track has no nearest index, and dates outside the frames clamp to the first or last
// frame. Ties go to the earlier frame: 15 s lies halfway between 10 and 20, giving 0, and 35 s
// gives 3.
TEST(TimelineTrack, NearestIndexPicksTheClosestFrameAndTheEarlierOnATie) {
  EXPECT_EQ(TimelineTrack().nearestIndex(at(5)), std::nullopt);
  EXPECT_EQ(framesAt({10}).nearestIndex(at(-1000)), 0);
  EXPECT_EQ(framesAt({10}).nearestIndex(at(1000)), 0);

  const TimelineTrack track = framesAt({10, 20, 20, 30, 40});
  struct Case {
    double date;
    std::int64_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {-5, 0},      // before the first frame
           {99, 4},      // after the last
           {15, 0},      // exactly halfway: the earlier
           {15.001, 1},  // just past halfway
           {20, 1},      // equal to two frames: the first of them
           {34.999, 3},
           {35, 3},
           {35.001, 4},
       }) {
    EXPECT_EQ(track.nearestIndex(at(c.date)), c.expected) << "date " << c.date;
  }
}

TEST(TimelineTrack, LookupsByIndexAreBoundsChecked) {
  // Segment a has frames 0–2 and segment b frames 3–4, so 4 is the last valid index.
  TimelineTrack track = makeTrack({{"a", 0, 10, 3}, {"b", 20, 10, 2}});
  EXPECT_FALSE(track.frame(-1));
  EXPECT_FALSE(track.frame(5));
  ASSERT_TRUE(track.frame(4));
  EXPECT_EQ(track.segmentAtFrame(4)->app.bundleID, "b");
  EXPECT_FALSE(track.segmentAtFrame(5));

  // A frame whose segment points past the end of the segments has none.
  std::vector<TrackFrame> frames = track.frames();
  frames[1].segment = 2;
  frames[2].segment = -1;
  const TimelineTrack broken(track.range(), frames, track.segments());
  EXPECT_FALSE(broken.segmentAtFrame(1));
  EXPECT_FALSE(broken.segmentAtFrame(2));
  EXPECT_TRUE(broken.segmentAtFrame(0));
}

// The detail is the host when it is non-empty. Otherwise it is the title with " - <app name>"
// removed. A title equal to the app's name in another case leaves nothing, giving nullopt.
TEST(TimelineTrack, SegmentDetailPrefersTheHostThenTheCleanedTitle) {
  TrackSegment s;
  s.app = AppRef("org.mozilla.firefox", "Firefox");
  s.host = "example.org";
  s.title = "Report - Firefox";
  EXPECT_EQ(s.detail(), "example.org");
  s.host = "";
  EXPECT_EQ(s.detail(), "Report");
  s.host = std::nullopt;
  s.title = "FIREFOX";
  EXPECT_EQ(s.detail(), std::nullopt);
  s.title = std::nullopt;
  EXPECT_EQ(s.detail(), std::nullopt);
}

// Prepending an empty page, in either direction, gives back the non-empty page.
TEST(TimelineTrack, JoiningAnEmptyPageKeepsTheOther) {
  const TimelineTrack page = makeTrack({{"a", 0, 10, 3}});
  const TimelineTrack empty = makeTrack({});
  EXPECT_EQ(page.prepending(empty), page);
  EXPECT_EQ(empty.prepending(page), page);
}

TEST(TimelineTrack, JoinMergesEqualBoundarySegments) {
  // Older: three segments over ten frames; newer: two segments, frames 0...4 and 5...7.
  const TimelineTrack older =
      makeTrack({{"a", 0, 90, 3}, {"b", 100, 90, 3}, {"c", 200, 100, 4, false, "docs.example"}});
  const TimelineTrack newer =
      makeTrack({{"c", 600, 90, 5, true, "docs.example", "Newer title"}, {"d", 700, 100, 3}});
  // Older's frames 0–9 come first, then newer's frames 10–17. Older's segment c (frames 6–9,
  // ending at 300 s) and newer's c (starting at 600 s) share app and host, with a gap of 300 s, so
  // they merge into frames 6–14 over 200–690 s. The merged segment keeps older's session flag and
  // takes newer's title.
  const TimelineTrack joined = newer.prepending(older);

  ASSERT_EQ(joined.segments().size(), 4u);
  ASSERT_EQ(joined.frames().size(), 18u);
  EXPECT_EQ(joined.heatLevels().size(), 18u);
  EXPECT_EQ(joined.range(), DateRange(older.range().lower, newer.range().upper));

  const TrackSegment& merged = joined.segments()[2];
  EXPECT_EQ(merged.id, 2);
  EXPECT_EQ(merged.frames, (IndexRange{6, 14}));
  EXPECT_EQ(merged.range, DateRange(at(200), at(690)));
  EXPECT_FALSE(merged.startsSession);  // the older segment's flag
  EXPECT_EQ(merged.title, "Newer title");

  const TrackSegment& last = joined.segments()[3];
  EXPECT_EQ(last.id, 3);
  EXPECT_EQ(last.frames, (IndexRange{15, 17}));
  EXPECT_EQ(last.app.bundleID, "d");

  for (std::size_t i = 10; i < 15; ++i) EXPECT_EQ(joined.frames()[i].segment, 2) << i;
  for (std::size_t i = 15; i < 18; ++i) EXPECT_EQ(joined.frames()[i].segment, 3) << i;
  // Frame ids and capture times are kept; only the segment indices are remapped.
  EXPECT_EQ(joined.frames()[10].id, newer.frames()[0].id);
  EXPECT_EQ(joined.frames()[10].capturedAt, newer.frames()[0].capturedAt);
}

// Older's single segment ends at 100 s, so the gap is newerStart minus 100. Segments merge only
// when the gap is at most 600 s, the hosts are equal (an absent host is not equal to an empty one)
// and the pages do not overlap. Without a merge, newer's first segment starts a session only when
// the gap exceeds 600 s, although makeTrack set the flag to true.
TEST(TimelineTrack, JoinGapDecidesMergeAndSessionContinuation) {
  struct Case {
    const char* name;
    double newerStart;  // the older page's last segment ends at 100 s
    std::optional<QString> olderHost, newerHost;
    bool merges;
    bool firstNewerStartsSession;
  };
  const std::vector<Case> cases{
      {"gap of exactly 600 s", 700, std::nullopt, std::nullopt, true, false},
      {"gap of 600.5 s", 700.5, std::nullopt, std::nullopt, false, true},
      {"different hosts", 200, QString("a.example"), QString("b.example"), false, false},
      {"one host absent", 200, QString("a.example"), std::nullopt, false, false},
      {"empty and absent host differ", 200, QString(""), std::nullopt, false, false},
      {"overlapping pages", 50, std::nullopt, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    const TimelineTrack older = makeTrack({{"a", 0, 100, 4, true, c.olderHost}});
    const TimelineTrack newer = makeTrack(
        {{"a", c.newerStart, 100, 3, true, c.newerHost}, {"b", c.newerStart + 200, 10, 2}});
    const TimelineTrack joined = newer.prepending(older);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(joined.frames().size(), 9u);  // nothing de-duplicated, even when overlapping
    if (c.merges) {
      ASSERT_EQ(joined.segments().size(), 2u);
      EXPECT_EQ(joined.segments()[0].frames, (IndexRange{0, 6}));
      EXPECT_TRUE(joined.segments()[0].startsSession);
    } else {
      ASSERT_EQ(joined.segments().size(), 3u);
      EXPECT_EQ(joined.segments()[1].id, 1);
      EXPECT_EQ(joined.segments()[1].frames, (IndexRange{4, 6}));
      EXPECT_EQ(joined.segments()[1].startsSession, c.firstNewerStartsSession);
      EXPECT_EQ(joined.frames()[4].segment, 1);
    }
    // Newer's second segment always ends up in the last two frames, 7–8.
    EXPECT_EQ(joined.segments().back().frames, (IndexRange{7, 8}));
  }
}

TEST(TimelineTrack, JoinRecomputesHeatAcrossTheSeam) {
  // Two busy frames each side of the seam, 10 s apart: alone each page sees only its own.
  const TimelineTrack older = makeTrack({{"a", 0, 10, 2, true, std::nullopt, std::nullopt, 0.2}});
  const TimelineTrack newer = makeTrack({{"a", 20, 10, 2, true, std::nullopt, std::nullopt, 0.2}});
  EXPECT_EQ(older.heatLevels(), (std::vector<std::uint8_t>{2, 2}));
  const TimelineTrack joined = newer.prepending(older);
  // Four frames 10 s apart at change ratio 0.2: alone each page gives level 2, and joined all four
  // reach 3.
  EXPECT_EQ(joined.heatLevels(), (std::vector<std::uint8_t>{3, 3, 3, 3}));
}

}  // namespace
