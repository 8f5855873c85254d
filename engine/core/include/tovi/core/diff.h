#pragma once
// Whether a captured frame is worth keeping: its thumbnail compared block by block with the last
// kept one, shaped by focus changes, the time since the last keep and runs of sustained motion.
#include <cstdint>
#include <optional>
#include <vector>

namespace tovi::core::diff {

// A grey-scale thumbnail: one luma byte per pixel, row by row from the top left. Build it with
// `create` to get one whose buffer matches its size; the comparison still guards against a
// hand-built one that does not.
struct Thumbnail {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> luma;

  // Throws CoreError::invalid_thumbnail for a zero dimension or a buffer of the wrong size.
  static Thumbnail create(uint32_t width, uint32_t height, std::vector<uint8_t> luma);
};

enum class KeepReason {
  FirstFrame,
  FocusChanged,
  MaxGap,
  Changed,
  Unchanged,
  MajorChanged,
  MinorDeferred,
  MotionThrottled,
};

// A run of major changes, each at most `motion_window_ms` after the previous one.
struct MotionRun {
  int64_t last_major_ms = 0;
  uint8_t count = 0;  // saturates at 255

  bool operator==(const MotionRun&) const = default;
};

struct KeepOutcome {
  bool keep = false;
  float change_ratio = 0.0f;
  KeepReason reason = KeepReason::Unchanged;
  std::optional<MotionRun> motion;  // the run to remember, kept or not
};

struct KeepPolicy {
  int64_t max_gap_ms = 300'000;
  int64_t minor_hold_ms = 20'000;
  int64_t motion_window_ms = 10'000;
  uint32_t block_size = 10;
  float minor_ratio = 0.005f;
  float major_ratio = 0.08f;
  float top_band = 0.04f;
  uint8_t luma_threshold = 6;
  uint8_t run_limit = 3;

  // Share of changed blocks, 0 to 1; 1 for thumbnails of different sizes.
  float change_ratio(const Thumbnail& previous, const Thumbnail& current) const noexcept;

  // Pure decision; `previous` is the last kept thumbnail (null when there is none).
  KeepOutcome decide(const Thumbnail* previous, const Thumbnail& current,
                     std::optional<int64_t> last_kept_ms, int64_t now_ms, bool focus_changed,
                     std::optional<MotionRun> motion) const;
};

// What the decision needs between calls. The engine keeps one behind its own mutex.
struct KeepMemory {
  std::optional<Thumbnail> last_thumbnail;
  int64_t last_kept_ms = 0;  // meaningful only while last_thumbnail is set
  std::optional<MotionRun> motion;

  // Decides on `current` and remembers the outcome: the motion run always, the thumbnail and
  // the time when kept.
  KeepOutcome evaluate(const KeepPolicy& policy, Thumbnail current, int64_t now_ms,
                       bool focus_changed);

  // Forgets everything, so the next frame is kept as a first frame.
  void clear() noexcept;
};

}  // namespace tovi::core::diff
