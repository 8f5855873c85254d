#pragma once
// The one interface through which view models read and change what has been recorded.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tovi/model/activity.h"
#include "tovi/model/async_stream.h"
#include "tovi/model/date_range.h"
#include "tovi/model/memory_image.h"
#include "tovi/model/moments.h"
#include "tovi/model/recorder_status.h"
#include "tovi/model/settings.h"
#include "tovi/model/timeline_track.h"
#include "tovi/model/timeline_values.h"

namespace tovi::model {

// Callers hold it as a shared pointer and call it from the main thread; an implementation must be
// safe to share between threads. Operations are coroutines: the caller suspends until one
// completes with its result or throws. Thrown errors derive from std::exception and what() is
// their user-facing description; store failures pass through unchanged, and picture reads may
// also fail with LiveMemoryError. Members are declared in their fixed order.
//
// Conventions every implementation keeps (helpers in memory_conventions.h): dates cross to the
// store as whole milliseconds; a range selects captures from its lower bound up to, not
// including, its upper bound's millisecond; local days and hours are those of the system time
// zone at the moment of the call.
class MemoryService {
 public:
  virtual ~MemoryService() = default;

  // 1. Heat in `buckets` equal parts of the range (count brought into 1 to 2^32-1), the
  //    application spans overlapping it and the stamps of its frames.
  virtual asio::awaitable<TimelineSlice> timeline(DateRange range, std::int64_t buckets) = 0;
  // 2. The frames of the range in capture order, with segments and heat; no frames is no failure.
  virtual asio::awaitable<TimelineTrack> timelineTrack(DateRange range) = 0;
  // 3. One DayHeat per local day from the lower bound's day through the upper bound's, in order.
  virtual asio::awaitable<std::vector<DayHeat>> hourlyHeat(DateRange range) = 0;
  // 4. A stored frame with its lines, focus span, visits and up to 3 + 3 neighbours; an id that is
  //    not stored fails with the store's not-found error, as does a neighbour that cannot be read.
  virtual asio::awaitable<MomentDetail> moment(std::int64_t id) = 0;
  // 5. The frame captured closest to the date, the earlier one on a tie; none only when nothing is
  // stored.
  virtual asio::awaitable<std::optional<Moment>> nearestMoment(QDateTime date) = 0;
  // 6. At most `limit` hits, newest first (limit capped at 2^32-1); a limit below 1 answers an
  //    empty list without searching. The query reaches the store as searchText(query).
  virtual asio::awaitable<std::vector<SearchHit>> search(SearchQuery query, std::int64_t limit) = 0;
  // 7. Removes everything recorded in the range, by whole video segments, so the erased stretch can
  //    be wider. Does nothing while the application shuts down.
  virtual asio::awaitable<void> erase(DateRange range) = 0;
  // 8. Time on screen in the range: hour buckets up to 72 hours, else local days.
  virtual asio::awaitable<ActivityReport> activity(DateRange range) = 0;
  // 9. Today from local midnight to now, with 48 heat buckets.
  virtual asio::awaitable<TodaySummary> todaySummary() = 0;
  // 10. What the memory takes on disk.
  virtual asio::awaitable<StorageReport> storage() = 0;
  // 11. The moment's picture, its longer edge at most effectiveMaxPixelSize(maxPixelSize) (a size
  //     below 32 counts as 32), never enlarged.
  virtual asio::awaitable<MemoryImage> image(std::int64_t id, std::int64_t maxPixelSize) = 0;
  // 12. The stored settings, with launchAtLogin as the login item actually is.
  virtual asio::awaitable<ToviSettings> settings() = 0;
  // 13. Stores the settings and applies them to recording. Does nothing while shutting down.
  virtual asio::awaitable<void> update(ToviSettings settings) = 0;
  // 14. A reminder due at `due`, for a moment or none.
  virtual asio::awaitable<void> addReminder(std::optional<std::int64_t> momentId, QDateTime due,
                                            QString note) = 0;
  // 15. A new stream at each call: the current status at once, then every change, keeping only the
  //     newest one for a consumer that falls behind. Synchronous; callable from any thread.
  virtual std::unique_ptr<AsyncStream<RecorderStatus>> status() const = 0;
  // 16. The data directory the memory was opened on; never changes. Callable from any thread.
  virtual QUrl dataDirectory() const = 0;
  // 17. Turns recording on or off and stores the choice; never fails (a failure is logged and
  //     changes nothing). Does nothing while shutting down.
  virtual asio::awaitable<void> setRecording(bool on) = 0;
};

}  // namespace tovi::model
