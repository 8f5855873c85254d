#include <gtest/gtest.h>

#include <limits>

#include "tovi/model/track_heat.h"
#include "track_builder.h"

namespace {

using namespace tovi::model;
using tovi::model::test::at;
using tovi::model::test::makeTrack;
using tovi::model::test::SegmentSpec;

std::vector<std::uint8_t> heat(const std::vector<std::pair<double, double>>& secondsAndRatios) {
  std::vector<TrackFrame> frames;
  for (auto [s, r] : secondsAndRatios) frames.push_back({0, at(s), r, 0});
  return TrackHeat::levels(frames);
}

// `count` frames every 2 s with one change ratio.
std::vector<std::pair<double, double>> every2s(int count, double ratio) {
  std::vector<std::pair<double, double>> frames;
  for (int i = 0; i < count; ++i) frames.emplace_back(2.0 * i, ratio);
  return frames;
}

using Levels = std::vector<std::uint8_t>;

TEST(TrackHeat, LevelsFollowTheWindowSums) {
  EXPECT_EQ(heat({}), Levels{});
  EXPECT_EQ(heat({{0, 0.05}}), Levels{1});
  EXPECT_EQ(heat({{0, 0.02}}), Levels{0});
  EXPECT_EQ(heat({{0, 0.0}}), Levels{0});
  EXPECT_EQ(heat({{0, -0.5}}), Levels{0});
  // The window includes both ends.
  EXPECT_EQ(heat({{0, 0.05}, {30, 0.05}}), (Levels{2, 2}));
  EXPECT_EQ(heat({{0, 0.05}, {30.5, 0.05}}), (Levels{1, 1}));
  // Sums of exactly 4.5 and just below it (0.025 is exactly half of 0.05 in binary).
  EXPECT_EQ(heat({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 0.025}}), (Levels{4, 4, 4, 4, 4}));
  EXPECT_EQ(heat({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 0.0245}}), (Levels{3, 3, 3, 3, 3}));
}

TEST(TrackHeat, SteadyChangeFillsTheWindow) {
  // 31 frames every 2 s: the middle one sees 15 on either side, the first one 15 after it.
  const Levels busy = heat(every2s(31, 0.2));  // weight 1: sums 31 and 16
  EXPECT_EQ(busy[15], 5);
  EXPECT_EQ(busy[0], 5);
  const Levels light = heat(every2s(31, 0.01));  // weight 0.2: sums 6.2 and 3.2
  EXPECT_EQ(light[15], 5);
  EXPECT_EQ(light[0], 3);
}

TEST(TrackHeat, AnUndefinedChangeRatioCountsAsNoChange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(TrackHeat::weight(nan), 0);
  // Without the guard the NaN would reach every later prefix sum and zero the rest of the track.
  auto frames = every2s(31, 0.2);
  frames[3].second = nan;
  const Levels levels = heat(frames);
  EXPECT_EQ(levels[15], 5);
  EXPECT_EQ(levels[30], 5);
  EXPECT_EQ(TrackHeat::weight(std::numeric_limits<double>::infinity()), 1);
}

// Segments back to back: each lasts until the next starts.
std::vector<SegmentSpec> chain(const std::vector<std::pair<const char*, double>>& appsAndSeconds) {
  std::vector<SegmentSpec> specs;
  double t = 0;
  for (auto [app, seconds] : appsAndSeconds) {
    specs.push_back({app, t, seconds - 1, 2});
    t += seconds;
  }
  return specs;
}

TEST(ChipRuns, GlancesJoinARunAndEqualDominantsMerge) {
  struct Case {
    const char* name;
    std::vector<SegmentSpec> segments;
    std::vector<TrackRun> runs;
  };
  auto withFrames = [](std::vector<SegmentSpec> specs, std::size_t index, int frames) {
    specs[index].frames = frames;
    return specs;
  };
  auto startingSession = [](std::vector<SegmentSpec> specs, std::size_t index) {
    specs[index].startsSession = true;
    return specs;
  };
  const std::vector<Case> cases{
      {"one segment", chain({{"a", 300}}), {{{0, 0}, 0, false}}},
      {"glance inside a run: lead is the larger A",
       withFrames(chain({{"a", 300}, {"b", 10}, {"a", 300}}), 2, 5),
       {{{0, 2}, 2, false}}},
      {"glance inside a run: equal frames keep the earlier lead",
       chain({{"a", 300}, {"b", 10}, {"a", 300}}),
       {{{0, 2}, 0, false}}},
      {"glance at the start joins the next", chain({{"a", 10}, {"b", 300}}), {{{0, 1}, 1, false}}},
      {"glance joins the run before it",
       chain({{"a", 300}, {"b", 10}, {"c", 300}}),
       {{{0, 1}, 0, false}, {{2, 2}, 2, false}}},
      {"a segment before a session break is endless, not a glance",
       startingSession(chain({{"a", 300}, {"b", 10}, {"c", 300}}), 2),
       {{{0, 0}, 0, false}, {{1, 1}, 1, false}, {{2, 2}, 2, true}}},
      {"same application across a session break stays two runs",
       startingSession(chain({{"a", 300}, {"a", 300}}), 1),
       {{{0, 0}, 0, false}, {{1, 1}, 1, true}}},
      {"a glance that starts a session leads the next run",
       startingSession(chain({{"a", 300}, {"b", 10}, {"c", 300}}), 1),
       {{{0, 0}, 0, false}, {{1, 2}, 2, true}}},
      // The glance b joins a: {b: 10, a: 10} ties, "a" sorts first, so the lead is the "a" segment.
      {"equal seconds: the identifier that sorts first dominates",
       chain({{"b", 10}, {"a", 10}, {"c", 300}}),
       {{{0, 1}, 1, false}, {{2, 2}, 2, false}}},
  };
  for (const Case& c : cases) {
    auto specs = c.segments;
    specs[0].startsSession = true;  // the engine marks every track's first segment
    auto expected = c.runs;
    expected[0].startsSession = true;
    EXPECT_EQ(makeTrack(specs).chipRuns(), expected) << c.name;
  }
  EXPECT_TRUE(makeTrack({}).chipRuns().empty());
}

}  // namespace
