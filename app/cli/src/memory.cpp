/*
 * Answers the tool's four questions (search, moment, activity and stats) from a read-only engine,
 * each as prose text together with the same facts as JSON. Memory opens the engine only on first
 * use and gives it the tool's clock. Before each query it reads agent_history_days to derive a
 * cutoff, which is passed to search and applied here to moments, neighbours, periods and the
 * oldest moment. Times are shown in one zone whose offset function is loaded once and cached by
 * name. Most engine calls go through engineCall, so callers have to catch only ToolError.
 */
#include "memory.h"

#include <date/date.h>
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>

#include "tovi/core/time.h"
#include "tovi/core/zone.h"
#include "tovi/ffi/engine.h"

namespace tovi::cli {

namespace {

using core::time::kDayMs;
using nlohmann::json;

// The zone's offset function, loaded once per zone (the tool runs on one thread).
const core::time::OffsetFn& offsetsOf(const std::string& zone) {
  // Cached by zone name for the life of the process; the returned references stay valid because
  // std::map never moves its elements.
  static std::map<std::string, core::time::OffsetFn> loaded;
  if (const auto it = loaded.find(zone); it != loaded.end()) return it->second;
  auto fn = core::time::zone_offsets(zone);
  if (!fn) throw ToolError("Unknown time zone " + zone + ".");
  return loaded.emplace(zone, std::move(*fn)).first->second;
}

struct Civil {
  int year, month, day, hour, minute, second;
  int64_t offsetMs;
};

// Splits an instant into a local date and time, using the zone's offset at that instant.
Civil civil(int64_t ms, const std::string& zone) {
  const int64_t offset = offsetsOf(zone)(ms);
  const int64_t local = ms + offset;
  // Floor division, so a local time before 1970 falls into the day before: local -1 gives days -1
  // and inDay kDayMs - 1, the last millisecond of that day.
  const int64_t days = local >= 0 ? local / kDayMs : -((-local + kDayMs - 1) / kDayMs);
  const int64_t inDay = local - days * kDayMs;
  const date::year_month_day ymd{date::sys_days{date::days{days}}};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(inDay / 3'600'000),
          static_cast<int>(inDay / 60'000 % 60),
          static_cast<int>(inDay / 1000 % 60),
          offset};
}

json appOf(const std::string& id, const std::string& name) { return {{"id", id}, {"name", name}}; }

// An empty string counts as absent, so an empty title or address is null in the JSON and is left
// out of the text.
std::optional<std::string> nonEmpty(const std::optional<std::string>& s) {
  return s && !s->empty() ? s : std::nullopt;
}

void putOptional(json& j, const char* key, const std::optional<std::string>& value) {
  j[key] = value ? json(*value) : json(nullptr);
}

// Lines in reading order: rows from the top (lines whose middles lie within half a line height
// of each other share a row), each row from the left.
std::vector<ffi::FfiTextLine> readingOrder(std::vector<ffi::FfiTextLine> lines) {
  // The stable sort keeps lines with equal middles in their given order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.y + a.h / 2 < b.y + b.h / 2; });
  std::vector<ffi::FfiTextLine> out;
  size_t i = 0;
  while (i < lines.size()) {
    // Each row is measured against its first line's middle and is not chained: with middles 10, 14
    // and 50 and a height of 20 the tolerance is 10, so the first two lines share a row, which is
    // then ordered by x, and the line at 50 starts a new row.
    const int rowMiddle = lines[i].y + lines[i].h / 2;
    // The tolerance is at least 1, so lines of height 0 or 1 with the same middle still share a
    // row.
    const int tolerance = std::max(1, static_cast<int>(lines[i].h) / 2);
    size_t j = i + 1;
    while (j < lines.size() && lines[j].y + lines[j].h / 2 - rowMiddle <= tolerance) ++j;
    std::stable_sort(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(j),
                     [](const auto& a, const auto& b) { return a.x < b.x; });
    for (size_t k = i; k < j; ++k) out.push_back(lines[k]);
    i = j;
  }
  return out;
}

const char* categoryName(ffi::FfiCategory c) {
  switch (c) {
    case ffi::FfiCategory::Building: return "Building";
    case ffi::FfiCategory::Reading: return "Reading";
    case ffi::FfiCategory::Talking: return "Talking";
    case ffi::FfiCategory::Other: return "Other";
  }
  // Reached only for a value outside the four named enumerators.
  return "Other";
}

// Runs one engine call and turns ffi::ToviError and any other std::exception into ToolError,
// passing an existing ToolError through unchanged.
template <class F>
auto engineCall(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const ffi::ToviError& e) {
    throw ToolError(e.message());
  } catch (const ToolError&) {
    throw;
  } catch (const std::exception& e) {
    throw ToolError(e.what());
  }
}

}  // namespace

std::string localTime(int64_t ms, const std::string& zone) {
  const Civil c = civil(ms, zone);
  char buf[40];
  // Minutes only and no offset: this is the form used in the text, while isoTime gives the form
  // used in the JSON.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                c.minute);
  return buf;
}

std::string isoTime(int64_t ms, const std::string& zone) {
  const Civil c = civil(ms, zone);
  // The offset is taken in whole minutes and its sign is written separately: -19,800,000 ms gives
  // 330 minutes, printed as -05:30.
  const int64_t off = std::llabs(c.offsetMs) / 60'000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", c.year, c.month, c.day,
                c.hour, c.minute, c.second, c.offsetMs < 0 ? '-' : '+', static_cast<int>(off / 60),
                static_cast<int>(off % 60));
  return buf;
}

// A negative duration prints as "0 s"; 59,999 ms prints "59 s" and 3,725,000 ms prints "1 h 2
// min", with the seconds dropped.
std::string duration(int64_t ms) {
  const int64_t s = std::max<int64_t>(0, ms) / 1000;
  if (s < 60) return std::to_string(s) + " s";
  const int64_t minutes = s / 60;
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

// Units step by 1000: 999 gives "999 bytes", 1,500 gives "1.5 KB" and 12,345,678 gives "12 MB".
// One decimal is shown only below 10, and TB is the largest unit.
std::string byteCount(uint64_t bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  double v = static_cast<double>(bytes);
  int u = 0;
  while (v >= 1000 && u < 4) {
    v /= 1000;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
  return buf;
}

Memory::Memory(std::string dataDir, std::string timeZone, std::function<int64_t()> now)
    : dataDir_(std::move(dataDir)), timeZone_(std::move(timeZone)), now_(std::move(now)) {
  // An empty clock falls back to the system clock.
  if (!now_) now_ = core::time::now_ms;
  // Loaded here so an unknown zone throws ToolError from the constructor, before any command runs.
  offsetsOf(timeZone_);
}

Memory::~Memory() = default;

// The engine is opened read-only, once, on first use, and a missing tovi.sqlite is reported before
// it is opened. It gets now_ as its clock, so its idea of now matches the one this class uses,
// which callers can replace.
ffi::Engine& Memory::engine() {
  if (!engine_) {
    if (!std::filesystem::exists(std::filesystem::path(dataDir_) / "tovi.sqlite")) {
      throw ToolError("No memory at " + dataDir_ + " yet");
    }
    engine_ = engineCall([&] { return ffi::Engine::open_read_only(dataDir_); });
    engine_->set_clock(now_);
  }
  return *engine_;
}

// The settings are read again on every call. There is no limit when agent_history_days is unset;
// with 1 day the cutoff is now_() minus kDayMs, so a moment an hour old is inside it and one three
// days old is not.
std::optional<int64_t> Memory::cutoff() {
  const auto days = engineCall([&] { return engine().load_settings(); }).agent_history_days;
  if (!days) return std::nullopt;
  return now_() - static_cast<int64_t>(*days) * kDayMs;
}

Answer Memory::search(const std::string& query, uint32_t limit) {
  auto& e = engine();
  const auto from = cutoff();
  // Frames older than the limit are not searched at all: a moment that began before it is
  // found, and shown, on its frames inside it.
  auto hits = engineCall([&] { return e.search(query, limit, timeZone_, from); });
  // The data starts with the query and an empty results list; the text is filled in per hit.
  Answer a{{{"query", query}, {"results", json::array()}}, {}};
  for (auto& h : hits) {
    json r = {{"id", h.frame_id},
              {"time", isoTime(h.captured_at_ms, timeZone_)},
              {"firstSeen", isoTime(h.first_seen_ms, timeZone_)},
              {"lastSeen", isoTime(h.last_seen_ms, timeZone_)},
              {"application", appOf(h.bundle_id, h.app_name)}};
    putOptional(r, "title", nonEmpty(h.window_title));
    putOptional(r, "url", nonEmpty(h.url));
    json matched = json::array();
    // The matched lines are put in reading order and used both for the JSON and for the indented
    // lines of the text.
    for (const auto& l : readingOrder(h.matched_lines)) matched.push_back(l.text);
    r["matchedText"] = matched;

    a.text += localTime(h.captured_at_ms, timeZone_) + "  " + h.app_name;
    if (nonEmpty(h.window_title)) a.text += " - " + *h.window_title;
    a.text += "  [moment " + std::to_string(h.frame_id) + "]\n";
    if (nonEmpty(h.url)) a.text += "    " + *h.url + "\n";
    for (const auto& m : matched) a.text += "    " + m.get<std::string>() + "\n";
    a.data["results"].push_back(std::move(r));
  }
  if (a.data["results"].empty()) {
    // A query already wrapped in double quotes is not quoted again: "foo" stays "foo", while foo
    // becomes "foo" in quotes.
    const bool quoted = query.size() > 1 && query.front() == '"' && query.back() == '"';
    // The time limit is mentioned only when a cutoff applies.
    a.text = "Nothing found for " + (quoted ? query : "\"" + query + "\"") +
             (from ? " in the time agents may read back.\n" : ".\n");
  }
  return a;
}

Answer Memory::moment(int64_t id) {
  auto& e = engine();
  const auto from = cutoff();
  ffi::FfiMoment m;
  // NotFound becomes "No moment N.", and any other ToviError keeps its own message.
  try {
    m = e.moment(id, timeZone_);
  } catch (const ffi::ToviError& err) {
    if (err.kind() == ffi::ToviError::Kind::NotFound)
      throw ToolError("No moment " + std::to_string(id) + ".");
    throw ToolError(err.message());
  }
  // A moment older than the cutoff is reported exactly like a missing one, and its neighbours
  // before the cutoff are left out below.
  if (from && m.stamp.captured_at_ms < *from)
    throw ToolError("No moment " + std::to_string(id) + ".");

  const auto lines = readingOrder(m.lines);
  json text = json::array();
  for (const auto& l : lines) text.push_back(l.text);
  json neighbours = json::array();
  for (const auto& n : m.neighbors) {
    if (from && n.captured_at_ms < *from) continue;
    neighbours.push_back({{"id", n.id}, {"time", isoTime(n.captured_at_ms, timeZone_)}});
  }
  Answer a;
  a.data = {{"id", m.stamp.id},
            {"time", isoTime(m.stamp.captured_at_ms, timeZone_)},
            {"application", appOf(m.bundle_id, m.app_name)},
            {"lines", text},
            {"neighbours", neighbours}};
  putOptional(a.data, "title", nonEmpty(m.window_title));
  putOptional(a.data, "url", nonEmpty(m.url));

  a.text = "Moment " + std::to_string(m.stamp.id) + ", " +
           localTime(m.stamp.captured_at_ms, timeZone_) + "\n";
  a.text += "Application: " + m.app_name + "\n";
  if (nonEmpty(m.window_title)) a.text += "Title: " + *m.window_title + "\n";
  if (nonEmpty(m.url)) a.text += "Address: " + *m.url + "\n";
  a.text += "\n";
  for (const auto& l : lines) a.text += l.text + "\n";
  if (lines.empty()) a.text += "(no text was read on this screen)\n";
  return a;
}

Answer Memory::activity(const std::string& period) {
  // Any other period is refused here, which also covers an arbitrary string sent over MCP.
  const int days = period == "day" ? 1 : period == "week" ? 7 : period == "month" ? 30 : 0;
  if (days == 0) throw ToolError("The period must be day, week or month.");
  auto& e = engine();
  const auto from = cutoff();
  const int64_t now = now_();
  const auto offsets = offsetsOf(timeZone_);
  const int64_t today = core::time::local_day_of(now, offsets);
  // The period starts at local midnight of its first day: for week that is six days before today,
  // so today is one of the seven.
  int64_t start = core::time::midnight_of(today - (days - 1), now, offsets);
  const bool clipped = from && *from > start;
  if (clipped) start = *from;
  // end is at least one millisecond after start, which keeps the range non-empty even when start
  // equals now.
  const int64_t end = std::max(now, start + 1);
  // The previous period has the same length and ends at start. For week with one day of history,
  // start is clipped to the cutoff, so the previous period begins a day before the cutoff and its
  // total is dropped.
  auto act = engineCall([&] { return e.activity(start, end, timeZone_); });
  // The period before reaches further back than agents may read.
  if (from && start - (end - start) < *from) act.previous_total_ms = std::nullopt;

  Answer a;
  a.data = {
      {"period", period},
      {"from", isoTime(start, timeZone_)},
      {"to", isoTime(end, timeZone_)},
      {"totalMs", act.total_ms},
      {"previousTotalMs", act.previous_total_ms ? json(*act.previous_total_ms) : json(nullptr)},
      {"categories", json::array()},
      {"applications", json::array()},
      {"websites", json::array()}};
  const char* title = days == 1 ? "Today" : days == 7 ? "The last 7 days" : "The last 30 days";
  a.text = std::string(title) + (clipped ? " (as far back as agents may read)" : "") + ": " +
           duration(act.total_ms) + " on screen";
  if (act.previous_total_ms)
    a.text += " (" + duration(*act.previous_total_ms) + " the period before)";
  a.text += "\n";
  if (!act.categories.empty()) a.text += "\nKinds of work\n";
  for (const auto& c : act.categories) {
    a.data["categories"].push_back({{"category", categoryName(c.category)}, {"ms", c.ms}});
    a.text += "  " + std::string(categoryName(c.category)) + "  " + duration(c.ms) + "\n";
  }
  if (!act.apps.empty()) a.text += "\nApplications\n";
  for (const auto& app : act.apps) {
    a.data["applications"].push_back(
        {{"application", appOf(app.bundle_id, app.app_name)}, {"ms", app.ms}});
    a.text += "  " + app.app_name + "  " + duration(app.ms) + "\n";
  }
  if (!act.websites.empty()) a.text += "\nWeb sites\n";
  for (const auto& w : act.websites) {
    a.data["websites"].push_back({{"host", w.host}, {"ms", w.ms}});
    a.text += "  " + w.host + "  " + duration(w.ms) + "\n";
  }
  return a;
}

Answer Memory::stats() {
  auto& e = engine();
  const auto from = cutoff();
  const auto storage = engineCall([&] { return e.storage(); });
  const auto today = engineCall([&] { return e.today_summary(now_(), timeZone_, 1); });
  std::optional<int64_t> oldest = storage.oldest_ms;
  if (from && oldest && *oldest < *from) {
    // The oldest moment agents may read: the first frame at or after the cutoff.
    oldest.reset();
    // engineCall only converts the engine's errors here, and its 0 is discarded. When the nearest
    // moment lies before the cutoff, the first of its neighbours, in their listed order, that is
    // at or after the cutoff is taken; if there is none, oldest stays empty and prints as "none".
    engineCall([&] {
      const auto near = e.nearest_moment(*from);
      if (!near) return 0;
      if (near->captured_at_ms >= *from) {
        oldest = near->captured_at_ms;
      } else {
        for (const auto& n : e.moment(near->id, timeZone_).neighbors) {
          if (n.captured_at_ms >= *from) {
            oldest = n.captured_at_ms;
            break;
          }
        }
      }
      return 0;
    });
  }
  Answer a;
  a.data = {{"usedBytes", storage.used_bytes},
            {"framesKept", storage.frame_count},
            {"oldestMoment", oldest ? json(isoTime(*oldest, timeZone_)) : json(nullptr)},
            {"keptTodayBytes", today.kept_bytes}};
  a.text = "Storage used   " + byteCount(storage.used_bytes) + "\n" + "Frames kept    " +
           std::to_string(storage.frame_count) + "\n" + "Oldest moment  " +
           (oldest ? localTime(*oldest, timeZone_) : std::string("none")) + "\n" +
           "Kept today     " + byteCount(today.kept_bytes) + "\n";
  return a;
}

}  // namespace tovi::cli
