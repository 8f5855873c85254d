#pragma once
// The actor that owns the one engine of the process for the memory service, and the start-up
// repair of frames whose video never reached its segment file.
#include <tovi/app/core/engine_protocol.h>

#include <QtCore/QString>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <vector>

#include "tovi/runtime/actor.h"
#include "tovi/runtime/one_shot.h"

namespace tovi::live {

// Every service-side engine call runs on this actor, so those calls never overlap one another.
class LiveEngine : public runtime::Actor, public std::enable_shared_from_this<LiveEngine> {
 public:
  // Opens the engine on the data directory on a pool thread (the caller's thread is never
  // blocked), drops the unwritten frames of the segments the engine finished on opening, and
  // starts the once-per-installation pass over all finished segments in the background, its
  // flag kept in the user defaults file `defaultsFile`; stopBackgroundCheck() ends it. Throws
  // the engine's ToviError.
  static asio::awaitable<std::shared_ptr<LiveEngine>> open(QString dataDirectory,
                                                           QString defaultsFile);

  explicit LiveEngine(std::shared_ptr<app::EngineProtocol> engine) : engine_(std::move(engine)) {}

  // Runs `work(engine)` on this actor in one piece and hands back its result or error.
  template <class Work>
  auto call(Work work) -> asio::awaitable<std::invoke_result_t<Work&, app::EngineProtocol&>> {
    using R = std::invoke_result_t<Work&, app::EngineProtocol&>;
    return asio::co_spawn(
        strand(),
        [engine = engine_, work = std::move(work)]() mutable -> asio::awaitable<R> {
          if constexpr (std::is_void_v<R>) {
            work(*engine);
            co_return;
          } else {
            co_return work(*engine);
          }
        },
        asio::use_awaitable);
  }

  // The engine itself, for the recorder's adapter (which calls it from the recorder's executor).
  const std::shared_ptr<app::EngineProtocol>& engine() const { return engine_; }

  // Stops the background pass over the finished segments between two segments (its flag then
  // stays unset, so it runs again at the next launch) and waits until it has ended.
  asio::awaitable<void> stopBackgroundCheck();

 private:
  std::shared_ptr<app::EngineProtocol> engine_;
  std::stop_source historyStop_;
  std::shared_ptr<runtime::OneShot<bool>> historyDone_;  // on the strand; taken by the first stop
};

namespace unwritten_frames {

// The end of the video written to a segment file, in whole milliseconds from its start: the end
// of the last video packet lying wholly inside the file. 0 when the file does not exist or holds
// no video stream; none when it cannot be read as media.
std::optional<std::int64_t> writtenEnd(const QString& path);

// One segment's file as it was read: the written end and what the file was at that moment.
struct SegmentRead {
  app::FfiSegmentVideo segment;
  std::optional<std::int64_t> writtenEnd;
  std::optional<std::int64_t> identity;  // none: no file; else its inode, size and time, hashed
};

// Reads a segment's file (slow: every packet is looked at); no engine call.
SegmentRead read(const app::FfiSegmentVideo& segment);
// Drops the segment's frames stored past the written end, unless the file changed since it was
// read (retention replaced or deleted it: its video was whole then) or is missing because
// retention deleted the video (the segment no longer has one): the text retention keeps stays.
void drop(const SegmentRead& read, app::EngineProtocol& engine);

// Both steps for each segment, one after the other.
void check(const std::vector<app::FfiSegmentVideo>& segments, app::EngineProtocol& engine);

// The pass over every finished segment, once per installation: done when the user defaults
// file holds "UnwrittenFramesHistoryChecked" true; sets it after a pass that went through all.
// Files are read off the engine's actor; each segment's drop runs on it in one piece, so no
// retention action or erase of the service comes between the check of the file and the drop.
asio::awaitable<void> checkHistoryOnce(std::shared_ptr<LiveEngine> engine, QString defaultsFile,
                                       std::stop_token stop = {});

}  // namespace unwritten_frames

// The system time zone's name, as the `tovi` command finds it too (tovi/timezone/system_zone.h);
// what cannot be read is logged once.
QString currentTimeZoneId();

}  // namespace tovi::live
