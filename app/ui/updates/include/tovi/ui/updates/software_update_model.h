#pragma once
// The one observable picture of the software updater: its phase, the two automatic-update
// preferences, a request to reveal the update status in Settings, and the actions the views may
// call. The update controller writes it and supplies the actions; it holds no logic of its own.
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

#include "tovi/model/software_update.h"

namespace tovi::ui {

class SoftwareUpdateModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksBinding NOTIFY
                 checksAutomaticallyChanged)
  Q_PROPERTY(bool installsAutomatically READ installsAutomatically WRITE setInstallsBinding NOTIFY
                 installsAutomaticallyChanged)
  Q_PROPERTY(bool revealRequested READ revealRequested WRITE setRevealRequested NOTIFY
                 revealRequestedChanged)
  Q_PROPERTY(QString menuTitle READ menuTitleText NOTIFY phaseChanged)

 public:
  struct Actions {
    std::function<void()> check = [] {};
    std::function<void()> install = [] {};
    std::function<void()> cancel = [] {};
    std::function<void(bool)> setChecksAutomatically = [](bool) {};
    std::function<void(bool)> setInstallsAutomatically = [](bool) {};
    // The actions that do nothing.
    static Actions none() { return {}; }
  };

  explicit SoftwareUpdateModel(
      tovi::model::SoftwareUpdatePhase phase = tovi::model::SoftwareUpdatePhase::UpToDate{},
      bool checksAutomatically = true, bool installsAutomatically = false,
      Actions actions = Actions::none(), QObject* parent = nullptr);

  const tovi::model::SoftwareUpdatePhase& phase() const { return phase_; }
  void setPhase(const tovi::model::SoftwareUpdatePhase& phase);
  bool checksAutomatically() const { return checks_; }
  void setChecksAutomatically(bool on);
  bool installsAutomatically() const { return installs_; }
  void setInstallsAutomatically(bool on);
  bool revealRequested() const { return reveal_; }
  void setRevealRequested(bool on);

  Actions actions;

  // The menu's update row: shown only while an update is on offer or under way.
  std::optional<QString> menuTitle() const;
  QString menuTitleText() const { return menuTitle().value_or(QString()); }

  // The toggles: store the value (notifying only on a change), then always tell the updater.
  void setChecksBinding(bool on);
  void setInstallsBinding(bool on);

 Q_SIGNALS:
  void phaseChanged();
  void checksAutomaticallyChanged();
  void installsAutomaticallyChanged();
  void revealRequestedChanged();

 private:
  tovi::model::SoftwareUpdatePhase phase_;
  bool checks_;
  bool installs_;
  bool reveal_ = false;
};

}  // namespace tovi::ui
