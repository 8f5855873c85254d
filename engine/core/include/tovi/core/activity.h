#pragma once
// Activity summaries: how the time of a range was spent, from focus spans. Overlapping spans are
// cut so that no instant counts twice; each piece is classified, spread over hour or local-day
// buckets and added to per-application and per-host totals.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tovi/core/time.h"

namespace tovi::core::activity {

// Ranges up to this long get hour buckets; longer ones get local-day buckets.
inline constexpr int64_t kMaxHourBucketRangeMs = 259'200'000;
inline constexpr int64_t kHourMs = 3'600'000;

struct Span {
  std::string bundle_id;
  std::optional<std::string> url;
  int64_t started_at = 0;
  // A span still open is given the current time by the caller.
  int64_t ended_at = 0;
};

enum class Category : uint8_t { Building = 0, Reading = 1, Talking = 2, Other = 3 };
inline constexpr std::array<Category, 4> kCategories = {Category::Building, Category::Reading,
                                                        Category::Talking, Category::Other};

// The part [start, end) of spans[span]'s interval that this span owns.
struct Piece {
  int64_t start = 0;
  int64_t end = 0;
  size_t span = 0;
  bool operator==(const Piece&) const = default;
};

struct Interval {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const Interval&) const = default;
};

struct ActivityBucket {
  int64_t start = 0;
  int64_t end = 0;
  int64_t building_ms = 0;
  int64_t reading_ms = 0;
  int64_t talking_ms = 0;
  int64_t other_ms = 0;

  int64_t& ms(Category c);
  int64_t ms(Category c) const;
  bool operator==(const ActivityBucket&) const = default;
};

struct AppTotal {
  std::string bundle_id;
  int64_t ms = 0;
  bool operator==(const AppTotal&) const = default;
};

struct SiteTotal {
  std::string host;
  int64_t ms = 0;
  bool operator==(const SiteTotal&) const = default;
};

struct CategoryTotal {
  Category category = Category::Other;
  int64_t ms = 0;
  bool operator==(const CategoryTotal&) const = default;
};

enum class BucketKind : uint8_t { Hour, Day };

// Totals keyed by text, ordered by the keys' bytes.
using TotalsByKey = std::map<std::string, int64_t>;

struct ActivitySummary {
  int64_t start = 0;
  int64_t end = 0;
  // Time on screen: the sum of every piece.
  int64_t total = 0;
  // Always the four categories in category order, zeros included.
  std::array<CategoryTotal, 4> categories{};
  BucketKind bucket_kind = BucketKind::Hour;
  std::vector<ActivityBucket> buckets;
  std::vector<AppTotal> apps;
  // Only time on addresses with a web host counts here.
  std::vector<SiteTotal> websites;
};

// Summary of [start, end). Throws CoreError (too many buckets) when the range needs more than
// kMaxBuckets buckets.
ActivitySummary summarize(std::span<const Span> spans, int64_t start, int64_t end,
                          const time::OffsetFn& offset);

// Every instant of the range covered by a span, given to exactly one span: the covering span
// that starts first, then ends first, then comes first in the input. Ascending by start.
std::vector<Piece> owned_pieces(std::span<const Span> spans, int64_t start, int64_t end);

// Kind of work of an application, or of a web host (lower case, without "www.") when one is
// known and listed.
Category categorize(std::string_view bundle_id, std::optional<std::string_view> host);

// One-hour intervals counted from `start`, the last one ending at `end`.
std::vector<Interval> hour_buckets(int64_t start, int64_t end);

// The local days of [start, end): the first starting at `start`, each ending at the next local
// midnight, the last ending at `end`.
std::vector<Interval> day_buckets(int64_t start, int64_t end, const time::OffsetFn& offset);

// Adds the piece [s, e) to category `c` of the consecutive `buckets` it overlaps.
void split_across_buckets(std::span<ActivityBucket> buckets, Category c, int64_t s, int64_t e);

// Ranked by ms descending, equal ms in ascending byte order of the key.
std::vector<AppTotal> sorted_apps(const TotalsByKey& apps);
std::vector<SiteTotal> sorted_websites(const TotalsByKey& websites);

}  // namespace tovi::core::activity
