#pragma once
// Summaries of time on screen and of storage. Durations are seconds; byte counts signed 64-bit.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "tovi/model/date_range.h"
#include "tovi/model/moments.h"

namespace tovi::model {

// What a stretch of time on screen was spent on; the engine decides it.
enum class ActivityCategory { building, reading, talking, other };

inline constexpr std::array<ActivityCategory, 4> allActivityCategories{
    ActivityCategory::building, ActivityCategory::reading, ActivityCategory::talking,
    ActivityCategory::other};

// "Building", "Reading", "Talking", "Other".
QString displayName(ActivityCategory category);

// JSON form: an object with one member named by the case ("reading") holding an empty object.
// Reading ignores members with other names; anything but exactly one known member throws
// DecodingError("Invalid number of keys found, expected one.").
void to_json(nlohmann::ordered_json& j, ActivityCategory category);
void from_json(const nlohmann::json& j, ActivityCategory& category);

// The width of an activity report's buckets.
enum class ActivityBucketKind { hour, day };

struct ActivityBucket {
  QDateTime start;  // its identity
  QDateTime end;
  std::map<ActivityCategory, double> byCategory;

  const QDateTime& id() const { return start; }
  // The sum of byCategory; 0 when it is empty.
  double total() const;
  friend bool operator==(const ActivityBucket&, const ActivityBucket&) = default;
};

std::size_t qHash(const ActivityBucket& bucket, std::size_t seed = 0);

// Time on screen of one application.
struct AppTotal {
  AppRef app;
  double duration = 0;

  const QString& id() const { return app.bundleID; }
  friend bool operator==(const AppTotal&, const AppTotal&) = default;
};

std::size_t qHash(const AppTotal& total, std::size_t seed = 0);

// Time on screen of one web host.
struct SiteTotal {
  QString host;
  double duration = 0;

  const QString& id() const { return host; }
  friend bool operator==(const SiteTotal&, const SiteTotal&) = default;
};

std::size_t qHash(const SiteTotal& total, std::size_t seed = 0);

struct ActivityReport {
  DateRange range;
  double total = 0;
  std::optional<double>
      previousTotal;  // the period of the same length just before; none without focus spans there
  std::map<ActivityCategory, double> categories;
  ActivityBucketKind bucketKind = ActivityBucketKind::hour;
  std::vector<ActivityBucket> buckets;  // in time order
  std::vector<AppTotal> apps;           // longest first
  std::vector<SiteTotal> websites;      // longest first

  friend bool operator==(const ActivityReport&, const ActivityReport&) = default;
};

std::size_t qHash(const ActivityReport& report, std::size_t seed = 0);

// What the memory takes on disk, in bytes.
struct StorageReport {
  std::int64_t usedBytes = 0;              // video files and database
  std::optional<std::int64_t> limitBytes;  // the limit in decimal gigabytes times 1,000,000,000
  std::int64_t screensBytes = 0;           // video segment files
  std::int64_t textBytes = 0;              // the database
  std::int64_t previewsBytes = 0;
  std::int64_t averagePerDayBytes = 0;
  std::int64_t keptTodayBytes = 0;

  friend bool operator==(const StorageReport&, const StorageReport&) = default;
};

std::size_t qHash(const StorageReport& report, std::size_t seed = 0);

}  // namespace tovi::model
