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
#include <type_traits>
#include <vector>

#include "tovi/runtime/actor.h"

namespace tovi::live {

// Every service-side engine call runs on this actor, so those calls never overlap one another.
class LiveEngine : public runtime::Actor, public std::enable_shared_from_this<LiveEngine> {
 public:
  // Opens the engine on the data directory on a pool thread (the caller's thread is never
  // blocked), drops the unwritten frames of the segments the engine finished on opening, and
  // starts the once-per-installation pass over all finished segments in the background, its
  // flag kept in the user defaults file `defaultsFile`. Throws the engine's ToviError.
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

 private:
  std::shared_ptr<app::EngineProtocol> engine_;
};

namespace unwritten_frames {

// The end of the video written to a segment file, in whole milliseconds from its start: the end
// of the last video packet lying wholly inside the file. 0 when the file does not exist or holds
// no video stream; none when it cannot be read as media.
std::optional<std::int64_t> writtenEnd(const QString& path);

// Drops, segment by segment, the frames stored past the written end of each segment's file. A
// segment whose file is missing is first looked up again among the segments that still have
// video: one whose video was deleted meanwhile (by retention) keeps its frames.
void check(const std::vector<app::FfiSegmentVideo>& segments, app::EngineProtocol& engine);

// The pass over every finished segment, once per installation: done when the user defaults
// file holds "UnwrittenFramesHistoryChecked" true; sets it after a pass that could list them.
void checkHistoryOnce(app::EngineProtocol& engine, const QString& defaultsFile);

}  // namespace unwritten_frames

// The system time zone's IANA name: Qt's, else the zone /etc/localtime points at, else "UTC".
QString currentTimeZoneId();

}  // namespace tovi::live
