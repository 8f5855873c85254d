// Search, activity and the day summary over a recorded day, and the conversions they share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "day_fixture.h"
#include "engine_test_util.h"
#include "tovi/ffi/convert.h"

namespace tovi::ffi::test {
namespace {

int64_t app_ms(const std::vector<FfiAppTotal>& apps, const std::string& bundle_id) {
  for (const auto& a : apps) {
    if (a.bundle_id == bundle_id) return a.ms;
  }
  return -1;
}

TEST_F(RecordedDay, SearchHitCarriesTheRecordedBoxes) {
  const auto hits = engine->search("quarterly", 10, kNewYork);
  ASSERT_EQ(hits.size(), 1u);
  const auto& hit = hits[0];
  EXPECT_EQ(hit.frame_id, frame_at(kReportAt));
  EXPECT_EQ(hit.captured_at_ms, kReportAt);
  EXPECT_EQ(hit.first_seen_ms, kReportAt);
  EXPECT_EQ(hit.last_seen_ms, kReportAt);
  EXPECT_EQ(hit.bundle_id, kEditor);
  EXPECT_EQ(hit.app_name, "Editor");
  EXPECT_EQ(hit.window_title, "notes.txt");
  EXPECT_EQ(hit.pts_ms, kReportAt - kMidnight);
  EXPECT_EQ(hit.segment_path, (tmp.path() / "segments/today.mp4").string());
  const auto recorded = report_lines();
  EXPECT_EQ(hit.matched_lines, std::vector<FfiTextLine>(recorded.begin(), recorded.begin() + 2));

  // "today" is the engine clock's local day; the hit lies in it, not in yesterday.
  EXPECT_EQ(engine->search("quarterly today app:Editor", 10, kNewYork).size(), 1u);
  EXPECT_TRUE(engine->search("quarterly yesterday", 10, kNewYork).empty());
  EXPECT_TRUE(engine->search("quarterly app:firefox", 10, kNewYork).empty());
  // Filters alone, a word that matches nothing and a limit of 0 find nothing.
  EXPECT_TRUE(engine->search("app:org.example.editor today", 10, kNewYork).empty());
  EXPECT_TRUE(engine->search("nowhere", 10, kNewYork).empty());
  EXPECT_TRUE(engine->search("quarterly", 0, kNewYork).empty());

  // Once the video is deleted the hit has no path.
  EngineTesting::store(*engine).with_writer([&](store::db::Connection& c) {
    c.exec("UPDATE segments SET path = NULL, tier = 2 WHERE id = " + std::to_string(today_segment));
  });
  const auto without_video = engine->search("quarterly", 10, kNewYork);
  ASSERT_EQ(without_video.size(), 1u);
  EXPECT_EQ(without_video[0].segment_path, std::nullopt);
  EXPECT_EQ(without_video[0].matched_lines.size(), 2u);
}

TEST_F(RecordedDay, ActivityOfTheDay) {
  const auto a = engine->activity(kMidnight, kNextMidnight, kNewYork);
  EXPECT_EQ(a.start_ms, kMidnight);
  EXPECT_EQ(a.end_ms, kNextMidnight);
  EXPECT_EQ(a.total_ms, clipped_total(kMidnight, kNextMidnight));
  EXPECT_EQ(a.total_ms, 6 * kHour);  // the open span counts up to the clock's now

  // 23 hour buckets for a 23-hour day, together holding the total.
  EXPECT_EQ(a.bucket_kind, FfiBucketKind::Hour);
  ASSERT_EQ(a.buckets.size(), 23u);
  int64_t in_buckets = 0;
  for (const auto& b : a.buckets)
    in_buckets += b.building_ms + b.reading_ms + b.talking_ms + b.other_ms;
  EXPECT_EQ(in_buckets, a.total_ms);
  EXPECT_EQ(a.buckets.back().end_ms, kNextMidnight);

  ASSERT_EQ(a.categories.size(), 4u);
  int64_t in_categories = 0;
  const FfiCategory order[] = {FfiCategory::Building, FfiCategory::Reading, FfiCategory::Talking,
                               FfiCategory::Other};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(a.categories[i].category, order[i]);
    in_categories += a.categories[i].ms;
  }
  EXPECT_EQ(in_categories, a.total_ms);

  ASSERT_EQ(a.apps.size(), 2u);
  EXPECT_EQ(a.apps[0], (FfiAppTotal{kEditor, "Editor", 3 * kHour + 30 * kMinute}));
  EXPECT_EQ(a.apps[1], (FfiAppTotal{kBrowser, "Firefox", 2 * kHour + 30 * kMinute}));
  ASSERT_EQ(a.websites.size(), 2u);
  EXPECT_EQ(a.websites[0], (FfiSiteTotal{"github.com", 90 * kMinute}));
  EXPECT_EQ(a.websites[1], (FfiSiteTotal{"docs.rs", 60 * kMinute}));

  // The 23 hours before midnight hold yesterday's visits.
  EXPECT_EQ(a.previous_total_ms, clipped_total(kMidnight - 23 * kHour, kMidnight));
  EXPECT_EQ(a.previous_total_ms, 90 * kMinute);
}

TEST_F(RecordedDay, ActivityPeriodsAndBucketKinds) {
  // 48 hours: hour buckets; a week: one bucket per local day, the short day included.
  const auto two_days = engine->activity(ny_before(0), ny_before(0) + 48 * kHour, kNewYork);
  EXPECT_EQ(two_days.bucket_kind, FfiBucketKind::Hour);
  EXPECT_EQ(two_days.buckets.size(), 48u);
  const int64_t week_start = ny_before(0) - 5 * 24 * kHour;
  const auto week = engine->activity(week_start, kNextMidnight, kNewYork);
  EXPECT_EQ(week.bucket_kind, FfiBucketKind::Day);
  ASSERT_EQ(week.buckets.size(), 7u);
  EXPECT_EQ(week.buckets[6].start_ms, kMidnight);
  EXPECT_EQ(week.buckets[6].end_ms, kNextMidnight);
  EXPECT_EQ(week.total_ms, clipped_total(week_start, kNextMidnight));
  EXPECT_EQ(week.previous_total_ms, std::nullopt);  // nothing was recorded the week before

  // The open span counts only up to now (16:00): the hour from 17:00 is empty, and its previous
  // period holds the open span's row but no time of it.
  const auto after_now = engine->activity(ny(17), ny(18), kNewYork);
  EXPECT_EQ(after_now.total_ms, 0);
  EXPECT_EQ(after_now.previous_total_ms, 0);

  const auto empty = engine->activity(ny(5), ny(5), kNewYork);
  EXPECT_EQ(empty.total_ms, 0);
  EXPECT_TRUE(empty.buckets.empty());
  EXPECT_TRUE(empty.apps.empty());
  EXPECT_TRUE(empty.websites.empty());
  ASSERT_EQ(empty.categories.size(), 4u);
  for (const auto& c : empty.categories) EXPECT_EQ(c.ms, 0);
}

TEST_F(RecordedDay, TodaySummary) {
  const auto t = engine->today_summary(kNow, kNewYork, 24);
  EXPECT_EQ(t.on_screen_ms, clipped_total(kMidnight, kNow));
  // The segment begun at midnight and the one begun at now count; the one begun a millisecond
  // before midnight does not.
  EXPECT_EQ(t.kept_bytes, 2000u + 8000u);
  ASSERT_EQ(t.heat.size(), 24u);
  EXPECT_GT(t.heat[0], 0);
  ASSERT_EQ(t.top_apps.size(), 2u);
  EXPECT_EQ(t.top_apps[0], (FfiAppTotal{kEditor, "Editor", 3 * kHour + 30 * kMinute}));
  EXPECT_EQ(t.top_apps[1].app_name, "Firefox");
  EXPECT_EQ(t.top_apps[1].ms, app_ms(engine->activity(kMidnight, kNow, kNewYork).apps, kBrowser));

  // At midnight itself: nothing on screen yet, a strip over the first millisecond.
  const auto at_midnight = engine->today_summary(kMidnight, kNewYork, 8);
  EXPECT_EQ(at_midnight.on_screen_ms, 0);
  EXPECT_EQ(at_midnight.kept_bytes, 2000u);
  EXPECT_EQ(at_midnight.heat, (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(at_midnight.top_apps.empty());

  EXPECT_EQ(engine->today_summary(kNow, kNewYork, 4096).heat.size(), 4096u);
  EXPECT_TRUE(engine->today_summary(kNow, kNewYork, 0).heat.empty());
}

TEST(EngineQueries, TopAppsAreAtMostThree) {
  tovi::test::TempDir tmp;
  auto engine = Engine::open(tmp.path().string());
  const int64_t now = utc_ms(2024, 6, 1, 12);
  for (int i = 0; i < 5; ++i) {
    const int64_t id = engine->begin_span("app." + std::to_string(i), "", std::nullopt,
                                          std::nullopt, now - (i + 1) * kMinute);
    engine->end_span(id, now - i * kMinute + (i == 2 ? 30'000 : 0));
  }
  const auto t = engine->today_summary(now, "UTC", 1);
  ASSERT_EQ(t.top_apps.size(), 3u);
  // app.2 overlaps app.1 and owns the overlap; equal times in byte order of the bundle
  // identifier; a span with an empty name keeps it.
  EXPECT_EQ(t.top_apps[0], (FfiAppTotal{"app.2", "", 90'000}));
  EXPECT_EQ(t.top_apps[1], (FfiAppTotal{"app.0", "", 60'000}));
  EXPECT_EQ(t.top_apps[2], (FfiAppTotal{"app.3", "", 60'000}));
}

TEST(Convert, SpansAndApplicationNames) {
  const std::vector<store::SpanRow> rows = {
      {1, "a", "First", std::nullopt, "https://x.org", 10, 20},
      {2, "b", "Bee", "t", std::nullopt, 15, std::nullopt},
      {3, "a", "Second", std::nullopt, std::nullopt, 30, 40},
  };
  const auto spans = convert::core_spans(rows, 99);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].url, "https://x.org");
  EXPECT_EQ(spans[0].ended_at, 20);
  EXPECT_EQ(spans[1].started_at, 15);
  EXPECT_EQ(spans[1].ended_at, 99);
  EXPECT_EQ(spans[2].bundle_id, "a");

  const auto names = convert::app_names(rows);
  EXPECT_EQ(convert::app_name(names, "a"), "Second");
  EXPECT_EQ(convert::app_name(names, "b"), "Bee");
  EXPECT_EQ(convert::app_name(names, "c.unknown"), "c.unknown");
}

}  // namespace
}  // namespace tovi::ffi::test
