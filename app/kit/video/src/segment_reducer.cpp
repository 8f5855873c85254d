#include "tovi/video/segment_reducer.h"

#include "tovi/log/log.h"
#include "tovi/media/hevc_reader.h"
#include "tovi/media/hevc_writer.h"
#include "tovi/media/media_error.h"
#include "tovi/runtime/deadline.h"
#include "tovi/video/compression.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

namespace tovi::video {

namespace fs = std::filesystem;

namespace {

const tovi::log::Category kLog{"SegmentReducer"};

std::string upperCaseUuid() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uint64_t hi = generator();
  std::uint64_t lo = generator();
  hi = (hi & ~0xF000ULL) | 0x4000ULL;              // version 4
  lo = (lo & ~(0xC0ULL << 56)) | (0x80ULL << 56);  // variant 10
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return text;
}

bool isLeftoverName(const std::string& name) {
  return name.size() > 1 && name.front() == '.' && name.find("-reduce-") != std::string::npos &&
         name.ends_with(".mp4");
}

// The work of one reduction that runs on the pool: everything up to the finished lighter copy.
struct Job {
  fs::path source;
  fs::path temporary;
  std::unique_ptr<media::HevcMp4Writer> writer;
  std::optional<std::int64_t> alreadyReduced;  // the size of a segment that is a lighter copy
};

void removeQuietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

[[noreturn]] void cancelled() {
  throw std::system_error(std::make_error_code(std::errc::operation_canceled));
}

// Decodes, scales and encodes every frame into the hidden file; leaves the writer to finish.
void encode(Job& job, const std::stop_token& cancel) {
  std::optional<media::VideoFileReader> reader;
  try {
    reader.emplace(job.source);
  } catch (const media::MediaError& e) {
    if (std::string_view(e.what()).find("has no video track") != std::string_view::npos)
      throw SegmentReducerError::missingVideoTrack();
    if (std::string_view(e.what()).find("invalid dimensions") != std::string_view::npos)
      throw SegmentReducerError::invalidDimensions();
    throw;
  }
  const auto tag = reader->metadata().find(SegmentReducer::reducedTag);
  if (tag != reader->metadata().end() && tag->second == SegmentReducer::reducedValue) {
    // Already a lighter copy (a crash came between the replacement and the caller's record of
    // it): halving it again would lose detail for nothing.
    std::error_code ec;
    const auto size = fs::file_size(job.source, ec);
    job.alreadyReduced = ec ? 0 : static_cast<std::int64_t>(size);
    return;
  }
  const int width = reader->width();
  const int height = reader->height();
  if (width <= 3 || height <= 3) throw SegmentReducerError::invalidDimensions();
  const int targetWidth = (width / 2) & ~1;
  const int targetHeight = (height / 2) & ~1;

  job.temporary = SegmentReducer::temporaryPath(job.source);
  media::Mp4Options options;
  options.metadata[SegmentReducer::reducedTag] = SegmentReducer::reducedValue;
  try {
    job.writer = std::make_unique<media::HevcMp4Writer>(
        job.temporary, targetWidth, targetHeight,
        HevcSettings::encoderSettings(Compression::smaller), options);
  } catch (const media::MediaError& e) {
    throw SegmentReducerError::writeFailed(e.what());
  }
  std::int64_t frames = 0;
  for (;;) {
    if (cancel.stop_requested()) cancelled();
    std::optional<media::VideoFileReader::Timed> next;
    try {
      // Every frame is decoded and drawn, or the reduction fails: a frame is never stored blank.
      next = reader->next(targetWidth, targetHeight);
    } catch (const media::MediaError& e) {
      throw SegmentReducerError::readFailed(e.what());
    }
    if (!next) break;
    try {
      job.writer->write(next->picture.view(), next->ptsMilliseconds);
    } catch (const media::MediaError& e) {
      throw SegmentReducerError::writeFailed(e.what());
    }
    ++frames;
  }
  if (frames == 0) throw SegmentReducerError::readFailed("The segment holds no frame.");
}

}  // namespace

fs::path SegmentReducer::temporaryPath(const fs::path& segment) {
  return segment.parent_path() /
         ("." + segment.stem().string() + "-reduce-" + upperCaseUuid() + ".mp4");
}

int SegmentReducer::sweepLeftovers(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && isLeftoverName(it->path().filename().string())) {
      std::error_code rm;
      if (fs::remove(it->path(), rm)) ++removed;
    }
  }
  return removed;
}

asio::awaitable<std::int64_t> SegmentReducer::reduce(fs::path segment,
                                                     std::stop_token cancel) const {
  // Leftovers of this segment from a reduction that did not end (a crash, a kill).
  {
    const std::string prefix = "." + segment.stem().string() + "-reduce-";
    std::error_code ec;
    for (fs::directory_iterator it(segment.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with(prefix) && isLeftoverName(name)) removeQuietly(it->path());
    }
  }

  auto job = std::make_shared<Job>();
  job->source = segment;
  try {
    auto encoding = [job, cancel]() -> asio::awaitable<void> {
      encode(*job, cancel);
      co_return;
    };
    co_await asio::co_spawn(*pool_, encoding, asio::use_awaitable);
  } catch (...) {
    job->writer.reset();
    if (!job->temporary.empty()) removeQuietly(job->temporary);
    throw;
  }
  if (job->alreadyReduced) {
    kLog.notice(segment.filename().string() + " is already reduced");
    co_return *job->alreadyReduced;
  }

  // Closing the copy drains the encoder and writes the last fragment; it gets a time limit.
  auto failure = std::make_shared<std::string>();
  std::shared_ptr<media::HevcMp4Writer> writer(std::move(job->writer));
  const runtime::Deadline deadline(*clock_, pool_->get_executor());
  // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
  auto finishing = [writer, failure]() -> asio::awaitable<bool> {
    try {
      writer->finish();
    } catch (const std::exception& e) {
      *failure = e.what();
    }
    co_return true;
  };
  const auto done = co_await deadline.run(finishLimit, finishing);
  if (!done || !failure->empty() || cancel.stop_requested()) {
    // An abandoned finish may still be writing: the unlinked file takes its last bytes.
    removeQuietly(job->temporary);
    if (cancel.stop_requested() && done && failure->empty()) cancelled();
    throw SegmentReducerError::writeFailed(!done ? "Closing the copy took longer than 20 seconds."
                                                 : *failure);
  }

  std::error_code ec;
  fs::rename(job->temporary, segment, ec);
  if (ec) {
    removeQuietly(job->temporary);
    throw SegmentReducerError::replaceFailed(ec.message());
  }
  const auto size = fs::file_size(segment, ec);
  if (ec) throw std::system_error(ec, "Reading the size of " + segment.filename().string());
  kLog.notice("Reduced " + segment.filename().string() + " to " + std::to_string(size) + " bytes");
  co_return static_cast<std::int64_t>(size);
}

}  // namespace tovi::video
