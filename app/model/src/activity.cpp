#include "tovi/model/activity.h"

#include "json_read.h"
#include "tovi/model/decoding_error.h"
#include "tovi/model/hash.h"

namespace tovi::model {

namespace {

const char* key(ActivityCategory category) {
  switch (category) {
    case ActivityCategory::building: return "building";
    case ActivityCategory::reading: return "reading";
    case ActivityCategory::talking: return "talking";
    case ActivityCategory::other: return "other";
  }
  return "other";
}

}  // namespace

QString displayName(ActivityCategory category) {
  switch (category) {
    case ActivityCategory::building: return QStringLiteral("Building");
    case ActivityCategory::reading: return QStringLiteral("Reading");
    case ActivityCategory::talking: return QStringLiteral("Talking");
    case ActivityCategory::other: return QStringLiteral("Other");
  }
  return {};
}

void to_json(nlohmann::ordered_json& j, ActivityCategory category) {
  j = nlohmann::ordered_json::object();
  j[key(category)] = nlohmann::ordered_json::object();
}

void from_json(const nlohmann::json& j, ActivityCategory& category) {
  json_read::object(j);
  std::optional<ActivityCategory> found;
  int present = 0;
  for (ActivityCategory c : allActivityCategories) {
    auto it = j.find(key(c));
    if (it == j.end()) continue;
    ++present;
    found = c;
  }
  if (present != 1) throw DecodingError("Invalid number of keys found, expected one.");
  json_read::object(j.at(key(*found)));
  category = *found;
}

double ActivityBucket::total() const {
  double sum = 0;
  for (const auto& [category, seconds] : byCategory) sum += seconds;
  return sum;
}

std::size_t qHash(const ActivityBucket& b, std::size_t seed) {
  return detail::hashFields(seed, b.start, b.end, b.byCategory);
}

std::size_t qHash(const AppTotal& t, std::size_t seed) {
  return detail::hashFields(seed, t.app, t.duration);
}

std::size_t qHash(const SiteTotal& t, std::size_t seed) {
  return detail::hashFields(seed, t.host, t.duration);
}

std::size_t qHash(const ActivityReport& r, std::size_t seed) {
  return detail::hashFields(seed, r.range, r.total, r.previousTotal, r.categories, r.bucketKind,
                            r.buckets, r.apps, r.websites);
}

std::size_t qHash(const StorageReport& r, std::size_t seed) {
  return detail::hashFields(seed, r.usedBytes, r.limitBytes, r.screensBytes, r.textBytes,
                            r.previewsBytes, r.averagePerDayBytes, r.keptTodayBytes);
}

}  // namespace tovi::model
