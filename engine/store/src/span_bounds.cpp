#include "tovi/store/span_bounds.h"

#include <algorithm>
#include <limits>

#include "tovi/core/checked.h"

namespace tovi::store {

namespace {
constexpr int64_t kNoFloor = std::numeric_limits<int64_t>::min();
constexpr int64_t kNoOpenSpan = std::numeric_limits<int64_t>::max();
}  // namespace

SpanBounds::View SpanBounds::view() const {
  std::lock_guard lock(mutex_);
  View v;
  v.known = known_;
  v.longest_closed_ms = longest_closed_ms_;
  for (const auto& [id, started_at] : open_) {
    v.earliest_open_ms = std::min(v.earliest_open_ms.value_or(started_at), started_at);
  }
  return v;
}

SpanBounds::View SpanBounds::merge(const View& a, const View& b) {
  if (!a.known || !b.known) return View{};
  View v{.known = true,
         .longest_closed_ms = std::max(a.longest_closed_ms, b.longest_closed_ms),
         .earliest_open_ms = std::nullopt};
  if (a.earliest_open_ms || b.earliest_open_ms) {
    v.earliest_open_ms = std::min(a.earliest_open_ms.value_or(kNoOpenSpan),
                                  b.earliest_open_ms.value_or(kNoOpenSpan));
  }
  return v;
}

void SpanBounds::learn(int64_t longest_closed_ms, const std::map<int64_t, int64_t>& open) {
  std::lock_guard lock(mutex_);
  if (forgotten_) return;
  known_ = true;
  longest_closed_ms_ = std::max<int64_t>(0, longest_closed_ms);
  open_ = open;
}

void SpanBounds::forget() {
  std::lock_guard lock(mutex_);
  forgotten_ = true;
  known_ = false;
  open_.clear();
}

void SpanBounds::widen_closed(int64_t duration_ms) {
  std::lock_guard lock(mutex_);
  longest_closed_ms_ = std::max(longest_closed_ms_, duration_ms);
}

void SpanBounds::add_open(int64_t id, int64_t started_at_ms) {
  std::lock_guard lock(mutex_);
  if (!known_) return;
  auto [it, inserted] = open_.emplace(id, started_at_ms);
  if (!inserted) it->second = std::min(it->second, started_at_ms);
}

void SpanBounds::remove_open(int64_t id) {
  std::lock_guard lock(mutex_);
  open_.erase(id);
}

void SpanBounds::clear_open() {
  std::lock_guard lock(mutex_);
  open_.clear();
}

int64_t closed_span_floor(const SpanBounds::View& bounds, int64_t start_ms) {
  // A saturated duration may stand for a longer one (from the earliest to the latest instant).
  if (!bounds.known || bounds.longest_closed_ms == std::numeric_limits<int64_t>::max())
    return kNoFloor;
  // A closed span touching the range ends after its start and lasts at most the longest.
  return core::checked::sub(start_ms, bounds.longest_closed_ms);
}

int64_t open_span_floor(const SpanBounds::View& bounds) {
  if (!bounds.known) return kNoFloor;
  return bounds.earliest_open_ms.value_or(kNoOpenSpan);
}

}  // namespace tovi::store
