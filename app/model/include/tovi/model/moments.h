#pragma once
// What the memory knows about single stored frames ("moments") and about a search.
#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tovi/model/date_range.h"

namespace tovi::model {

// An application: its desktop-entry id (the bundle identifier) and its display name.
// (A constructor, not an aggregate: see DateRange.)
struct AppRef {
  AppRef() = default;
  AppRef(QString bundleID, QString name) : bundleID(std::move(bundleID)), name(std::move(name)) {}

  QString bundleID;
  QString name;

  // Rows are told apart by the identifier; two values with the same id can still differ in name.
  const QString& id() const { return bundleID; }
  friend bool operator==(const AppRef&, const AppRef&) = default;
};

std::size_t qHash(const AppRef& app, std::size_t seed = 0);

// JSON form {"bundleID": text, "name": text}. Reading needs both members as text and ignores
// others.
void to_json(nlohmann::ordered_json& j, const AppRef& app);
void from_json(const nlohmann::json& j, AppRef& app);

// One stored frame as the views see it.
struct Moment {
  std::int64_t id = 0;
  QDateTime capturedAt;
  AppRef app;
  std::optional<QString> windowTitle;
  std::optional<QUrl> url;  // the page in front (browsers only)

  friend bool operator==(const Moment&, const Moment&) = default;
};

std::size_t qHash(const Moment& moment, std::size_t seed = 0);

// A frame reduced to its place in time.
struct MomentStamp {
  std::int64_t id = 0;
  QDateTime capturedAt;

  friend bool operator==(const MomentStamp&, const MomentStamp&) = default;
};

std::size_t qHash(const MomentStamp& stamp, std::size_t seed = 0);

// One line of screen text. `box` is in picture units (0 to 1, origin top left, y downward).
// Boxes compare as rectangles: one given with a negative width or height equals its normalised
// form.
struct TextLine {
  QString text;
  QRectF box;

  friend bool operator==(const TextLine& a, const TextLine& b);
};

std::size_t qHash(const TextLine& line, std::size_t seed = 0);

// Everything the moment screen shows about one moment.
struct MomentDetail {
  Moment moment;
  std::vector<TextLine> lines;
  std::optional<DateRange> onScreen;    // the focus span holding the capture time
  std::int64_t visitsToday = 0;         // times the same window came to the front today
  std::optional<QDateTime> lastOpened;  // its latest visit that ended before today
  std::vector<Moment> neighbors;        // up to three before and three after, in capture order

  friend bool operator==(const MomentDetail&, const MomentDetail&) = default;
};

std::size_t qHash(const MomentDetail& detail, std::size_t seed = 0);

// A search request; the search model edits it in place. (A constructor, not an aggregate: see
// DateRange.)
struct SearchQuery {
  SearchQuery() = default;
  SearchQuery(QString text, std::optional<AppRef> app = std::nullopt,
              std::optional<DateRange> range = std::nullopt)
      : text(std::move(text)), app(std::move(app)), range(std::move(range)) {}

  QString text;  // as typed; may hold the store's search syntax
  std::optional<AppRef> app;
  std::optional<DateRange> range;  // filters by whole local days

  friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

std::size_t qHash(const SearchQuery& query, std::size_t seed = 0);

// One search result: a moment, its matching lines, and when the matched text was first and last
// seen.
struct SearchHit {
  Moment moment;
  std::vector<TextLine> matchedLines;
  QDateTime firstSeen;
  QDateTime lastSeen;

  std::int64_t id() const { return moment.id; }
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

std::size_t qHash(const SearchHit& hit, std::size_t seed = 0);

}  // namespace tovi::model
