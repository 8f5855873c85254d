#pragma once
// The words of the About pane's update status for one phase: a headline, an optional second line
// and the release notes to list. Dates and times follow `locale`; "today" and "yesterday" are
// the days of `now` in `zone`.
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

#include "tovi/model/software_update.h"

namespace tovi::ui {

struct UpdateStatusCopy {
  tovi::model::SoftwareUpdatePhase phase;
  QDateTime now;
  QTimeZone zone = QTimeZone::systemTimeZone();
  QLocale locale;
  // False when this build carries no release key: updates come with the package manager, and no
  // check ever runs.
  bool updatesEnabled = true;

  QString title() const;
  std::optional<QString> detail() const;
  std::vector<QString> notes() const;

  // "Checked today at 9:05 AM", "Checked yesterday at …", "Checked 3 Mar at …".
  QString lastCheckText(const QDateTime& checked) const;
  // "Released yesterday. 12.5 MB", either piece alone, or none.
  std::optional<QString> releaseText(const tovi::model::SoftwareUpdateOffer& offer) const;
};

}  // namespace tovi::ui
