// Timeline, track, hourly heat, moment and nearest-frame reads over a recorded day.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "day_fixture.h"
#include "engine_test_util.h"

namespace tovi::ffi::test {
namespace {

using ::testing::ElementsAre;
using Kind = ToviError::Kind;

void exec(Engine& engine, const std::string& sql) {
  EngineTesting::store(engine).with_writer([&](store::db::Connection& c) { c.exec(sql); });
}

TEST_F(RecordedDay, TimelineHoldsTheRangesFramesSpansAndHeat) {
  const auto t = engine->timeline(ny(5), ny(6), 6);
  EXPECT_EQ(t.start_ms, ny(5));
  EXPECT_EQ(t.end_ms, ny(6));
  ASSERT_EQ(t.stamps.size(), 6u);
  for (size_t i = 0; i < t.stamps.size(); ++i) {
    EXPECT_EQ(t.stamps[i].captured_at_ms, ny(5, 10 * static_cast<int>(i)));
    EXPECT_EQ(t.stamps[i].change_ratio, 0.5f);
  }
  // The browser span ends where the range starts; the editor's covers it exactly.
  ASSERT_EQ(t.spans.size(), 1u);
  EXPECT_EQ(t.spans[0].bundle_id, kEditor);
  EXPECT_EQ(t.spans[0].app_name, "Editor");
  EXPECT_EQ(t.spans[0].window_title, "notes.txt");
  EXPECT_EQ(t.spans[0].started_at_ms, ny(5));
  EXPECT_EQ(t.spans[0].ended_at_ms, ny(6));
  EXPECT_THAT(t.heat, ElementsAre(5, 5, 5, 5, 5, 5));

  // The open browser span is listed whole, its end absent.
  const auto evening = engine->timeline(ny(15, 30), ny(15, 31), 10);
  ASSERT_EQ(evening.spans.size(), 1u);
  EXPECT_EQ(evening.spans[0].started_at_ms, ny(15));
  EXPECT_EQ(evening.spans[0].ended_at_ms, std::nullopt);
  EXPECT_THAT(evening.heat, ElementsAre(5, 0, 0, 0, 0, 0, 0, 0, 0, 0));

  // An empty range has no heat and no frames, but the spans that cover the instant.
  const auto instant = engine->timeline(ny(5, 30), ny(5, 30), 4096);
  EXPECT_TRUE(instant.heat.empty());
  EXPECT_TRUE(instant.stamps.empty());
  ASSERT_EQ(instant.spans.size(), 1u);
  EXPECT_EQ(instant.spans[0].started_at_ms, ny(5));
}

TEST_F(RecordedDay, TrackSegmentsCoverEveryFrame) {
  const auto track = engine->timeline_track(kMidnight, kNextMidnight);
  ASSERT_FALSE(track.frames.empty());
  ASSERT_FALSE(track.segments.empty());

  // Without gap or overlap, in order, and every frame points at the run that holds it.
  EXPECT_EQ(track.segments.front().first_frame, 0u);
  EXPECT_EQ(track.segments.back().last_frame, track.frames.size() - 1);
  for (size_t s = 0; s + 1 < track.segments.size(); ++s) {
    EXPECT_EQ(track.segments[s + 1].first_frame, track.segments[s].last_frame + 1);
  }
  for (size_t i = 0; i < track.frames.size(); ++i) {
    const auto& seg = track.segments.at(track.frames[i].segment);
    EXPECT_LE(seg.first_frame, i);
    EXPECT_GE(seg.last_frame, i);
  }
  size_t today = 0;
  for (const auto& f : frames) today += f.second >= kMidnight;
  EXPECT_EQ(track.frames.size(), today);

  struct Expected {
    std::string bundle_id, app_name;
    std::optional<std::string> title, host;
    int64_t started, ended;
    bool starts_session;
  };
  // The editor's runs continue across window changes; a pause longer than ten minutes starts a
  // session; the title is the last frame's, trimmed.
  const std::vector<Expected> expected = {
      {kEditor, "Editor", "notes.txt", std::nullopt, ny(0), ny(0, 20), true},
      {kEditor, "Editor", "notes.txt", std::nullopt, ny(1, 30), ny(3, 20), true},
      {kBrowser, "Firefox", "Tovi on GitHub", "github.com", ny(3, 30), ny(4, 50), false},
      {kEditor, "Editor", "draft.txt", std::nullopt, ny(5), ny(6, 50), false},
      {kBrowser, "Firefox", "Docs", "docs.rs", ny(15), ny(15, 50), true},
  };
  ASSERT_EQ(track.segments.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& s = track.segments[i];
    const auto& e = expected[i];
    EXPECT_EQ(s.bundle_id, e.bundle_id) << i;
    EXPECT_EQ(s.app_name, e.app_name) << i;
    EXPECT_EQ(s.title, e.title) << i;
    EXPECT_EQ(s.host, e.host) << i;
    EXPECT_EQ(s.started_at_ms, e.started) << i;
    EXPECT_EQ(s.ended_at_ms, e.ended) << i;
    EXPECT_EQ(s.starts_session, e.starts_session) << i;
    EXPECT_EQ(track.frames[s.first_frame].captured_at_ms, e.started) << i;
    EXPECT_EQ(track.frames[s.last_frame].captured_at_ms, e.ended) << i;
  }
}

TEST(EngineTrack, RunsWithoutNameOrTitle) {
  tovi::test::TempDir tmp;
  auto engine = Engine::open(tmp.path().string());
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 100, 100);
  const auto record = [&](int64_t at, std::string bundle_id, std::string name,
                          std::optional<std::string> title) {
    return engine->record_frame(
        bare_frame(seg, at, std::move(bundle_id), std::move(name), std::move(title)));
  };
  record(1000, "org.example.tool", "", "first");
  record(2000, "org.example.tool", "", "   ");
  const int64_t orphan = record(3000, "org.example.other", "Other", "x");
  // A frame whose application row is missing falls into a run of its own.
  exec(*engine, "UPDATE frames SET app_id = NULL WHERE id = " + std::to_string(orphan));

  const auto track = engine->timeline_track(0, 10'000);
  ASSERT_EQ(track.segments.size(), 2u);
  EXPECT_EQ(track.segments[0].bundle_id, "org.example.tool");
  EXPECT_EQ(track.segments[0].app_name, "Unknown");
  EXPECT_EQ(track.segments[0].title, std::nullopt);
  EXPECT_EQ(track.segments[1].bundle_id, "");
  EXPECT_EQ(track.segments[1].app_name, "Unknown");
  EXPECT_EQ(track.segments[1].title, "x");
  EXPECT_EQ(track.frames[2].segment, 1u);
}

TEST(EngineTrack, HoldsAtMostTwoHundredThousandFrames) {
  tovi::test::TempDir tmp;
  auto engine = Engine::open(tmp.path().string());
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 100, 100);
  const auto add_frames = [&](int64_t from, int64_t count) {
    exec(*engine,
         "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) +
             " UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(from + count - 1) +
             ") INSERT INTO frames (captured_at, segment_id, pts_ms, change_ratio) SELECT i, " +
             std::to_string(seg) + ", i, 0.5 FROM n");
  };
  add_frames(0, 200'000);
  const auto track = engine->timeline_track(0, 1'000'000);
  EXPECT_EQ(track.frames.size(), 200'000u);
  ASSERT_EQ(track.segments.size(), 1u);
  EXPECT_EQ(track.segments[0].last_frame, 199'999u);

  add_frames(200'000, 1);
  expect_error([&] { engine->timeline_track(0, 1'000'000); }, Kind::InvalidInput,
               "range holds 200001 frames, more than 200000; ask for a shorter range");
  EXPECT_EQ(engine->timeline_track(1, 1'000'000).frames.size(), 200'000u);
}

TEST_F(RecordedDay, HourlyHeatFollowsTheLocalClock) {
  // The day has 23 hours: 02:00 does not exist, and the frames of the span across the jump lie
  // in hours 1 and 3.
  const auto day = engine->hourly_heat(kMidnight, kNextMidnight, kNewYork);
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0].start_ms, kMidnight);
  EXPECT_EQ(day[0].end_ms, kNextMidnight);
  std::vector<uint8_t> seen(24, 0);
  for (int h : {0, 1, 3, 4, 5, 6, 15}) seen[h] = 1;
  ASSERT_EQ(day[0].hours.size(), 24u);
  for (size_t h = 0; h < 24; ++h) EXPECT_EQ(day[0].hours[h] > 0, seen[h] == 1) << "hour " << h;
  // Six frames an hour is the heaviest hour; hour 1 (three frames) grades lower.
  EXPECT_EQ(day[0].hours[5], 5);
  EXPECT_EQ(day[0].hours[1], 3);

  // Two days from yesterday 15:00: the first starts at the requested start, hours before it 0.
  const auto two = engine->hourly_heat(ny_before(15), kNextMidnight, kNewYork);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].start_ms, ny_before(15));
  EXPECT_EQ(two[0].end_ms, kMidnight);
  EXPECT_EQ(two[1].start_ms, kMidnight);
  for (int h = 0; h < 22; ++h) EXPECT_EQ(two[0].hours[h], 0) << h;
  EXPECT_GT(two[0].hours[22], 0);
  EXPECT_GT(two[0].hours[23], 0);

  // A week of local days, and none for an empty range.
  const auto week = engine->hourly_heat(ny_before(0) - 5 * 24 * kHour, kNextMidnight, kNewYork);
  ASSERT_EQ(week.size(), 7u);
  for (size_t i = 0; i + 1 < week.size(); ++i) EXPECT_EQ(week[i].end_ms, week[i + 1].start_ms);
  EXPECT_EQ(week[5].start_ms, ny_before(0));
  EXPECT_TRUE(engine->hourly_heat(kMidnight, kMidnight, kNewYork).empty());
}

TEST(EngineHourlyHeat, RepeatedHourFallsIntoOneSlot) {
  tovi::test::TempDir tmp;
  auto engine = Engine::open(tmp.path().string());
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 100, 100);
  // 2024-11-03 in New York: 01:30 EDT (05:30 UTC) and 01:30 EST (06:30 UTC).
  for (int64_t at :
       {utc_ms(2024, 11, 3, 5, 30), utc_ms(2024, 11, 3, 6, 30), utc_ms(2024, 11, 3, 8)}) {
    engine->record_frame(bare_frame(seg, at));
  }
  const auto day = engine->hourly_heat(utc_ms(2024, 11, 3, 4), utc_ms(2024, 11, 4, 5), kNewYork);
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0].hours[1], 5);
  EXPECT_EQ(day[0].hours[3], 3);  // 03:00 EST, one frame against two
}

TEST(EngineHourlyHeat, ClockSetBackAcrossMidnightStillGivesOneDay) {
  tovi::test::TempDir tmp;
  auto engine = Engine::open(tmp.path().string());
  const int64_t seg = engine->begin_segment("segments/a.mp4", 0, 100, 100);
  // St. John's left summer time at 2010-11-07 00:01 NDT (02:31 UTC), going back to 11-06
  // 23:01 NST: the half hour from 00:00 NDT ends on an earlier local day than it starts.
  const int64_t start = utc_ms(2010, 11, 7, 2, 30);
  engine->record_frame(bare_frame(seg, start + 10 * kMinute));
  const auto days = engine->hourly_heat(start, start + 30 * kMinute, "America/St_Johns");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].start_ms, start);
  EXPECT_EQ(days[0].end_ms, start + 30 * kMinute);
  EXPECT_EQ(days[0].hours[23], 5);
}

TEST_F(RecordedDay, MomentOfAFrame) {
  const int64_t id = frame_at(kReportAt);
  const auto m = engine->moment(id, kNewYork);
  EXPECT_EQ(m.stamp.id, id);
  EXPECT_EQ(m.stamp.captured_at_ms, kReportAt);
  EXPECT_EQ(m.bundle_id, kEditor);
  EXPECT_EQ(m.app_name, "Editor");
  EXPECT_EQ(m.window_title, "notes.txt");
  EXPECT_EQ(m.url, std::nullopt);
  EXPECT_EQ(m.segment_path, (tmp.path() / "segments/today.mp4").string());
  EXPECT_EQ(m.segment_started_at_ms, kMidnight);
  EXPECT_EQ(m.pts_ms, kReportAt - kMidnight);
  EXPECT_EQ(m.tier, 0);
  EXPECT_EQ(m.lines, report_lines());
  EXPECT_EQ(m.on_screen_from_ms, ny(5));
  EXPECT_EQ(m.on_screen_to_ms, ny(6));
  // Today's visits of the editor on notes.txt: 01:30 and 05:00; the span that began before
  // midnight does not count, and yesterday's 22:00 visit is the last one before today.
  EXPECT_EQ(m.visits_today, 2u);
  EXPECT_EQ(m.last_opened_ms, ny_before(23));
  ASSERT_EQ(m.neighbors.size(), 6u);
  const int64_t expected_times[] = {ny(4, 50), ny(5), ny(5, 10), ny(5, 30), ny(5, 40), ny(5, 50)};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(m.neighbors[i].captured_at_ms, expected_times[i]);

  // The newest frame lies in the open span: no end, and only earlier neighbours. A frame of
  // yesterday counts today's visits of its window all the same.
  const auto newest = engine->moment(frames.back().first, kNewYork);
  EXPECT_EQ(newest.on_screen_from_ms, ny(15));
  EXPECT_EQ(newest.on_screen_to_ms, std::nullopt);
  EXPECT_EQ(newest.visits_today, 1u);
  EXPECT_EQ(newest.last_opened_ms, std::nullopt);
  ASSERT_EQ(newest.neighbors.size(), 3u);
  EXPECT_LT(newest.neighbors.back().captured_at_ms, newest.stamp.captured_at_ms);
  EXPECT_EQ(engine->moment(frames.front().first, kNewYork).visits_today, 2u);

  // The next day, today's visits are yesterday's history.
  engine->set_clock([] { return kNextMidnight + kHour; });
  const auto later = engine->moment(id, kNewYork);
  EXPECT_EQ(later.visits_today, 0u);
  EXPECT_EQ(later.last_opened_ms, ny(6));
}

TEST_F(RecordedDay, MomentWithoutVideoOrApplication) {
  const int64_t id = frame_at(kReportAt);
  exec(*engine, "UPDATE segments SET path = NULL, tier = 2, bytes = 0 WHERE id = " +
                    std::to_string(today_segment));
  exec(*engine, "UPDATE frames SET app_id = NULL WHERE id = " + std::to_string(id));
  const auto m = engine->moment(id, kNewYork);
  EXPECT_EQ(m.segment_path, std::nullopt);
  EXPECT_EQ(m.tier, 2);
  EXPECT_EQ(m.lines, report_lines());
  EXPECT_EQ(m.bundle_id, "");
  EXPECT_EQ(m.app_name, "");
  EXPECT_EQ(m.visits_today, 0u);
}

TEST_F(RecordedDay, NearestMoment) {
  EXPECT_EQ(engine->nearest_moment(ny(5, 24))->captured_at_ms, ny(5, 20));
  EXPECT_EQ(engine->nearest_moment(ny(5, 25))->captured_at_ms, ny(5, 20));  // a tie: the earlier
  EXPECT_EQ(engine->nearest_moment(ny(5, 26))->id, frame_at(ny(5, 30)));

  tovi::test::TempDir empty_dir;
  EXPECT_EQ(Engine::open(empty_dir.path().string())->nearest_moment(0), std::nullopt);
}

}  // namespace
}  // namespace tovi::ffi::test
