#include "tovi/model/settings.h"

#include "json_read.h"
#include "raw_values.h"
#include "tovi/model/decoding_error.h"
#include "tovi/model/hash.h"

namespace tovi::model {

std::size_t qHash(const ToviSettings& s, std::size_t seed) {
  return detail::hashFields(seed, s.isRecording, s.launchAtLogin, s.captureIntervalSeconds,
                            s.compression, s.fullQualityDays, s.lighterCopyMonths,
                            s.afterLighterCopy, s.storageLimitGigabytes, s.excludedApps,
                            s.agentHistoryDays);
}

QString rawValue(ToviSettings::Compression compression) {
  return compression == ToviSettings::Compression::faster ? QStringLiteral("faster")
                                                          : QStringLiteral("smaller");
}

QString rawValue(ToviSettings::AfterLighterCopy after) {
  return after == ToviSettings::AfterLighterCopy::keepText ? QStringLiteral("keepText")
                                                           : QStringLiteral("deleteEverything");
}

std::optional<ToviSettings::Compression> compressionFromRaw(const QString& raw) {
  return fromRawValue(allCompressions, raw);
}

std::optional<ToviSettings::AfterLighterCopy> afterLighterCopyFromRaw(const QString& raw) {
  return fromRawValue(allAfterLighterCopy, raw);
}

QString title(ToviSettings::Compression compression) {
  return compression == ToviSettings::Compression::faster ? QStringLiteral("Faster")
                                                          : QStringLiteral("Smaller");
}

QString title(ToviSettings::AfterLighterCopy after) {
  return after == ToviSettings::AfterLighterCopy::keepText ? QStringLiteral("Keep the text")
                                                           : QStringLiteral("Delete everything");
}

namespace {

nlohmann::ordered_json optionalNumber(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Missing and null keep the default.
template <class Read>
void readPlain(const nlohmann::json& j, const char* key, Read read) {
  const nlohmann::json& value = json_read::member(j, key);
  if (!value.is_null()) read(value);
}

// Missing keeps the default; null means absent.
void readOptionalNumber(const nlohmann::json& j, const char* key,
                        std::optional<std::int64_t>& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  out = it->is_null() ? std::nullopt : std::optional<std::int64_t>(json_read::integer(*it));
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ToviSettings& s) {
  j = nlohmann::ordered_json::object();
  j["isRecording"] = s.isRecording;
  j["launchAtLogin"] = s.launchAtLogin;
  j["captureIntervalSeconds"] = s.captureIntervalSeconds;
  j["compression"] = rawValue(s.compression).toStdString();
  j["fullQualityDays"] = s.fullQualityDays;
  j["lighterCopyMonths"] = optionalNumber(s.lighterCopyMonths);
  j["afterLighterCopy"] = rawValue(s.afterLighterCopy).toStdString();
  j["storageLimitGigabytes"] = optionalNumber(s.storageLimitGigabytes);
  auto& apps = j["excludedApps"] = nlohmann::ordered_json::array();
  for (const AppRef& app : s.excludedApps) apps.push_back(app);
  j["agentHistoryDays"] = optionalNumber(s.agentHistoryDays);
}

void from_json(const nlohmann::json& j, ToviSettings& settings) {
  json_read::object(j);
  ToviSettings s = ToviSettings::defaults();
  readPlain(j, "isRecording",
            [&](const nlohmann::json& v) { s.isRecording = json_read::boolean(v); });
  readPlain(j, "launchAtLogin",
            [&](const nlohmann::json& v) { s.launchAtLogin = json_read::boolean(v); });
  readPlain(j, "captureIntervalSeconds",
            [&](const nlohmann::json& v) { s.captureIntervalSeconds = json_read::integer(v); });
  readPlain(j, "compression", [&](const nlohmann::json& v) {
    auto c = compressionFromRaw(json_read::string(v));
    if (!c) throw DecodingError("Unknown compression \"" + v.get<std::string>() + "\".");
    s.compression = *c;
  });
  readPlain(j, "fullQualityDays",
            [&](const nlohmann::json& v) { s.fullQualityDays = json_read::integer(v); });
  readOptionalNumber(j, "lighterCopyMonths", s.lighterCopyMonths);
  readPlain(j, "afterLighterCopy", [&](const nlohmann::json& v) {
    const QString text = json_read::string(v);
    // "delete" is an older spelling; any other stray text errs on the side of keeping data.
    const bool deletes =
        text == QLatin1String("deleteEverything") || text == QLatin1String("delete");
    s.afterLighterCopy = deletes ? ToviSettings::AfterLighterCopy::deleteEverything
                                 : ToviSettings::AfterLighterCopy::keepText;
  });
  readOptionalNumber(j, "storageLimitGigabytes", s.storageLimitGigabytes);
  readPlain(j, "excludedApps", [&](const nlohmann::json& v) {
    if (!v.is_array()) json_read::wrongType(v, "array");
    std::vector<AppRef> apps;
    apps.reserve(v.size());
    for (const auto& entry : v) apps.push_back(entry.get<AppRef>());
    s.excludedApps = std::move(apps);
  });
  readOptionalNumber(j, "agentHistoryDays", s.agentHistoryDays);
  settings = std::move(s);
}

}  // namespace tovi::model
