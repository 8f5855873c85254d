#include "tovi/core/retention.h"

#include <algorithm>
#include <numeric>

#include "tovi/core/checked.h"

namespace tovi::core::retention {

namespace {

// A planned lighter copy is counted at this share of its current size before it exists.
constexpr double kReducedShare = 0.35;

uint8_t normalized_tier(uint8_t tier) { return tier > 1 ? 2 : tier; }

// What a segment is expected to occupy once its decision is carried out.
uint64_t contribution(const RetentionSegment& s, const std::optional<RetentionKind>& decision) {
  if (!decision) return normalized_tier(s.tier) == 2 ? 0 : s.bytes;
  switch (*decision) {
    case RetentionKind::Reduce:
      return static_cast<uint64_t>(static_cast<double>(s.bytes) * kReducedShare);
    case RetentionKind::DeleteVideo:
    case RetentionKind::DeleteSegment: return 0;
  }
  return 0;
}

std::optional<RetentionKind> age_decision(const RetentionPolicy& policy, const RetentionSegment& s,
                                          int64_t now) {
  const int64_t age = checked::sub(now, s.started_at);
  const uint8_t tier = normalized_tier(s.tier);
  if (policy.lighter_copy_ms &&
      age > checked::add(policy.full_quality_ms, *policy.lighter_copy_ms)) {
    if (policy.after_lighter_copy == AfterLighterCopy::DeleteEverything)
      return RetentionKind::DeleteSegment;
    if (tier == 2) return std::nullopt;  // already text only
    return RetentionKind::DeleteVideo;
  }
  if (tier == 0 && age > policy.full_quality_ms) return RetentionKind::Reduce;
  return std::nullopt;
}

}  // namespace

RetentionPolicy policy_from(uint32_t full_quality_days, std::optional<uint32_t> lighter_copy_months,
                            std::optional<uint32_t> storage_limit_gigabytes,
                            AfterLighterCopy after) {
  RetentionPolicy p;
  p.full_quality_ms = checked::mul<int64_t>(full_quality_days, time::kDayMs);
  if (lighter_copy_months)
    p.lighter_copy_ms = checked::mul<int64_t>(*lighter_copy_months, kMonthMs);
  if (storage_limit_gigabytes)
    p.storage_limit_bytes = checked::mul<uint64_t>(*storage_limit_gigabytes, kGigabyte);
  p.after_lighter_copy = after;
  return p;
}

std::vector<Action> plan(const RetentionPolicy& policy, std::span<const RetentionSegment> segments,
                         int64_t now) {
  if (segments.empty()) return {};
  const size_t n = segments.size();

  // The most recent finished segment(s) are left alone by both passes.
  const int64_t newest_start =
      std::max_element(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        return a.started_at < b.started_at;
      })->started_at;
  auto spared = [&](const RetentionSegment& s) { return s.started_at == newest_start; };

  std::vector<std::optional<RetentionKind>> decision(n);
  for (size_t i = 0; i < n; ++i) {
    if (!spared(segments[i])) decision[i] = age_decision(policy, segments[i], now);
  }

  if (policy.storage_limit_bytes) {
    uint64_t estimate = 0;
    for (size_t i = 0; i < n; ++i)
      estimate = checked::add(estimate, contribution(segments[i], decision[i]));

    // Oldest first: by start, then id, then input position.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (segments[a].started_at != segments[b].started_at)
        return segments[a].started_at < segments[b].started_at;
      return segments[a].id < segments[b].id;
    });
    for (size_t i : order) {
      if (estimate <= *policy.storage_limit_bytes) break;
      const auto& s = segments[i];
      const bool candidate = (!decision[i] || *decision[i] == RetentionKind::Reduce) &&
                             normalized_tier(s.tier) != 2 && !spared(s);
      if (!candidate) continue;
      estimate = checked::sub(estimate, contribution(s, decision[i]));
      decision[i] = RetentionKind::DeleteVideo;
    }
  }

  struct Planned {
    int64_t started_at;
    Action action;
  };
  std::vector<Planned> planned;
  for (size_t i = 0; i < n; ++i) {
    if (decision[i]) planned.push_back({segments[i].started_at, {segments[i].id, *decision[i]}});
  }
  std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) {
    if (a.started_at != b.started_at) return a.started_at < b.started_at;
    return a.action.id < b.action.id;
  });
  std::vector<Action> out;
  out.reserve(planned.size());
  for (const auto& p : planned) out.push_back(p.action);
  return out;
}

uint64_t kept_bytes(std::span<const KeptSegment> segments, int64_t from_ms, int64_t to_ms) {
  uint64_t sum = 0;
  for (const KeptSegment& s : segments) {
    if (s.started_at >= from_ms && s.started_at <= to_ms) sum = checked::add(sum, s.bytes);
  }
  return sum;
}

}  // namespace tovi::core::retention
