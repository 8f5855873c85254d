#pragma once
// One HEVC video track written into a fragmented MPEG-4 file.
#include "tovi/media/picture.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovi::media {

// How libx265 encodes. Frames are never reordered (no B-frames) and nothing is held back for
// lookahead, so every picture leaves the encoder as a packet during its own write().
struct EncoderSettings {
  std::string preset = "faster";  // an x265 preset name
  double crf = 28;                // constant rate factor: lower is larger and finer
  int keyFrameInterval = 60;      // at most this many pictures from one key frame to the next
};

struct Mp4Options {
  // A fragment is cut before a packet that lies this far or more after the fragment's first one.
  std::chrono::milliseconds fragmentSpan{10'000};
  // Container-level tags (written into the file's header).
  std::map<std::string, std::string> metadata;
};

// Writes BGRA pictures as HEVC (BT.709, YUV 4:2:0, limited range) into a fragmented MPEG-4 file:
// an empty index at the start, then a movie fragment for each run of packets, time base 1/1000.
// A file left open (the process killed) holds every fragment written so far and can be read.
// Odd sizes lose their last column or row (libx265 needs even sizes). Not thread-safe.
class HevcMp4Writer {
 public:
  // Creates (truncating) the file and writes its header. Throws MediaError.
  HevcMp4Writer(const std::filesystem::path& path, int width, int height,
                const EncoderSettings& settings, const Mp4Options& options = {});
  // Without finish() the file keeps only the fragments already written; the rest is dropped.
  ~HevcMp4Writer();
  HevcMp4Writer(const HevcMp4Writer&) = delete;
  HevcMp4Writer& operator=(const HevcMp4Writer&) = delete;

  // Encodes one picture at `ptsMilliseconds` (strictly greater than the previous one's). The
  // picture must be at least the encoded size. Throws MediaError.
  void write(const BgraView& picture, std::int64_t ptsMilliseconds);
  // Packets that wait in memory for their fragment, and since when (steady clock).
  int waitingPackets() const noexcept { return waiting_; }
  std::chrono::steady_clock::time_point waitingSince() const noexcept { return waitingSince_; }
  // Writes the waiting packets out as one fragment and hands it to the file system.
  void flushFragment();
  // Drains the encoder, writes the last fragment and closes the file. Throws MediaError; after
  // a failure the writer is closed all the same. Further calls do nothing.
  void finish();

  // The threads the encoder started for its own work (those that appeared while it opened and
  // encoded its first picture), so that its processor time can be counted.
  const std::vector<int>& encoderThreads() const noexcept { return encoderThreads_; }

  int encodedWidth() const noexcept { return width_; }
  int encodedHeight() const noexcept { return height_; }
  std::int64_t packetsWritten() const noexcept { return packets_; }

 private:
  struct Contexts;
  void drain();
  void close() noexcept;

  std::unique_ptr<Contexts> c_;
  std::filesystem::path path_;
  int width_ = 0;
  int height_ = 0;
  std::chrono::milliseconds fragmentSpan_;
  int waiting_ = 0;
  std::int64_t fragmentStart_ = 0;
  std::chrono::steady_clock::time_point waitingSince_{};
  std::int64_t lastPts_ = -1;
  std::int64_t packets_ = 0;
  bool finished_ = false;
  std::vector<int> threadsBefore_;  // the process's threads before the encoder opened
  std::vector<int> encoderThreads_;
};

}  // namespace tovi::media
