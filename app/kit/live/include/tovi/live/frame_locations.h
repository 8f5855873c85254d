#pragma once
// Where stored frames' pictures lie: the segment file and the presentation time that search hits
// and moments already carry, kept so a picture read needs no second read of the moment.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tovi::live {

// Bounded (the oldest entry goes first) and emptied by the memory service whenever the history
// changes (erase, retention), together with its pictures. Safe from any thread: the reads that
// fill it do so on the engine's own thread, inside the read, so an erase that follows clears
// what they put in.
class FrameLocations {
 public:
  static constexpr std::size_t kLimit = 4096;

  struct Location {
    std::optional<std::string> segmentPath;  // none: the frame's video is gone
    std::int64_t ptsMilliseconds = 0;
    friend bool operator==(const Location&, const Location&) = default;
  };

  explicit FrameLocations(std::size_t limit = kLimit) : limit_(limit) {}

  void remember(std::int64_t frameID, Location location);
  std::optional<Location> find(std::int64_t frameID) const;
  void clear();
  std::size_t count() const;

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::unordered_map<std::int64_t, Location> locations_;
  std::deque<std::int64_t> order_;  // first remembered first
};

}  // namespace tovi::live
