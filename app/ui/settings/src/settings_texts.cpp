/*
 * Turns settings values into the text the settings window shows. Section raw strings, titles and
 * glyphs come from one fixed table, and picker values, storage figures, agent states and
 * command-line states each map to a label. A section goes to and from its raw string through that
 * same table, so a raw string read back finds the section it was written for. Storage figures also
 * give the three shares and pixel widths of a usage bar. The functions keep no state and can be
 * called in any order.
 */
#include "tovi/ui/settings/settings_texts.h"

#include <algorithm>

#include "tovi/ui/common/format.h"

namespace tovi::ui {

namespace {

// One row per section: raw is the string a section is passed or stored under, and title and glyph
// are the texts shown for it.
struct SectionRow {
  SettingsSection section;
  const char* raw;
  const char* title;
  const char* glyph;
};

constexpr std::array<SectionRow, 6> kSections{{
    {SettingsSection::general, "general", "General", "\u2699"},
    {SettingsSection::storage, "storage", "Storage", "\u25A4"},
    {SettingsSection::privacy, "privacy", "Privacy", "\u25C9"},
    {SettingsSection::agents, "agents", "Agents", "\u276F"},
    {SettingsSection::shortcuts, "shortcuts", "Shortcuts", "\u2318"},
    {SettingsSection::about, "about", "About Tovi", "\u2139"},
}};

// Scans the six rows in order and returns the first whose section matches.
const SectionRow& row(SettingsSection section) {
  return *std::find_if(kSections.begin(), kSections.end(),
                       [section](const SectionRow& r) { return r.section == section; });
}

// Only a count of exactly one takes the singular text whole. Any other count, zero and negatives
// included, gets the number plus the plural suffix: counted(10, "1 second", " seconds") gives "10
// seconds", and 0 gives "0 seconds".
QString counted(std::int64_t n, const char* one, const char* many) {
  return n == 1 ? QString::fromUtf8(one) : QString::number(n) + QString::fromUtf8(many);
}

}  // namespace

QString rawValue(SettingsSection section) { return QString::fromUtf8(row(section).raw); }

// The match is exact and case-sensitive, so "Storage" finds nothing and yields nullopt rather than
// a default section.
std::optional<SettingsSection> settingsSectionFromRaw(const QString& raw) {
  for (const SectionRow& r : kSections) {
    if (raw == QLatin1String(r.raw)) return r.section;
  }
  return std::nullopt;
}

QString title(SettingsSection section) { return QString::fromUtf8(row(section).title); }
QString glyph(SettingsSection section) { return QString::fromUtf8(row(section).glyph); }

namespace SettingsTexts {

QString captureInterval(std::int64_t seconds) { return counted(seconds, "1 second", " seconds"); }

QString fullQualityDays(std::int64_t days) {
  return QString::number(days) + QStringLiteral(" days");
}

QString lighterCopyMonths(std::optional<std::int64_t> months) {
  return months ? counted(*months, "1 month", " months") : QStringLiteral("Forever");
}

QString storageLimit(std::optional<std::int64_t> gigabytes) {
  return gigabytes ? QString::number(*gigabytes) + QStringLiteral(" GB")
                   : QStringLiteral("No limit");
}

QString agentHistory(std::optional<std::int64_t> days) {
  return days ? counted(*days, "1 day", " days") : QStringLiteral("All history");
}

QString usage(const std::optional<model::StorageReport>& report,
              std::optional<std::int64_t> limitGigabytes) {
  // With no report the used amount counts as zero bytes. The limit chooses between "X used" and "X
  // of N GB", so 1500 bytes with a 50 GB limit reads "1.5 KB of 50 GB".
  const QString used = ToviFormat::bytes(report ? report->usedBytes : 0);
  if (!limitGigabytes) return used + QStringLiteral(" used");
  return used + QStringLiteral(" of ") + QString::number(*limitGigabytes) + QStringLiteral(" GB");
}

QString averagePerDay(const std::optional<model::StorageReport>& report) {
  return QStringLiteral("About ") + ToviFormat::bytes(report ? report->averagePerDayBytes : 0) +
         QStringLiteral(" a day");
}

std::array<double, 3> storageShares(const std::optional<model::StorageReport>& report) {
  if (!report) return {0, 0, 0};
  // Summed in floating point: three counts near the 64-bit limit must not overflow.
  const double total = static_cast<double>(report->screensBytes) +
                       static_cast<double>(report->textBytes) +
                       static_cast<double>(report->previewsBytes);
  // A total under one byte means all three kinds are zero, and dividing by 1 then gives 0, 0, 0
  // instead of NaN. Example: 2,000,000,000 screen bytes and 500,000,000 text bytes total 2.5e9,
  // giving shares 0.8, 0.2 and 0.
  const double d = total < 1 ? 1.0 : total;
  return {static_cast<double>(report->screensBytes) / d, static_cast<double>(report->textBytes) / d,
          static_cast<double>(report->previewsBytes) / d};
}

// A negative product clamps to zero, so a segment never gets a negative width; a share of 0.8 over
// 300 gives 240.
double segmentWidth(double share, double width) { return std::max(0.0, share * width); }

QString agentStatus(const model::AgentClient& client) {
  if (!client.isInstalled) return QStringLiteral("Not installed");
  return client.isConnected ? QStringLiteral("Connected") : QStringLiteral("Not connected");
}

QString agentButton(const model::AgentClient& client) {
  // An agent that is not installed gets an empty label, so its row offers no button.
  if (!client.isInstalled) return QString();
  return client.isConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
}

QString commandLineStatus(model::CommandLineToolState state, const QString& linkPath) {
  switch (state) {
    case model::CommandLineToolState::installed:
      return QStringLiteral("Ready in any terminal, at ") + linkPath;
    case model::CommandLineToolState::otherCopy:
      return QStringLiteral("Points to another copy of Tovi");
    // Breaking out of the switch makes the not-installed text also the result for any value
    // outside the three named states.
    case model::CommandLineToolState::notInstalled: break;
  }
  return QStringLiteral("Not installed. A terminal will not find it yet.");
}

QString commandLineButton(model::CommandLineToolState state) {
  switch (state) {
    case model::CommandLineToolState::installed: return QStringLiteral("Remove");
    case model::CommandLineToolState::otherCopy: return QStringLiteral("Update");
    case model::CommandLineToolState::notInstalled: break;
  }
  return QStringLiteral("Install");
}

}  // namespace SettingsTexts

}  // namespace tovi::ui
