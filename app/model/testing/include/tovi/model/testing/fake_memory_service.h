#pragma once
// A MemoryService for view-model tests: every operation is recorded in its own FakeCalls list and
// waits until the test completes it, so a test can order completions freely (a late answer to a
// superseded request, a failure after a success...).
#include <QtCore/QUrl>

#include <cstddef>
#include <memory>

#include "tovi/model/memory_service.h"
#include "tovi/model/testing/fake_calls.h"

namespace tovi::model::testing {

class FakeMemoryService final : public MemoryService {
 public:
  explicit FakeMemoryService(
      QUrl dataDirectory = QUrl::fromLocalFile(QStringLiteral("/tmp/tovi-fake-memory")));
  ~FakeMemoryService() override;

  FakeCalls<TimelineSlice, DateRange, std::int64_t> timelineCalls;
  FakeCalls<TimelineTrack, DateRange> timelineTrackCalls;
  FakeCalls<std::vector<DayHeat>, DateRange> hourlyHeatCalls;
  FakeCalls<MomentDetail, std::int64_t> momentCalls;
  FakeCalls<std::optional<Moment>, QDateTime> nearestMomentCalls;
  FakeCalls<std::vector<SearchHit>, SearchQuery, std::int64_t> searchCalls;
  FakeCalls<void, DateRange> eraseCalls;
  FakeCalls<ActivityReport, DateRange> activityCalls;
  FakeCalls<TodaySummary> todaySummaryCalls;
  FakeCalls<StorageReport> storageCalls;
  FakeCalls<MemoryImage, std::int64_t, std::int64_t> imageCalls;
  FakeCalls<ToviSettings> settingsCalls;
  FakeCalls<void, ToviSettings> updateCalls;
  FakeCalls<void, std::optional<std::int64_t>, QDateTime, QString> addReminderCalls;
  FakeCalls<void, bool> setRecordingCalls;

  // Sets the current status and delivers it to every open status stream (each keeps only the
  // newest).
  void setStatus(RecorderStatus status);
  // Status streams not yet destroyed.
  std::size_t openStatusStreams() const;

  asio::awaitable<TimelineSlice> timeline(DateRange range, std::int64_t buckets) override;
  asio::awaitable<TimelineTrack> timelineTrack(DateRange range) override;
  asio::awaitable<std::vector<DayHeat>> hourlyHeat(DateRange range) override;
  asio::awaitable<MomentDetail> moment(std::int64_t id) override;
  asio::awaitable<std::optional<Moment>> nearestMoment(QDateTime date) override;
  asio::awaitable<std::vector<SearchHit>> search(SearchQuery query, std::int64_t limit) override;
  asio::awaitable<void> erase(DateRange range) override;
  asio::awaitable<ActivityReport> activity(DateRange range) override;
  asio::awaitable<TodaySummary> todaySummary() override;
  asio::awaitable<StorageReport> storage() override;
  asio::awaitable<MemoryImage> image(std::int64_t id, std::int64_t maxPixelSize) override;
  asio::awaitable<ToviSettings> settings() override;
  asio::awaitable<void> update(ToviSettings settings) override;
  asio::awaitable<void> addReminder(std::optional<std::int64_t> momentId, QDateTime due,
                                    QString note) override;
  std::unique_ptr<AsyncStream<RecorderStatus>> status() const override;
  QUrl dataDirectory() const override;
  asio::awaitable<void> setRecording(bool on) override;

 private:
  class StatusHub;
  QUrl dataDirectory_;
  std::shared_ptr<StatusHub> statusHub_;
};

}  // namespace tovi::model::testing
