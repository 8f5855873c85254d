#include "tovi/model/moments.h"

#include "json_read.h"
#include "tovi/model/hash.h"

namespace tovi::model {

std::size_t qHash(const AppRef& app, std::size_t seed) {
  return detail::hashFields(seed, app.bundleID, app.name);
}

void to_json(nlohmann::ordered_json& j, const AppRef& app) {
  j = nlohmann::ordered_json::object();
  j["bundleID"] = app.bundleID.toStdString();
  j["name"] = app.name.toStdString();
}

void from_json(const nlohmann::json& j, AppRef& app) {
  json_read::object(j);
  AppRef read{json_read::string(j.at("bundleID")), json_read::string(j.at("name"))};
  app = std::move(read);
}

std::size_t qHash(const Moment& m, std::size_t seed) {
  return detail::hashFields(seed, m.id, m.capturedAt, m.app, m.windowTitle, m.url);
}

std::size_t qHash(const MomentStamp& s, std::size_t seed) {
  return detail::hashFields(seed, s.id, s.capturedAt);
}

bool operator==(const TextLine& a, const TextLine& b) {
  if (a.text != b.text) return false;
  // Exact comparison after normalising; QRectF's own operator== is approximate.
  const QRectF ra = a.box.normalized(), rb = b.box.normalized();
  return ra.x() == rb.x() && ra.y() == rb.y() && ra.width() == rb.width() &&
         ra.height() == rb.height();
}

std::size_t qHash(const TextLine& line, std::size_t seed) {
  const QRectF r = line.box.normalized();
  return detail::hashFields(seed, line.text, r.x(), r.y(), r.width(), r.height());
}

std::size_t qHash(const MomentDetail& d, std::size_t seed) {
  return detail::hashFields(seed, d.moment, d.lines, d.onScreen, d.visitsToday, d.lastOpened,
                            d.neighbors);
}

std::size_t qHash(const SearchQuery& q, std::size_t seed) {
  return detail::hashFields(seed, q.text, q.app, q.range);
}

std::size_t qHash(const SearchHit& h, std::size_t seed) {
  return detail::hashFields(seed, h.moment, h.matchedLines, h.firstSeen, h.lastSeen);
}

}  // namespace tovi::model
