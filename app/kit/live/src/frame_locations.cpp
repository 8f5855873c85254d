#include "tovi/live/frame_locations.h"

namespace tovi::live {

void FrameLocations::remember(std::int64_t frameID, Location location) {
  std::lock_guard lock(mutex_);
  const auto [at, added] = locations_.insert_or_assign(frameID, std::move(location));
  if (!added) return;
  order_.push_back(frameID);
  while (order_.size() > limit_) {
    locations_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<FrameLocations::Location> FrameLocations::find(std::int64_t frameID) const {
  std::lock_guard lock(mutex_);
  const auto it = locations_.find(frameID);
  if (it == locations_.end()) return std::nullopt;
  return it->second;
}

void FrameLocations::clear() {
  std::lock_guard lock(mutex_);
  locations_.clear();
  order_.clear();
}

std::size_t FrameLocations::count() const {
  std::lock_guard lock(mutex_);
  return locations_.size();
}

}  // namespace tovi::live
