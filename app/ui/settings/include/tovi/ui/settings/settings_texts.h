#pragma once
// The settings window's sections and the fixed texts and figures its panes show: picker labels,
// the storage summary and bar, agent and command-line states.
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <optional>

#include "tovi/model/activity.h"
#include "tovi/model/agent_client.h"

namespace tovi::ui {

enum class SettingsSection { general, storage, privacy, agents, shortcuts, about };

inline constexpr std::array<SettingsSection, 6> allSettingsSections{
    SettingsSection::general, SettingsSection::storage,   SettingsSection::privacy,
    SettingsSection::agents,  SettingsSection::shortcuts, SettingsSection::about};
// The sidebar's first group; About stands apart.
inline constexpr std::array<SettingsSection, 5> mainSettingsSections{
    SettingsSection::general, SettingsSection::storage, SettingsSection::privacy,
    SettingsSection::agents, SettingsSection::shortcuts};

// "general" ... "about"; built back by exact, case-sensitive match only.
QString rawValue(SettingsSection section);
std::optional<SettingsSection> settingsSectionFromRaw(const QString& raw);
// "General", "Storage", "Privacy", "Agents", "Shortcuts", "About Tovi".
QString title(SettingsSection section);
// A glyph of the system's text fonts standing for the section in the sidebar.
QString glyph(SettingsSection section);

namespace SettingsTexts {

// "1 second", "5 seconds".
QString captureInterval(std::int64_t seconds);
// "7 days".
QString fullQualityDays(std::int64_t days);
// "1 month", "3 months", "Forever" for none.
QString lighterCopyMonths(std::optional<std::int64_t> months);
// "20 GB", "No limit" for none.
QString storageLimit(std::optional<std::int64_t> gigabytes);
// "1 day", "7 days", "All history" for none.
QString agentHistory(std::optional<std::int64_t> days);

// "3.4 GB of 20 GB", or "3.4 GB used" without a limit; no report reads as 0 bytes.
QString usage(const std::optional<model::StorageReport>& report,
              std::optional<std::int64_t> limitGigabytes);
// "About 1.2 GB a day".
QString averagePerDay(const std::optional<model::StorageReport>& report);

// The bar's shares of screens, text and previews, of the sum of the three (never of the used
// bytes or the limit); all 0 without a report or with nothing stored.
std::array<double, 3> storageShares(const std::optional<model::StorageReport>& report);
// A share's width on a bar `width` pixels wide, never negative.
double segmentWidth(double share, double width);

// "Connected", "Not connected", "Not installed" (whatever the connected flag says).
QString agentStatus(const model::AgentClient& client);
// "Connect" or "Disconnect"; empty for an agent that is not installed (it has no button).
QString agentButton(const model::AgentClient& client);

// The terminal block's status line and button title.
QString commandLineStatus(model::CommandLineToolState state, const QString& linkPath);
QString commandLineButton(model::CommandLineToolState state);

}  // namespace SettingsTexts

}  // namespace tovi::ui
