/*
 * Stores the updater's phase, its two automatic-update preferences and the reveal flag, emitting
 * each property's signal only on a real change. The binding setters used by the views also forward
 * every value to the actions the controller supplied. The menu title is recomputed from the phase
 * on each read.
 */
#include "tovi/ui/updates/software_update_model.h"

namespace tovi::ui {

using tovi::model::SoftwareUpdatePhase;

SoftwareUpdateModel::SoftwareUpdateModel(SoftwareUpdatePhase phase, bool checksAutomatically,
                                         bool installsAutomatically, Actions actions,
                                         QObject* parent)
    : QObject(parent),
      actions(std::move(actions)),
      phase_(std::move(phase)),
      checks_(checksAutomatically),
      installs_(installsAutomatically) {}

void SoftwareUpdateModel::setPhase(const SoftwareUpdatePhase& phase) {
  // An equal phase emits nothing, so the menu title bound to phaseChanged is not re-read for
  // repeated identical writes.
  if (phase == phase_) return;
  phase_ = phase;
  Q_EMIT phaseChanged();
}

void SoftwareUpdateModel::setChecksAutomatically(bool on) {
  if (on == checks_) return;
  checks_ = on;
  Q_EMIT checksAutomaticallyChanged();
}

void SoftwareUpdateModel::setInstallsAutomatically(bool on) {
  if (on == installs_) return;
  installs_ = on;
  Q_EMIT installsAutomaticallyChanged();
}

void SoftwareUpdateModel::setRevealRequested(bool on) {
  if (on == reveal_) return;
  reveal_ = on;
  Q_EMIT revealRequestedChanged();
}

// The stored value and its signal come before the action, so an action that reads
// checksAutomatically() already sees the new value.
void SoftwareUpdateModel::setChecksBinding(bool on) {
  setChecksAutomatically(on);
  actions.setChecksAutomatically(on);
}

void SoftwareUpdateModel::setInstallsBinding(bool on) {
  setInstallsAutomatically(on);
  actions.setInstallsAutomatically(on);
}

std::optional<QString> SoftwareUpdateModel::menuTitle() const {
  using P = SoftwareUpdatePhase;
  // For example, an Available phase whose offer version is "2.1" gives "Update to Tovi 2.1".
  if (auto* a = phase_.as<P::Available>())
    return QStringLiteral("Update to Tovi ") + a->offer.version;
  if (phase_.as<P::Downloading>() || phase_.as<P::Preparing>() || phase_.as<P::Installing>())
    return QStringLiteral("Updating Tovi…");
  if (phase_.as<P::Ready>()) return QStringLiteral("Relaunch to Update");
  // Any other phase, such as UpToDate, has no row; menuTitleText turns this into an empty string.
  return std::nullopt;
}

}  // namespace tovi::ui
