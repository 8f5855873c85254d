#include "tovi/live/conversions.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "tovi/model/memory_conventions.h"

namespace tovi::live {

using namespace tovi::app;
using model::AppRef;

QDateTime FfiConversions::date(std::int64_t ms) { return model::dateFromMilliseconds(ms); }

std::int64_t FfiConversions::milliseconds(const QDateTime& date) {
  // QDateTime keeps whole milliseconds, so its count is already the rounded one.
  if (!date.isValid()) return 0;
  return date.toMSecsSinceEpoch();
}

model::DateRange FfiConversions::range(std::int64_t startMs, std::int64_t endMs) {
  return model::DateRange(date(startMs), date(std::max(startMs, endMs)));
}

std::int64_t FfiConversions::saturated(std::uint64_t count) {
  constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(count, top));
}

std::uint32_t FfiConversions::saturated32(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 4'294'967'295));
}

std::optional<QString> FfiConversions::text(const std::optional<std::string>& utf8) {
  if (!utf8) return std::nullopt;
  return QString::fromStdString(*utf8);
}

std::optional<std::string> FfiConversions::utf8(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return text->toStdString();
}

std::optional<QUrl> FfiConversions::url(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const QUrl parsed(QString::fromStdString(*text), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.isEmpty()) return std::nullopt;
  return parsed;
}

model::TextLine FfiConversions::line(const FfiTextLine& line) {
  return model::TextLine{text(line.text), QRectF(line.x / 10000.0, line.y / 10000.0,
                                                 line.w / 10000.0, line.h / 10000.0)};
}

namespace {

std::vector<model::TextLine> lines(const std::vector<FfiTextLine>& from) {
  std::vector<model::TextLine> out;
  out.reserve(from.size());
  for (const auto& l : from) out.push_back(FfiConversions::line(l));
  return out;
}

AppRef app(const std::string& bundleId, const std::string& name) {
  return AppRef(QString::fromStdString(bundleId), QString::fromStdString(name));
}

std::vector<model::AppTotal> appTotals(const std::vector<FfiAppTotal>& from) {
  std::vector<model::AppTotal> out;
  out.reserve(from.size());
  for (const auto& a : from)
    out.push_back(model::AppTotal{app(a.bundleId, a.appName), FfiConversions::seconds(a.ms)});
  return out;
}

model::ActivityCategory category(FfiCategory c) {
  switch (c) {
    case FfiCategory::building: return model::ActivityCategory::building;
    case FfiCategory::reading: return model::ActivityCategory::reading;
    case FfiCategory::talking: return model::ActivityCategory::talking;
    case FfiCategory::other: break;
  }
  return model::ActivityCategory::other;
}

}  // namespace

model::Moment FfiConversions::moment(const FfiMoment& m) {
  model::Moment out;
  out.id = m.stamp.id;
  out.capturedAt = date(m.stamp.capturedAtMs);
  out.app = app(m.bundleId, m.appName);
  out.windowTitle = text(m.windowTitle);
  out.url = url(m.url);
  return out;
}

model::MomentDetail FfiConversions::detail(const FfiMoment& m,
                                           std::vector<model::Moment> neighbors) {
  model::MomentDetail out;
  out.moment = moment(m);
  out.lines = lines(m.lines);
  if (m.onScreenFromMs && m.onScreenToMs) out.onScreen = range(*m.onScreenFromMs, *m.onScreenToMs);
  out.visitsToday = m.visitsToday;
  if (m.lastOpenedMs) out.lastOpened = date(*m.lastOpenedMs);
  out.neighbors = std::move(neighbors);
  return out;
}

model::DayHeat FfiConversions::dayHeat(const FfiDayHeat& day) {
  return model::DayHeat{date(day.startMs), date(day.endMs), day.hours};
}

model::SearchHit FfiConversions::hit(const FfiSearchHit& h) {
  model::SearchHit out;
  out.moment.id = h.frameId;
  out.moment.capturedAt = date(h.capturedAtMs);
  out.moment.app = app(h.bundleId, h.appName);
  out.moment.windowTitle = text(h.windowTitle);
  out.moment.url = url(h.url);
  out.matchedLines = lines(h.matchedLines);
  out.firstSeen = date(h.firstSeenMs);
  out.lastSeen = date(h.lastSeenMs);
  return out;
}

model::TimelineSlice FfiConversions::timeline(const FfiTimeline& t) {
  model::TimelineSlice out;
  out.range = range(t.startMs, t.endMs);
  out.heat = t.heat;
  for (const auto& span : t.spans) {
    model::AppSegment segment;
    segment.id = span.id;
    segment.app = app(span.bundleId, span.appName);
    segment.windowTitle = text(span.windowTitle);
    const std::int64_t lower = std::max(t.startMs, span.startedAtMs);
    const std::int64_t end =
        span.endedAtMs && *span.endedAtMs < t.endMs ? *span.endedAtMs : t.endMs;
    segment.range = range(lower, end);
    out.segments.push_back(std::move(segment));
  }
  for (const auto& stamp : t.stamps)
    out.moments.push_back(model::MomentStamp{stamp.id, date(stamp.capturedAtMs)});
  return out;
}

model::TimelineTrack FfiConversions::track(const FfiTrack& t) {
  std::vector<model::TrackFrame> frames;
  frames.reserve(t.frames.size());
  for (const auto& f : t.frames) {
    frames.push_back(model::TrackFrame{f.id, date(f.capturedAtMs),
                                       static_cast<double>(f.changeRatio),
                                       static_cast<std::int64_t>(f.segment)});
  }
  std::vector<model::TrackSegment> segments;
  segments.reserve(t.segments.size());
  std::int64_t index = 0;
  for (const auto& s : t.segments) {
    model::TrackSegment segment;
    segment.id = index++;
    segment.app = app(s.bundleId, s.appName);
    segment.host = text(s.host);
    segment.title = text(s.title);
    // A segment is a closed run of frames; a last index before the first is read as the first.
    segment.frames = model::IndexRange{s.firstFrame, std::max(s.firstFrame, s.lastFrame)};
    segment.range = range(s.startedAtMs, s.endedAtMs);
    segment.startsSession = s.startsSession;
    segments.push_back(std::move(segment));
  }
  return model::TimelineTrack(range(t.startMs, t.endMs), std::move(frames), std::move(segments));
}

model::ActivityReport FfiConversions::activity(const FfiActivity& a) {
  model::ActivityReport out;
  out.range = range(a.startMs, a.endMs);
  out.total = seconds(a.totalMs);
  if (a.previousTotalMs) out.previousTotal = seconds(*a.previousTotalMs);
  for (const auto& c : a.categories) out.categories[category(c.category)] += seconds(c.ms);
  out.bucketKind = a.bucketKind == FfiBucketKind::day ? model::ActivityBucketKind::day
                                                      : model::ActivityBucketKind::hour;
  for (const auto& b : a.buckets) {
    model::ActivityBucket bucket;
    bucket.start = date(b.startMs);
    bucket.end = date(b.endMs);
    bucket.byCategory = {{model::ActivityCategory::building, seconds(b.buildingMs)},
                         {model::ActivityCategory::reading, seconds(b.readingMs)},
                         {model::ActivityCategory::talking, seconds(b.talkingMs)},
                         {model::ActivityCategory::other, seconds(b.otherMs)}};
    out.buckets.push_back(std::move(bucket));
  }
  out.apps = appTotals(a.apps);
  for (const auto& s : a.websites)
    out.websites.push_back(model::SiteTotal{text(s.host), seconds(s.ms)});
  return out;
}

model::TodaySummary FfiConversions::today(const FfiTodaySummary& s, const model::DateRange& r) {
  model::TodaySummary out;
  out.range = r;
  out.onScreen = seconds(s.onScreenMs);
  out.keptBytes = saturated(s.keptBytes);
  out.heat = s.heat;
  out.topApps = appTotals(s.topApps);
  return out;
}

model::StorageReport FfiConversions::storage(const FfiStorage& s, std::int64_t todayBytes) {
  model::StorageReport out;
  out.usedBytes = saturated(s.usedBytes);
  if (s.limitBytes) out.limitBytes = saturated(*s.limitBytes);
  out.screensBytes = saturated(s.videoBytes);
  out.textBytes = saturated(s.databaseBytes);
  out.previewsBytes = 0;
  out.averagePerDayBytes = saturated(s.averagePerDayBytes);
  out.keptTodayBytes = todayBytes;
  return out;
}

model::ToviSettings FfiConversions::settings(const FfiSettings& s) {
  model::ToviSettings out;
  out.isRecording = s.isRecording;
  out.launchAtLogin = s.launchAtLogin;
  out.captureIntervalSeconds = s.captureIntervalSeconds;
  out.compression = s.compression == FfiCompression::faster
                        ? model::ToviSettings::Compression::faster
                        : model::ToviSettings::Compression::smaller;
  out.fullQualityDays = s.fullQualityDays;
  out.lighterCopyMonths =
      s.lighterCopyMonths ? std::optional<std::int64_t>(*s.lighterCopyMonths) : std::nullopt;
  out.afterLighterCopy = s.afterLighterCopy == FfiAfterLighterCopy::deleteEverything
                             ? model::ToviSettings::AfterLighterCopy::deleteEverything
                             : model::ToviSettings::AfterLighterCopy::keepText;
  out.storageLimitGigabytes = s.storageLimitGigabytes
                                  ? std::optional<std::int64_t>(*s.storageLimitGigabytes)
                                  : std::nullopt;
  out.excludedApps.clear();
  for (const auto& a : s.excludedApps) out.excludedApps.push_back(app(a.bundleId, a.name));
  out.agentHistoryDays =
      s.agentHistoryDays ? std::optional<std::int64_t>(*s.agentHistoryDays) : std::nullopt;
  return out;
}

FfiSettings FfiConversions::settings(const model::ToviSettings& s) {
  const auto optional32 = [](const std::optional<std::int64_t>& v) -> std::optional<std::uint32_t> {
    if (!v) return std::nullopt;
    return saturated32(*v);
  };
  FfiSettings out;
  out.isRecording = s.isRecording;
  out.launchAtLogin = s.launchAtLogin;
  out.captureIntervalSeconds = saturated32(s.captureIntervalSeconds);
  out.compression = s.compression == model::ToviSettings::Compression::faster
                        ? FfiCompression::faster
                        : FfiCompression::smaller;
  out.fullQualityDays = saturated32(s.fullQualityDays);
  out.lighterCopyMonths = optional32(s.lighterCopyMonths);
  out.afterLighterCopy =
      s.afterLighterCopy == model::ToviSettings::AfterLighterCopy::deleteEverything
          ? FfiAfterLighterCopy::deleteEverything
          : FfiAfterLighterCopy::keepText;
  out.storageLimitGigabytes = optional32(s.storageLimitGigabytes);
  for (const auto& a : s.excludedApps)
    out.excludedApps.push_back(FfiAppRef{utf8(a.bundleID), utf8(a.name)});
  out.agentHistoryDays = optional32(s.agentHistoryDays);
  return out;
}

namespace {

// The desktop-entry id of an application whose stored identifier comes from another platform.
std::optional<QString> localApplicationId(const QString& storedId) {
  static const std::pair<const char*, const char*> kLocalIds[] = {
      {"com.1password.1password", "1password"},
  };
  for (const auto& [stored, local] : kLocalIds)
    if (storedId == QLatin1String(stored)) return QString::fromLatin1(local);
  return std::nullopt;
}

}  // namespace

RecorderConfiguration FfiConversions::configuration(const model::ToviSettings& s) {
  RecorderConfiguration out;
  out.captureInterval = static_cast<double>(s.captureIntervalSeconds);
  out.segmentDuration = 300;
  out.compression = s.compression == model::ToviSettings::Compression::faster
                        ? Compression::faster
                        : Compression::smaller;
  for (const auto& a : s.excludedApps) {
    out.excludedBundleIDs.insert(a.bundleID);
    // Some stored identifiers name an application that has another id on this system: the
    // stored list stays as it is, and the recorder leaves out both.
    if (auto local = localApplicationId(a.bundleID)) out.excludedBundleIDs.insert(*local);
  }
  out.idleThreshold = 120;
  return out;
}

}  // namespace tovi::live
