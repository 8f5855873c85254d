#include "tovi/live/live_engine.h"

#include <sys/stat.h>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <asio/post.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <tovi/app/core/engine.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>

#include "tovi/log/log.h"
#include "tovi/runtime/pool.h"
#include "tovi/timezone/system_zone.h"

namespace tovi::live {

const log::Category recoveryLog{"Recovery"};
const log::Category zoneLog{"TimeZone"};

namespace {

constexpr char kHistoryChecked[] = "UnwrittenFramesHistoryChecked";

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

bool stillHasVideo(app::EngineProtocol& engine, std::int64_t segmentId) {
  try {
    const auto videos = engine.finishedSegmentVideos();
    return std::any_of(videos.begin(), videos.end(),
                       [&](const auto& v) { return v.segmentId == segmentId; });
  } catch (const std::exception&) {
    return false;  // not sure: keep the frames
  }
}

}  // namespace

namespace unwritten_frames {

std::optional<std::int64_t> writtenEnd(const QString& path) {
  const std::string file = path.toStdString();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ec ? std::nullopt : std::optional<std::int64_t>(0);
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;

  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  struct Closer {
    AVFormatContext** f;
    ~Closer() { avformat_close_input(f); }
  } closer{&format};

  // Fills in what the header leaves open, the frames' durations among it.
  if (avformat_find_stream_info(format, nullptr) < 0) return std::nullopt;
  int video = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = static_cast<int>(i);
      break;
    }
  }
  if (video < 0) return 0;
  const AVRational timeBase = format->streams[video]->time_base;

  AVPacket* packet = av_packet_alloc();
  if (!packet) return std::nullopt;
  std::int64_t endMs = 0;
  // A truncated last fragment ends the read with an error; what was read before it counts.
  while (av_read_frame(format, packet) >= 0) {
    const bool whole =
        packet->pos >= 0 && static_cast<std::uint64_t>(packet->pos) + packet->size <= size;
    if (packet->stream_index == video && whole && packet->pts != AV_NOPTS_VALUE) {
      const std::int64_t end = packet->pts + std::max<std::int64_t>(packet->duration, 0);
      // Rounded down to whole milliseconds.
      const std::int64_t ms = av_rescale_q_rnd(end, timeBase, AVRational{1, 1000}, AV_ROUND_DOWN);
      endMs = std::max(endMs, ms);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return endMs;
}

namespace {

std::optional<std::int64_t> fileIdentity(const QString& path) {
  struct stat st {};
  if (::stat(path.toLocal8Bit().constData(), &st) != 0) return std::nullopt;
  std::uint64_t h = static_cast<std::uint64_t>(st.st_ino);
  h = h * 1'000'003u + static_cast<std::uint64_t>(st.st_size);
  h = h * 1'000'003u + static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  h = h * 1'000'003u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  return static_cast<std::int64_t>(h);
}

}  // namespace

SegmentRead read(const app::FfiSegmentVideo& segment) {
  const QString path = QString::fromStdString(segment.path);
  SegmentRead r;
  r.segment = segment;
  r.identity = fileIdentity(path);
  r.writtenEnd = writtenEnd(path);
  return r;
}

void drop(const SegmentRead& read, app::EngineProtocol& engine) {
  const QString path = QString::fromStdString(read.segment.path);
  if (!read.writtenEnd) {
    recoveryLog.error("Could not read " + fileName(path).toStdString() + "; its frames stay");
    return;
  }
  // Retention detaches a video in the store before it removes the file, and replaces a reduced
  // file whole: a file that changed since it was read, or one gone while the store no longer
  // lists the segment's video, was handled on purpose.
  const auto identity = fileIdentity(path);
  if (identity != read.identity) return;
  if (!identity && !stillHasVideo(engine, read.segment.segmentId)) return;
  try {
    const std::uint64_t dropped =
        engine.dropUnwrittenFrames(read.segment.segmentId, *read.writtenEnd);
    if (dropped > 0) {
      recoveryLog.notice("Dropped " + std::to_string(dropped) +
                         " frames an interrupted run kept out of " + fileName(path).toStdString());
    }
  } catch (const std::exception& error) {
    recoveryLog.error(std::string("Dropping unwritten frames failed: ") + error.what());
  }
}

void check(const std::vector<app::FfiSegmentVideo>& segments, app::EngineProtocol& engine) {
  for (const auto& segment : segments) drop(read(segment), engine);
}

asio::awaitable<void> checkHistoryOnce(std::shared_ptr<LiveEngine> engine, QString defaultsFile,
                                       std::stop_token stop) {
  {
    QSettings defaults(defaultsFile, QSettings::IniFormat);
    if (defaults.value(kHistoryChecked, false).toBool()) co_return;
  }
  std::vector<app::FfiSegmentVideo> segments;
  try {
    auto listing = engine->call([](app::EngineProtocol& e) { return e.finishedSegmentVideos(); });
    segments = co_await std::move(listing);
  } catch (const std::exception&) {
    co_return;  // tried again at the next launch
  }
  for (const auto& segment : segments) {
    if (stop.stop_requested()) co_return;
    SegmentRead r = read(segment);
    auto dropping = engine->call([r = std::move(r)](app::EngineProtocol& e) { drop(r, e); });
    co_await std::move(dropping);
  }
  if (stop.stop_requested()) co_return;
  QSettings defaults(defaultsFile, QSettings::IniFormat);
  defaults.setValue(kHistoryChecked, true);
  defaults.sync();
}

}  // namespace unwritten_frames

asio::awaitable<std::shared_ptr<LiveEngine>> LiveEngine::open(QString dataDirectory,
                                                              QString defaultsFile) {
  auto& pool = runtime::processPool();
  // Named first: a lambda temporary inside a co_await expression is destroyed twice by GCC 12.
  auto opening =
      [dir =
           dataDirectory.toStdString()]() -> asio::awaitable<std::shared_ptr<app::EngineProtocol>> {
    std::shared_ptr<app::EngineProtocol> opened = app::Engine::open(dir);
    // The segments this open finished are gone through before the memory is used.
    unwritten_frames::check(opened->recoveredSegments(), *opened);
    co_return opened;
  };
  std::shared_ptr<app::EngineProtocol> engine =
      co_await asio::co_spawn(pool, std::move(opening), asio::use_awaitable);
  auto live = std::make_shared<LiveEngine>(std::move(engine));
  live->historyDone_ = std::make_shared<runtime::OneShot<bool>>();
  asio::co_spawn(
      pool, unwritten_frames::checkHistoryOnce(live, defaultsFile, live->historyStop_.get_token()),
      [done = live->historyDone_](std::exception_ptr) { done->resolve(true); });
  co_return live;
}

asio::awaitable<void> LiveEngine::stopBackgroundCheck() {
  historyStop_.request_stop();
  auto take = [](std::shared_ptr<LiveEngine> self)
      -> asio::awaitable<std::shared_ptr<runtime::OneShot<bool>>> {
    co_return std::exchange(self->historyDone_, nullptr);
  }(shared_from_this());
  auto done = co_await onStrand(std::move(take));
  if (!done) co_return;
  auto wait = runtime::OneShot<bool>::wait(std::move(done));
  co_await std::move(wait);
}

QString currentTimeZoneId() {
  const char* tz = std::getenv("TZ");
  const timezone::ZoneChoice zone =
      timezone::systemZone(tz ? std::optional<std::string>(tz) : std::nullopt);
  // Said once for each thing that cannot be read, not at every read of the memory.
  static std::mutex mutex;
  static std::string said;
  if (!zone.problem.empty()) {
    const std::lock_guard lock(mutex);
    if (said != zone.problem) {
      said = zone.problem;
      zoneLog.error(zone.problem);
    }
  }
  return QString::fromStdString(zone.name);
}

}  // namespace tovi::live
