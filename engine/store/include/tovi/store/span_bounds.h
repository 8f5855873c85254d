#pragma once
// What this store's own span writes make known about the spans table, so that a range read walks
// the started_at index only as far back as a span touching the range can start: no closed span
// lasts longer than `longest_closed_ms`, and no open span started before `earliest_open_ms`.
//
// The bounds are learnt from the table when the store opens and kept by every span write of the
// store: a write widens them before its transaction commits and narrows them only after. A reader
// takes them once before and once after establishing its snapshot and uses the wider of the two
// (merge), so whatever its snapshot holds lies within them. Writes the store cannot follow (raw
// SQL through Store::with_writer, or a store without a writer, whose file another process
// writes) make them unknown for good, and range reads walk the whole index as before.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace tovi::store {

class SpanBounds {
 public:
  struct View {
    bool known = false;
    int64_t longest_closed_ms = 0;
    std::optional<int64_t> earliest_open_ms;  // absent: no open span
    bool operator==(const View&) const = default;
  };

  View view() const;
  // The wider of two views (unknown when either is).
  static View merge(const View& a, const View& b);

  // Starts from what the table holds: the longest closed span and the open spans (id, start).
  void learn(int64_t longest_closed_ms, const std::map<int64_t, int64_t>& open);
  // The bounds can no longer be trusted.
  void forget();

  // A closed span of this duration may now exist (call before the write commits).
  void widen_closed(int64_t duration_ms);
  // A span is open from `started_at_ms` (call before the write commits).
  void add_open(int64_t id, int64_t started_at_ms);
  // The span is no longer open (call after the write commits).
  void remove_open(int64_t id);
  // No span is open any more (call after the write commits).
  void clear_open();

 private:
  mutable std::mutex mutex_;
  bool known_ = false;
  bool forgotten_ = false;
  int64_t longest_closed_ms_ = 0;
  std::map<int64_t, int64_t> open_;  // id -> started_at
};

// The lowest started_at a span touching [start_ms, ...) can have under `bounds` for closed spans,
// and the lowest for open ones; the smallest int64 when the bounds are unknown.
int64_t closed_span_floor(const SpanBounds::View& bounds, int64_t start_ms);
int64_t open_span_floor(const SpanBounds::View& bounds);

}  // namespace tovi::store
