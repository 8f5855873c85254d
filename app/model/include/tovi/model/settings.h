#pragma once
// The user's settings as the views and the memory service exchange them.
#include <QtCore/QString>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tovi/model/moments.h"

namespace tovi::model {

struct ToviSettings {
  // How recorded video is encoded.
  enum class Compression { faster, smaller };
  // What happens when the lighter-copy period ends: keep the text, or delete the moments with it.
  enum class AfterLighterCopy { keepText, deleteEverything };

  // The defaults, and the memberwise form. (Constructors, not an aggregate: see DateRange.)
  ToviSettings() = default;
  ToviSettings(bool isRecording, bool launchAtLogin, std::int64_t captureIntervalSeconds,
               Compression compression, std::int64_t fullQualityDays,
               std::optional<std::int64_t> lighterCopyMonths, AfterLighterCopy afterLighterCopy,
               std::optional<std::int64_t> storageLimitGigabytes, std::vector<AppRef> excludedApps,
               std::optional<std::int64_t> agentHistoryDays)
      : isRecording(isRecording),
        launchAtLogin(launchAtLogin),
        captureIntervalSeconds(captureIntervalSeconds),
        compression(compression),
        fullQualityDays(fullQualityDays),
        lighterCopyMonths(lighterCopyMonths),
        afterLighterCopy(afterLighterCopy),
        storageLimitGigabytes(storageLimitGigabytes),
        excludedApps(std::move(excludedApps)),
        agentHistoryDays(agentHistoryDays) {}

  bool isRecording = true;
  bool launchAtLogin = true;
  std::int64_t captureIntervalSeconds = 2;
  Compression compression = Compression::smaller;
  std::int64_t fullQualityDays = 7;
  std::optional<std::int64_t> lighterCopyMonths = 3;  // none: forever
  AfterLighterCopy afterLighterCopy = AfterLighterCopy::keepText;
  std::optional<std::int64_t> storageLimitGigabytes = 20;  // none: no limit
  std::vector<AppRef> excludedApps{
      AppRef{QStringLiteral("com.1password.1password"), QStringLiteral("1Password")}};
  std::optional<std::int64_t> agentHistoryDays = 7;  // none: all history

  // The defaults, including the one excluded application (the same as a default-constructed value).
  static ToviSettings defaults() { return ToviSettings(); }

  friend bool operator==(const ToviSettings&, const ToviSettings&) = default;
};

std::size_t qHash(const ToviSettings& settings, std::size_t seed = 0);

inline constexpr std::array<ToviSettings::Compression, 2> allCompressions{
    ToviSettings::Compression::faster, ToviSettings::Compression::smaller};
inline constexpr std::array<ToviSettings::AfterLighterCopy, 2> allAfterLighterCopy{
    ToviSettings::AfterLighterCopy::keepText, ToviSettings::AfterLighterCopy::deleteEverything};

// Raw texts ("faster", "keepText", ...), exact and case-sensitive both ways.
QString rawValue(ToviSettings::Compression compression);
QString rawValue(ToviSettings::AfterLighterCopy after);
std::optional<ToviSettings::Compression> compressionFromRaw(const QString& raw);
std::optional<ToviSettings::AfterLighterCopy> afterLighterCopyFromRaw(const QString& raw);

// Picker texts: "Faster", "Smaller", "Keep the text", "Delete everything".
QString title(ToviSettings::Compression compression);
QString title(ToviSettings::AfterLighterCopy after);

// The values each settings picker offers; an absent entry (last) means forever, no limit or all
// history.
inline constexpr std::array<std::int64_t, 4> captureIntervalChoices{1, 2, 5, 10};
inline constexpr std::array<std::int64_t, 4> fullQualityDayChoices{3, 7, 14, 30};
inline constexpr std::array<std::optional<std::int64_t>, 5> lighterCopyMonthChoices{1, 3, 6, 12,
                                                                                    std::nullopt};
inline constexpr std::array<std::optional<std::int64_t>, 5> storageLimitChoices{5, 10, 20, 50,
                                                                                std::nullopt};
inline constexpr std::array<std::optional<std::int64_t>, 5> agentHistoryChoices{1, 7, 30, 90,
                                                                                std::nullopt};

// JSON form: all ten fields by name in field order; absent optionals are written as null.
// Reading is lenient key by key on top of the defaults: a missing key (or null, except for the
// three optional integers, where null means absent) keeps the default, unknown keys are ignored,
// and "afterLighterCopy" accepts "delete" and reads any other unknown text as keepText. A value
// of the wrong type fails the whole read with the JSON library's error.
void to_json(nlohmann::ordered_json& j, const ToviSettings& settings);
void from_json(const nlohmann::json& j, ToviSettings& settings);

}  // namespace tovi::model
