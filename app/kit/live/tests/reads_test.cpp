// Reads against the real engine, and the order of queued changes.
#include <gtest/gtest.h>

#include "service_fixture.h"

namespace tovi::live::test {
namespace {

QDateTime utc(int day, int hour, int minute = 0) {
  return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc());
}

TEST(LiveMemoryReads, ActivityTotalsAreTheSpans) {
  ServiceFixture f;
  f.record(utc(9, 10), QStringLiteral("org.example.editor"),
           {QStringLiteral("a"), QStringLiteral("b")});                                // 2 min
  f.record(utc(9, 11), QStringLiteral("org.example.browser"), {QStringLiteral("c")});  // 1 min
  const auto report = run(f.service->activity(model::DateRange(utc(9, 0), utc(10, 0))));
  EXPECT_DOUBLE_EQ(report.total, 180.0);
  ASSERT_EQ(report.apps.size(), 2u);
  EXPECT_EQ(report.apps[0].app.bundleID, QStringLiteral("org.example.editor"));
  EXPECT_DOUBLE_EQ(report.apps[0].duration, 120.0);
  EXPECT_DOUBLE_EQ(report.apps[1].duration, 60.0);
}

TEST(LiveMemoryReads, SearchFiltersByApplicationAndDay) {
  ServiceFixture f;
  const auto wanted =
      f.record(utc(9, 10), QStringLiteral("org.example.editor"), {QStringLiteral("invoice march")});
  f.record(utc(8, 10), QStringLiteral("org.example.editor"), {QStringLiteral("invoice february")});
  f.record(utc(9, 14), QStringLiteral("org.example.mail"), {QStringLiteral("invoice reminder")});

  EXPECT_EQ(run(f.service->search(model::SearchQuery(QStringLiteral("invoice")), 10)).size(), 3u);
  const model::SearchQuery query(
      QStringLiteral("invoice"),
      model::AppRef(QStringLiteral("org.example.editor"), QStringLiteral("Editor")),
      model::DateRange(utc(9, 0), utc(10, 0)));
  const auto hits = run(f.service->search(query, 10));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].moment.id, wanted[0]);
  EXPECT_EQ(hits[0].moment.app.bundleID, QStringLiteral("org.example.editor"));
  EXPECT_TRUE(run(f.service->search(model::SearchQuery(QStringLiteral("invoice")), 0)).empty());
}

TEST(LiveMemoryReads, MomentsOnAnEmptyAndAFilledMemory) {
  ServiceFixture f;
  EXPECT_FALSE(run(f.service->nearestMoment(utc(9, 10))));
  const auto ids =
      f.record(utc(9, 10), QStringLiteral("org.example.editor"),
               {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
  const auto nearest = run(f.service->nearestMoment(utc(9, 10, 1).addSecs(10)));
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->id, ids[1]);
  const auto detail = run(f.service->moment(ids[1]));
  EXPECT_EQ(detail.moment.capturedAt, utc(9, 10, 1));
  ASSERT_EQ(detail.lines.size(), 1u);
  EXPECT_EQ(detail.lines[0].text, QStringLiteral("two"));
  EXPECT_EQ(detail.neighbors.size(), 2u);
  EXPECT_THROW(run(f.service->moment(999)), app::ToviError);
}

TEST(LiveMemoryMutations, QueuedChangesRunInTheOrderAsked) {
  ServiceFixture f;
  run(f.service->startIfEnabled());
  auto recorder = f.recorders.last();
  ASSERT_TRUE(recorder);
  Gate gate(false);
  recorder->pauseGate = &gate;
  // The erase holds the lock while the recorder pauses.
  auto erase = start(f.service->erase(model::DateRange(utc(1, 0), utc(1, 1))));
  ASSERT_TRUE(eventually([&] { return gate.arrived() == 1; }));
  std::vector<std::future<void>> updates;
  for (const std::int64_t interval : {5, 1, 10}) {
    model::ToviSettings settings;
    settings.launchAtLogin = false;
    settings.captureIntervalSeconds = interval;
    const std::size_t waiting = f.service->mutationWaiters();
    updates.push_back(start(f.service->update(settings)));
    ASSERT_TRUE(eventually([&] { return f.service->mutationWaiters() == waiting + 1; }));
  }
  gate.open();
  erase.get();
  for (auto& u : updates) u.get();
  EXPECT_EQ(run(f.service->settings()).captureIntervalSeconds, 10);
  std::vector<double> applied;
  for (const auto& c : recorder->configurations) applied.push_back(c.captureInterval);
  EXPECT_EQ(applied,
            (std::vector<double>{2, 5, 1, 10}));  // built with 2, then reconfigured in order
}

}  // namespace
}  // namespace tovi::live::test
