/*
 * Turns one update phase into the About pane's text, using ICU for locale-aware times, day-month
 * dates and relative release dates. Each formatter falls back to ISO text when ICU cannot make or
 * run it. title and detail switch over the phase variant. detail builds on lastCheckText and
 * releaseText, which read now, zone and locale from the same struct. notes gives the offer's notes
 * for any phase carrying an offer, except Installing.
 */
#include "tovi/ui/about/update_status_copy.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "tovi/ui/common/format.h"

namespace tovi::ui {
namespace {

using namespace tovi::model;

icu::Locale icuLocale(const QLocale& locale) {
  return icu::Locale(locale.bcp47Name().toUtf8().constData());
}

// UnicodeString and QString both hold UTF-16, so the buffer is copied unchanged, its length
// counted in code units.
QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString formatDate(std::unique_ptr<icu::DateFormat> format, const QDateTime& date,
                   const QTimeZone& zone) {
  // A null formatter means ICU could not make one; the date-time is then given as ISO 8601 in
  // zone.
  if (!format) return date.toTimeZone(zone).toString(Qt::ISODate);
  // adoptTimeZone takes ownership of the new zone, so times appear in zone rather than ICU's
  // default.
  format->adoptTimeZone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.id().toStdString())));
  icu::UnicodeString out;
  format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
  return fromIcu(out);
}

// "yesterday", "last week", "3 days ago", "in 2 hours": the unit chosen by the distance, words
// where the language has them.
QString relativeDate(const QDateTime& date, const QDateTime& now, const QTimeZone& zone,
                     const QLocale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_LONG,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return date.toTimeZone(zone).date().toString(Qt::ISODate);
  // Positive for a date after now, negative for one before.
  const qint64 seconds = now.secsTo(date);
  // Days count calendar dates in zone, so 23:50 yesterday against 00:10 today is one day, though
  // only 20 minutes apart.
  const qint64 days = now.toTimeZone(zone).date().daysTo(date.toTimeZone(zone).date());
  double offset = 0;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  // On the same day: seconds under a minute, minutes under an hour, else hours. Division truncates
  // toward zero, so -5400 s gives -1 hour.
  if (days == 0) {
    if (std::llabs(seconds) < 60) {
      offset = static_cast<double>(seconds);
    } else if (std::llabs(seconds) < 3600) {
      unit = UDAT_REL_UNIT_MINUTE;
      offset = static_cast<double>(seconds / 60);
    } else {
      unit = UDAT_REL_UNIT_HOUR;
      offset = static_cast<double>(seconds / 3600);
    }
  } else if (std::llabs(days) < 7) {
    unit = UDAT_REL_UNIT_DAY;
    offset = static_cast<double>(days);
  } else if (std::llabs(days) < 30) {
    unit = UDAT_REL_UNIT_WEEK;
    offset = static_cast<double>(days / 7);
  } else if (std::llabs(days) < 365) {
    unit = UDAT_REL_UNIT_MONTH;
    offset = static_cast<double>(days / 30);
  } else {
    unit = UDAT_REL_UNIT_YEAR;
    offset = static_cast<double>(days / 365);
  }
  icu::UnicodeString out;
  formatter.format(offset, unit, out, status);
  if (U_FAILURE(status)) return date.toTimeZone(zone).date().toString(Qt::ISODate);
  return fromIcu(out);
}

}  // namespace

QString UpdateStatusCopy::lastCheckText(const QDateTime& checked) const {
  const QString time =
      formatDate(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(
                     icu::DateFormat::kShort, icuLocale(locale))),
                 checked, zone);
  // Days run from the check to now in zone. Any other count than 0 or 1, a future check included,
  // uses a day-month date.
  const qint64 days = checked.toTimeZone(zone).date().daysTo(now.toTimeZone(zone).date());
  if (days == 0) return QStringLiteral("Checked today at ") + time;
  if (days == 1) return QStringLiteral("Checked yesterday at ") + time;
  UErrorCode status = U_ZERO_ERROR;
  // The "dMMM" skeleton lets ICU order the day and abbreviated month for the locale.
  std::unique_ptr<icu::DateFormat> dayMonth(icu::DateFormat::createInstanceForSkeleton(
      icu::UnicodeString("dMMM"), icuLocale(locale), status));
  // A failed skeleton is dropped so formatDate falls back to ISO text.
  if (U_FAILURE(status)) dayMonth.reset();
  return QStringLiteral("Checked ") + formatDate(std::move(dayMonth), checked, zone) +
         QStringLiteral(" at ") + time;
}

std::optional<QString> UpdateStatusCopy::releaseText(const SoftwareUpdateOffer& offer) const {
  QStringList pieces;
  if (offer.releasedAt) {
    pieces << QStringLiteral("Released ") + relativeDate(*offer.releasedAt, now, zone, locale) +
                  QLatin1Char('.');
  }
  if (offer.size) pieces << ToviFormat::bytes(*offer.size);
  // Neither a release date nor a size means no second line.
  if (pieces.isEmpty()) return std::nullopt;
  return pieces.join(QLatin1Char(' '));
}

QString UpdateStatusCopy::title() const {
  // Without a release key the headline ignores the phase.
  if (!updatesEnabled) return QStringLiteral("Updates come with your package manager");
  return std::visit(
      [](const auto& p) -> QString {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, SoftwareUpdatePhase::UpToDate>) {
          // Up to date is said only of a check that ran.
          return p.lastChecked ? QStringLiteral("Tovi is up to date")
                               : QStringLiteral("Tovi has not checked for updates yet");
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Checking>) {
          return QStringLiteral("Checking for updates…");
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Available>) {
          return QStringLiteral("Tovi ") + p.offer.version + QStringLiteral(" is available");
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Downloading>) {
          return QStringLiteral("Downloading Tovi ") + p.offer.version;
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Preparing>) {
          return QStringLiteral("Preparing Tovi ") + p.offer.version;
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Ready>) {
          return QStringLiteral("Tovi ") + p.offer.version + QStringLiteral(" is ready");
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Installing>) {
          return QStringLiteral("Installing Tovi ") + p.offer.version;
        } else {
          // Phases not named above read as a failed check.
          return QStringLiteral("Tovi could not check for updates");
        }
      },
      phase.value());
}

std::optional<QString> UpdateStatusCopy::detail() const {
  if (!updatesEnabled) return std::nullopt;
  return std::visit(
      [this](const auto& p) -> std::optional<QString> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, SoftwareUpdatePhase::UpToDate>) {
          // Never checked gives no second line, matching the "has not checked" headline.
          if (!p.lastChecked) return std::nullopt;
          return lastCheckText(*p.lastChecked);
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Available>) {
          return releaseText(p.offer);
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Downloading>) {
          QString text = ToviFormat::bytes(p.received);
          // Without an expected size only the received count shows.
          if (p.expected) text += QStringLiteral(" of ") + ToviFormat::bytes(*p.expected);
          return text;
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Preparing>) {
          return QStringLiteral("Checking its signature");
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Ready>) {
          return QStringLiteral("Relaunch Tovi to finish updating.");
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Installing>) {
          return QStringLiteral("Tovi relaunches by itself.");
        } else if constexpr (std::is_same_v<P, SoftwareUpdatePhase::Failed>) {
          // Returned even when empty, so a failure always has a second line and hasDetail is true.
          return p.message;
        } else {
          // Checking, and any phase not named above, has no second line.
          return std::nullopt;
        }
      },
      phase.value());
}

std::vector<QString> UpdateStatusCopy::notes() const {
  // With updates off, or while installing, no notes are listed.
  if (!updatesEnabled || phase.as<SoftwareUpdatePhase::Installing>()) return {};
  const auto offer = phase.offer();
  return offer ? offer->notes : std::vector<QString>{};
}

}  // namespace tovi::ui
