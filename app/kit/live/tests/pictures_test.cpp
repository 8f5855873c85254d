// Pictures: the cache, then the recorder's previews, then the segment file; erase and deleted
// video on the way.
#include <gtest/gtest.h>

#include "service_fixture.h"
#include "tovi/model/memory_errors.h"

namespace tovi::live::test {
namespace {

using model::LiveMemoryError;

QDateTime utc(int hour) { return QDateTime(QDate(2026, 3, 10), QTime(hour, 0), QTimeZone::utc()); }

LiveMemoryError::Kind errorOf(std::future<model::MemoryImage>& load) {
  try {
    load.get();
  } catch (const LiveMemoryError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no picture error";
  return LiveMemoryError::Kind::imageUnavailable;
}

TEST(LiveMemoryPictures, CacheThenPreviewThenSegment) {
  ServiceFixture f;
  const auto ids = f.record(utc(9), QStringLiteral("org.example.editor"), {QStringLiteral("a")});
  run(f.service->startIfEnabled());
  auto recorder = f.recorders.last();
  recorder->previews[ids[0] + 100] = picture(2560, 1600);  // kept a moment ago, not yet in the file

  // A preview is served without the engine or the file, scaled and cached.
  const auto preview = run(f.service->image(ids[0] + 100, 720));
  EXPECT_EQ(preview.width, 720);
  EXPECT_EQ(preview.height, 450);
  EXPECT_EQ(f.frames->reads, 0);

  // A stored frame comes from its segment; asked again, from the cache.
  EXPECT_EQ(run(f.service->image(ids[0], 720)).width, 720);
  EXPECT_EQ(run(f.service->image(ids[0], 720)).width, 720);
  EXPECT_EQ(f.frames->reads, 1);
  // Sizes below 33 share one entry; 720 and 1800 are two.
  for (const std::int64_t size : {0, -5, 32})
    EXPECT_EQ(run(f.service->image(ids[0], size)).width, 32);
  EXPECT_EQ(run(f.service->image(ids[0], 1800)).width, 1800);
  EXPECT_EQ(f.frames->reads, 3);
  EXPECT_EQ(f.service->cachedPictureCount(), 4u);

  // A small preview is never enlarged.
  recorder->previews[ids[0] + 101] = picture(100, 3000);
  const auto tall = run(f.service->image(ids[0] + 101, 32));
  EXPECT_EQ(tall.width, 1);
  EXPECT_EQ(tall.height, 32);
  recorder->previews[ids[0] + 102] = picture(640, 400);
  EXPECT_EQ(run(f.service->image(ids[0] + 102, 1800)).width, 640);

  run(f.service->releaseImageMemory());
  EXPECT_EQ(f.service->cachedPictureCount(), 0u);
  EXPECT_EQ(f.frames->invalidations, 1);
}

TEST(LiveMemoryPictures, AnEraseDuringALoadFailsItAndCachesNothing) {
  ServiceFixture f;
  const auto ids = f.record(utc(9), QStringLiteral("org.example.editor"), {QStringLiteral("a")});
  const auto other = f.record(utc(5), QStringLiteral("org.example.editor"), {QStringLiteral("b")});
  f.frames->gate.close();
  auto load = start(f.service->image(ids[0], 720));
  ASSERT_TRUE(eventually([&] { return f.frames->gate.arrived() == 1; }));
  run(f.service->erase(model::DateRange(utc(4), utc(6))));  // another frame's stretch
  f.frames->gate.open();
  EXPECT_EQ(errorOf(load), LiveMemoryError::Kind::historyChanged);
  EXPECT_EQ(f.service->cachedPictureCount(), 0u);
  EXPECT_THROW(run(f.service->image(other[0], 720)),
               app::ToviError);  // erased: the engine knows it no more
}

TEST(LiveMemoryPictures, DeletedVideoIsNoLongerAvailable) {
  ServiceFixture f;
  const auto ids = f.record(utc(9), QStringLiteral("org.example.editor"), {QStringLiteral("a")});
  const auto detail = f.engine->moment(ids[0], "UTC");
  app::FfiRetentionAction action{0, app::FfiRetentionKind::deleteVideo, detail.segmentPath};
  for (const auto& v : f.engine->finishedSegmentVideos()) action.segmentId = v.segmentId;
  f.engine->applyRetention(action, std::nullopt);
  auto load = start(f.service->image(ids[0], 720));
  try {
    load.get();
    ADD_FAILURE() << "a picture of deleted video";
  } catch (const LiveMemoryError& error) {
    EXPECT_EQ(error.kind(), LiveMemoryError::Kind::imageUnavailable);
    EXPECT_STREQ(error.what(), "The screen image is no longer available.");
  }
  EXPECT_EQ(f.frames->reads, 0);
}

TEST(LiveMemoryPictures, HitsAndMomentsCarryWhereTheirPicturesLie) {
  ServiceFixture f;
  // Two hits in two runs (one of them the second frame of its segment), and a third frame.
  const auto first = f.record(utc(9), QStringLiteral("org.example.editor"),
                              {QStringLiteral("alpha one"), QStringLiteral("beta one")});
  const auto second = f.record(utc(10), QStringLiteral("org.example.browser"),
                               {QStringLiteral("gamma two"), QStringLiteral("alpha two")});
  const std::vector<std::int64_t> ids{first[0], first[1], second[0], second[1]};
  const auto hits = run(f.service->search(model::SearchQuery(QStringLiteral("alpha")), 10));
  ASSERT_EQ(hits.size(), 2u);
  const int readsBefore = f.counted->momentReads.load();
  for (const auto& hit : hits) EXPECT_EQ(run(f.service->image(hit.id(), 720)).width, 720);
  // Each picture is taken from the file and time the hit carried, without a moment read.
  EXPECT_EQ(f.counted->momentReads.load(), readsBefore);
  {
    std::lock_guard lock(f.frames->mutex);
    ASSERT_EQ(f.frames->asked.size(), 2u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
      const auto stored = f.engine->moment(hits[i].id(), "UTC");
      EXPECT_EQ(f.frames->asked[i].first.toStdString(), *stored.segmentPath);
      EXPECT_EQ(f.frames->asked[i].second, stored.ptsMs);
    }
  }
  // A moment's own picture and its neighbours' come the same way.
  const auto detail = run(f.service->moment(first[1]));
  ASSERT_FALSE(detail.neighbors.empty());
  const int afterMoment = f.counted->momentReads.load();
  run(f.service->image(first[1], 1800));
  for (const auto& neighbor : detail.neighbors) run(f.service->image(neighbor.id, 260));
  EXPECT_EQ(f.counted->momentReads.load(), afterMoment);

  // An erase forgets every location with the pictures: an erased frame is the engine's to refuse.
  run(f.service->erase(model::DateRange(utc(8), utc(10))));
  EXPECT_EQ(f.service->knownLocationCount(), 0u);
  const int reads = f.frames->reads.load();
  EXPECT_THROW(run(f.service->image(ids[0], 720)), app::ToviError);
  EXPECT_EQ(f.frames->reads.load(), reads);
}

TEST(LiveMemoryPictures, AHitWhoseVideoIsGoneFailsWithoutReading) {
  ServiceFixture f;
  const auto ids = f.record(utc(9), QStringLiteral("org.example.editor"), {QStringLiteral("a")});
  const auto detail = f.engine->moment(ids[0], "UTC");
  app::FfiRetentionAction action{0, app::FfiRetentionKind::deleteVideo, detail.segmentPath};
  for (const auto& v : f.engine->finishedSegmentVideos()) action.segmentId = v.segmentId;
  f.engine->applyRetention(action, std::nullopt);
  const auto hits = run(f.service->search(model::SearchQuery(QStringLiteral("a")), 10));
  ASSERT_EQ(hits.size(), 1u);
  const int momentReads = f.counted->momentReads.load();
  try {
    run(f.service->image(ids[0], 720));
    ADD_FAILURE() << "a picture of deleted video";
  } catch (const LiveMemoryError& error) {
    EXPECT_EQ(error.kind(), LiveMemoryError::Kind::imageUnavailable);
  }
  EXPECT_EQ(f.frames->reads, 0);
  EXPECT_EQ(f.counted->momentReads.load(), momentReads);
}

TEST(FrameLocations, KeepsTheNewestWithinItsLimit) {
  FrameLocations locations(3);
  for (std::int64_t id = 1; id <= 4; ++id)
    locations.remember(id, {std::string("segments/") + std::to_string(id) + ".mp4", id * 100});
  locations.remember(3, {std::nullopt, 0});  // known again: replaced, not counted twice
  EXPECT_EQ(locations.count(), 3u);
  EXPECT_FALSE(locations.find(1));
  EXPECT_EQ(locations.find(2)->ptsMilliseconds, 200);
  EXPECT_FALSE(locations.find(3)->segmentPath);
  locations.clear();
  EXPECT_FALSE(locations.find(4));
}

TEST(LiveMemoryPictures, LatestImageOfAnEmptyMemoryIsNone) {
  ServiceFixture f;
  EXPECT_FALSE(run(f.service->latestImage()));
}

}  // namespace
}  // namespace tovi::live::test
