#include "tovi/model/memory_conventions.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace tovi::model {

std::optional<std::int64_t> millisecondsFromSeconds(double secondsSince1970) {
  const double ms = std::round(secondsSince1970 * 1000);  // halves away from zero
  // -2^63 is exact in a double and 2^63 is the first value beyond the range; NaN fails both.
  if (!(ms >= -9223372036854775808.0 && ms < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(ms);
}

std::optional<std::int64_t> millisecondsSince1970(const QDateTime& date) {
  if (!date.isValid()) return std::nullopt;
  return date.toMSecsSinceEpoch();
}

QDateTime dateFromMilliseconds(std::int64_t milliseconds) {
  return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

std::optional<MillisecondRange> millisecondRange(const DateRange& range) {
  const auto start = millisecondsSince1970(range.lower);
  const auto end = millisecondsSince1970(range.upper);
  if (!start || !end) return std::nullopt;
  return MillisecondRange{*start, *end};
}

std::uint32_t bucketCountForStore(std::int64_t buckets) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(buckets, 1, maxStoreCount));
}

std::uint32_t searchLimitForStore(std::int64_t limit) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(limit, 0, maxStoreCount));
}

std::int64_t effectiveMaxPixelSize(std::int64_t maxPixelSize) {
  return std::max<std::int64_t>(maxPixelSize, 32);
}

QString searchText(const SearchQuery& query, const QTimeZone& zone) {
  QString text = query.text;
  // An open quote would take the words added below into its phrase: close it first.
  if (text.count(QLatin1Char('"')) % 2 != 0) text += QLatin1Char('"');
  QStringList parts{text};
  if (query.app) parts << QStringLiteral("app:") + query.app->bundleID;
  if (query.range) {
    const QDateTime lower = query.range->lower.toTimeZone(zone);
    QDateTime upper = query.range->upper.toTimeZone(zone);
    // A range ending at midnight covers nothing of the day that midnight begins.
    if (upper > lower && upper.time() == QTime(0, 0)) upper = upper.addMSecs(-1);
    parts << QStringLiteral("since:") + lower.date().toString(QStringLiteral("yyyy-MM-dd"));
    parts << QStringLiteral("until:") + upper.date().toString(QStringLiteral("yyyy-MM-dd"));
  }
  return parts.join(QLatin1Char(' '));
}

}  // namespace tovi::model
