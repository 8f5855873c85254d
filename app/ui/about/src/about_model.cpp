/*
 * Builds the About pane's values on demand from the update model; nothing is cached. Each getter
 * makes a fresh UpdateStatusCopy or reads the current phase, and the update model's phase and
 * toggle signals are relayed as statusChanged and togglesChanged so QML re-reads. The update model
 * is held by a QPointer, so the getters that read it fall back to "none", -1 or false once it is
 * destroyed. performAction maps the current action to one of the update model's actions, read at
 * call time.
 */
#include "tovi/ui/about/about_model.h"

#include <algorithm>

namespace tovi::ui {

using tovi::model::SoftwareUpdatePhase;

AboutModel::AboutModel(SoftwareUpdateModel& updates, bool updatesEnabled, Now now, QTimeZone zone,
                       QLocale locale, QObject* parent)
    : QObject(parent),
      updates_(&updates),
      updatesEnabled_(updatesEnabled),
      now_(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      zone_(std::move(zone)),
      locale_(std::move(locale)) {
  connect(&updates, &SoftwareUpdateModel::phaseChanged, this, &AboutModel::statusChanged);
  connect(&updates, &SoftwareUpdateModel::checksAutomaticallyChanged, this,
          &AboutModel::togglesChanged);
  connect(&updates, &SoftwareUpdateModel::installsAutomaticallyChanged, this,
          &AboutModel::togglesChanged);
}

QString AboutModel::version() { return QStringLiteral(TOVI_VERSION); }

UpdateStatusCopy AboutModel::copy() const {
  UpdateStatusCopy c;
  // With the update model gone the copy keeps its default-constructed phase.
  if (updates_) c.phase = updates_->phase();
  c.now = now_();
  c.zone = zone_;
  c.locale = locale_;
  c.updatesEnabled = updatesEnabled_;
  return c;
}

QStringList AboutModel::notes() const {
  QStringList out;
  for (const QString& line : copy().notes()) out << line;
  return out;
}

QString AboutModel::action() const {
  // Updates off or the model gone gives "none", for which actionTitle is empty.
  if (!updatesEnabled_ || !updates_) return QStringLiteral("none");
  const auto& phase = updates_->phase();
  // A failed check offers another check, just as up to date does.
  if (phase.as<SoftwareUpdatePhase::UpToDate>() || phase.as<SoftwareUpdatePhase::Failed>())
    return QStringLiteral("check");
  if (phase.as<SoftwareUpdatePhase::Available>()) return QStringLiteral("install");
  if (phase.as<SoftwareUpdatePhase::Downloading>()) return QStringLiteral("cancel");
  if (phase.as<SoftwareUpdatePhase::Ready>()) return QStringLiteral("relaunch");
  // Any phase not matched above shows a spinner with no action.
  return QStringLiteral("spinner");
}

QString AboutModel::actionTitle() const {
  const QString a = action();
  if (a == QLatin1String("check")) return QStringLiteral("Check Now");
  if (a == QLatin1String("install")) return QStringLiteral("Update and Relaunch");
  if (a == QLatin1String("cancel")) return QStringLiteral("Cancel");
  if (a == QLatin1String("relaunch")) return QStringLiteral("Relaunch to Update");
  return {};
}

double AboutModel::progress() const {
  if (!updates_) return -1;
  const auto* d = updates_->phase().as<SoftwareUpdatePhase::Downloading>();
  // An unknown or zero expected size gives -1 and avoids dividing by zero. For example, 1200 of
  // 2000 gives 0.6, and more received than expected clamps to 1.
  if (!d || !d->expected || *d->expected < 1) return -1;
  return std::clamp(static_cast<double>(d->received) / static_cast<double>(*d->expected), 0.0, 1.0);
}

bool AboutModel::checksAutomatically() const { return updates_ && updates_->checksAutomatically(); }
bool AboutModel::installsAutomatically() const {
  return updates_ && updates_->installsAutomatically();
}

void AboutModel::setChecksAutomatically(bool on) {
  // togglesChanged comes back only through the update model's own signal, not from here.
  if (updates_) updates_->setChecksBinding(on);
}

void AboutModel::setInstallsAutomatically(bool on) {
  if (updates_) updates_->setInstallsBinding(on);
}

void AboutModel::performAction() {
  if (!updates_) return;
  // The actions are read now, so ones the update controller installed later take effect.
  const QString a = action();
  // Install and relaunch both map to install, which the controller answers according to what it
  // holds.
  const auto actions = updates_->actions;
  if (a == QLatin1String("check"))
    actions.check();
  else if (a == QLatin1String("install") || a == QLatin1String("relaunch"))
    actions.install();
  else if (a == QLatin1String("cancel"))
    actions.cancel();
}

}  // namespace tovi::ui
