// The scrubber strip's geometry and hit testing.
#include "tovi/ui/timeline/track_layout.h"

#include "timeline_test_support.h"

namespace tovi::ui::test {
namespace {

const QString kEditor = QStringLiteral("org.gnome.TextEditor");
const QString kBrowser = QStringLiteral("firefox-esr");
const QString kTerminal = QStringLiteral("org.gnome.Terminal");

// Wraps the frames in a track spanning January 2025, so every test frame below falls inside its
// range.
TimelineTrack track(const std::vector<FrameSpec>& frames) {
  return makeTrack(DateRange(at(2025, 1, 1, 0, 0), at(2025, 2, 1, 0, 0)), frames);
}

// Lays the track out at `points` a frame on London local time, which the hour labels are read in.
TimelineTrackLayout layout(const TimelineTrack& t, double points) {
  return TimelineTrackLayout(t, points, LocalCalendar(london()));
}

// The test expects 6 points a frame from an empty track even though 12 was passed, the same as
// `empty()`; a single 6-point frame is centred at 3, and `index` clamps any x to frame 0.
TEST(TrackLayout, EmptyAndSingleFrame) {
  const TimelineTrackLayout none = layout(track({}), 12);
  EXPECT_TRUE(none.frameCenters().empty());
  EXPECT_TRUE(none.chips().empty());
  EXPECT_EQ(none.contentWidth(), 0);
  EXPECT_EQ(none.pointsPerFrame(), 6);
  EXPECT_EQ(none.index(50), 0);
  EXPECT_EQ(TimelineTrackLayout::empty().pointsPerFrame(), 6);

  const TimelineTrackLayout one = layout(track({{1, at(2025, 1, 6, 9, 0)}}), 6);
  EXPECT_EQ(one.frameCenters(), std::vector<double>{3});
  ASSERT_EQ(one.chips().size(), 1u);
  EXPECT_EQ(one.chips()[0].minX, 0);
  EXPECT_EQ(one.chips()[0].maxX, 6);
  EXPECT_EQ(one.chips()[0].gapWidth, 0);
  EXPECT_EQ(one.contentWidth(), 6);
  EXPECT_TRUE(one.hourLabels().empty());
  EXPECT_EQ(one.index(-5), 0);
  EXPECT_EQ(one.index(500), 0);
}

// Three editor frames at 6 points fill 0 to 18 (centres 3, 9, 15); the browser chip starts 78
// points later (96) after a session gap, or 4 points later (22) within a session.
TEST(TrackLayout, ChipsAreSeparatedBySessionAndRunGaps) {
  struct Case {
    const char* name;
    std::chrono::minutes pause;  // between the last editor frame and the first browser frame
    std::vector<double> centers;
    double secondMinX, secondMaxX, gap, width;
  };
  const std::vector<Case> cases{
      {"a new session", 30min, {3, 9, 15, 99, 105}, 96, 108, 78, 108},
      {"the same session", 1min, {3, 9, 15, 25, 31}, 22, 34, 4, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The editor frames fall at 9:00, 9:01 and 9:02, so the browser's first frame comes exactly
    // `pause` after the last editor frame.
    const auto frames =
        evenly(1, at(2025, 1, 6, 9, 0), 3, 60s, kEditor) +
        evenly(10, at(2025, 1, 6, 9, 2).addSecs(60 * c.pause.count()), 2, 60s, kBrowser);
    const TimelineTrackLayout l = layout(track(frames), 6);
    EXPECT_EQ(l.frameCenters(), c.centers);
    ASSERT_EQ(l.chips().size(), 2u);
    EXPECT_EQ(l.chips()[0].minX, 0);
    EXPECT_EQ(l.chips()[0].maxX, 18);
    EXPECT_EQ(l.chips()[0].gapWidth, 0);
    EXPECT_EQ(l.chips()[1].minX, c.secondMinX);
    EXPECT_EQ(l.chips()[1].maxX, c.secondMaxX);
    EXPECT_EQ(l.chips()[1].gapWidth, c.gap);
    EXPECT_EQ(l.contentWidth(), c.width);
  }
}

// A first segment marked as starting a session gets no leading 78-point gap: its chip and first
// centre stay at 0 and 3.
TEST(TrackLayout, AFirstRunThatStartsASessionStillBeginsAtZero) {
  const TimelineTrack plain = track(evenly(1, at(2025, 1, 6, 9, 0), 3, 60s));
  std::vector<TrackSegment> segments = plain.segments();
  segments[0].startsSession = true;
  const TimelineTrack t(plain.range(), plain.frames(), segments);
  const TimelineTrackLayout l = layout(t, 6);
  EXPECT_EQ(l.chips()[0].minX, 0);
  EXPECT_EQ(l.chips()[0].gapWidth, 0);
  EXPECT_EQ(l.frameCenters().front(), 3);
}

TEST(TrackLayout, HourLabels) {
  struct Case {
    const char* name;
    std::vector<FrameSpec> frames;
    double points;
    std::vector<TimelineTrackLayout::HourLabel> labels;
  };
  // With 2 points a frame and a frame every 10 minutes, hours are 12 points apart: 10:00 is frame
  // 5 (centre 11), so 11:00 to 13:00 (23, 35, 47) fall within 48 points and are dropped, and 14:00
  // is frame 29 (centre 59).
  const std::vector<Case> cases{
      {"the hour a frame opens",
       {{1, at(2025, 1, 6, 9, 50)}, {2, at(2025, 1, 6, 9, 58)}, {3, at(2025, 1, 6, 10, 1)}},
       6,
       {{15, QStringLiteral("10:00")}}},
      {"too close to the previous label: 12 points an hour at 2 points a frame",
       evenly(1, at(2025, 1, 6, 9, 10), 6 * 5 + 1, 10min),
       2,
       {{11, QStringLiteral("10:00")}, {59, QStringLiteral("14:00")}}},
      {"a jump over several hours gives one label, for the hour after it",
       evenly(1, at(2025, 1, 6, 9, 55), 3, 60s) + evenly(10, at(2025, 1, 6, 13, 20), 2, 60s),
       6,
       {{99, QStringLiteral("13:00")}}},  // after a session gap
      {"local hours: 08:00 in London is 08:00 in summer too",
       evenly(1, at(2025, 7, 1, 7, 58), 4, 60s),
       30,
       {{75, QStringLiteral("08:00")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout(track(c.frames), c.points).hourLabels(), c.labels);
  }
}

// Centres 3 and 9 meet at 6, which goes to the earlier frame; x below or beyond the ends clamps to
// the first or last frame.
TEST(TrackLayout, NearestFrameToAnX) {
  const TimelineTrackLayout l = layout(track(evenly(1, at(2025, 1, 6, 9, 0), 2, 60s)), 6);
  ASSERT_EQ(l.frameCenters(), (std::vector<double>{3, 9}));
  const std::vector<std::pair<double, std::int64_t>> cases{{6, 0},    {6.01, 1}, {-100, 0},
                                                           {1000, 1}, {3, 0},    {9, 1}};
  for (const auto& [x, index] : cases) EXPECT_EQ(l.index(x), index) << x;
}

// Titles do not enter a signature; prepending one older frame (id 100) changes it to a count of 6
// and a first id of 100, and an empty track differs from a filled one.
TEST(TrackLayout, Signatures) {
  const TimelineTrack t = track(evenly(1, at(2025, 1, 6, 9, 0), 5, 60s));
  std::vector<TrackSegment> retitled = t.segments();
  retitled[0].title = QStringLiteral("Another title");
  const TimelineTrack same(t.range(), t.frames(), retitled);
  EXPECT_EQ(TrackSignature(t), TrackSignature(same));
  EXPECT_EQ(TrackSignature(std::nullopt), TrackSignature(std::nullopt));
  EXPECT_FALSE(TrackSignature(std::nullopt).firstID);
  const TimelineTrack older = makeTrack(DateRange(at(2024, 12, 1, 0, 0), at(2025, 1, 1, 0, 0)),
                                        evenly(100, at(2024, 12, 6, 9, 0), 1, 60s));
  const TrackSignature joined(t.prepending(older));
  EXPECT_NE(joined, TrackSignature(t));
  EXPECT_EQ(joined.count, 6);
  EXPECT_EQ(joined.firstID, 100);
  EXPECT_NE(TrackSignature(t), TrackSignature(makeTrack(t.range(), {})));
}

// A long history: a frame every 2 s; applications change every 50 frames (100 s) and a 20-minute
// pause starts a new session every 5000 frames.
TimelineTrack history(int count) {
  std::vector<FrameSpec> frames;
  frames.reserve(static_cast<std::size_t>(count));
  const QString apps[3] = {kEditor, kBrowser, kTerminal};
  // Starting at 00:00:01 UTC means the first hour is never entered, so the label count equals the
  // span in whole hours.
  std::int64_t ms = at(2025, 1, 6, 0, 0, 1, QTimeZone::utc()).toMSecsSinceEpoch();
  for (int i = 0; i < count; ++i) {
    // Every 5000th frame comes 20 minutes after the previous one instead of 2 s, starting a new
    // session.
    if (i > 0) ms += (i % 5000 == 0) ? 20 * 60'000 : 2000;
    frames.push_back(
        {i + 1, QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()), apps[(i / 50) % 3]});
  }
  return makeTrack(DateRange(frames.front().at, frames.back().at), frames);
}

TEST(TrackLayout, LongHistoriesLayOutEveryFrameOnceAndHitTestBack) {
  for (const int count : {10'000, 500'000}) {
    SCOPED_TRACE(count);
    const TimelineTrack t = history(count);
    const double p = 6;
    const TimelineTrackLayout l(t, p, LocalCalendar(QTimeZone::utc()));
    const auto& centers = l.frameCenters();
    ASSERT_EQ(centers.size(), static_cast<std::size_t>(count));

    // Frame 5000 opens the second session, so 10,000 frames give 2 sessions and 200 chips: 60,000
    // + 78 + 198 × 4 = 60,870 points wide.
    const int sessions = (count - 1) / 5000 + 1;
    const int chips = count / 50;
    ASSERT_EQ(l.chips().size(), static_cast<std::size_t>(chips));
    EXPECT_DOUBLE_EQ(l.contentWidth(),
                     count * p + (sessions - 1) * 78.0 + (chips - sessions) * 4.0);

    for (std::size_t k = 0; k < l.chips().size(); ++k) {
      const auto& chip = l.chips()[k];
      // With 50 frames a chip and 5000 a session, every 100th chip opens a session.
      const double gap = k == 0 ? 0 : (k % 100 == 0 ? 78 : 4);
      ASSERT_EQ(chip.gapWidth, gap) << k;
      ASSERT_EQ(chip.run.startsSession, k > 0 && k % 100 == 0) << k;
      // Its 50 frames fill it slot by slot.
      ASSERT_DOUBLE_EQ(chip.minX + p / 2, centers[k * 50]) << k;
      ASSERT_DOUBLE_EQ(chip.maxX - p / 2, centers[k * 50 + 49]) << k;
      ASSERT_DOUBLE_EQ(chip.maxX - chip.minX, 50 * p) << k;
    }

    // Stepping by 7 and then by 1 after the 49th frame of a chip lands on 0, 7, …, 49, 50, 57, …,
    // so each chip's first and last frame are checked.
    for (std::size_t i = 0; i < centers.size(); i += (i % 50 == 49 ? 1 : 7)) {
      const auto index = static_cast<std::int64_t>(i);
      ASSERT_EQ(l.index(centers[i]), index);
      // Points 0.01 inside either edge of a frame's slot still hit that frame.
      ASSERT_EQ(l.index(centers[i] - p / 2 + 0.01), index);
      ASSERT_EQ(l.index(centers[i] + p / 2 - 0.01), index);
    }
    // In a gap, the nearer side wins and the middle goes to the earlier frame.
    for (std::size_t k = 1; k < l.chips().size(); k += 13) {
      const auto& chip = l.chips()[k];
      // The middle of the gap before chip k still belongs to the last frame of chip k − 1, and
      // 0.01 past it to chip k's first frame.
      const double middle = chip.minX - chip.gapWidth / 2;
      const auto first = static_cast<std::int64_t>(k * 50);
      ASSERT_EQ(l.index(middle), first - 1);
      ASSERT_EQ(l.index(middle + 0.01), first);
    }
    EXPECT_EQ(l.index(-1e9), 0);
    EXPECT_EQ(l.index(1e12), count - 1);

    // An hour label for each hour the history enters (over 48 points apart at 1800 frames an hour).
    const auto hour = [](const QDateTime& d) { return d.toMSecsSinceEpoch() / 3'600'000; };
    // Hours are counted from whole UTC hours since the epoch.
    const auto hours = hour(t.frames().back().capturedAt) - hour(t.frames().front().capturedAt);
    EXPECT_EQ(static_cast<std::int64_t>(l.hourLabels().size()), hours);
    // At 2 s a frame, an hour holds 1800 frames, or 10,800 points, so every entered hour clears
    // the 48-point spacing.
    for (std::size_t j = 1; j < l.hourLabels().size(); ++j)
      ASSERT_GE(l.hourLabels()[j].x - l.hourLabels()[j - 1].x, 48);
  }
}

}  // namespace
}  // namespace tovi::ui::test
