#pragma once
// What the About pane shows, read from the one SoftwareUpdateModel: the version, the status in
// words with the one action that fits the phase, the download's progress, the two automatic-update
// toggles. Buttons read the update model's actions when pressed. Main thread only.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <functional>

#include "tovi/ui/about/update_status_copy.h"
#include "tovi/ui/updates/software_update_model.h"

namespace tovi::ui {

class AboutModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shell over the update model")
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(bool updatesEnabled READ updatesEnabled CONSTANT)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusChanged)
  // Empty when there is no second line (see hasDetail: a failure's empty message still shows one).
  Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusChanged)
  Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY statusChanged)
  Q_PROPERTY(QStringList notes READ notes NOTIFY statusChanged)
  // "check", "install", "cancel", "relaunch", "spinner", or "none" (updates off).
  Q_PROPERTY(QString action READ action NOTIFY statusChanged)
  Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY statusChanged)
  // 0 to 1 while a download with a known size runs; -1 otherwise.
  Q_PROPERTY(double progress READ progress NOTIFY statusChanged)
  Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY
                 togglesChanged)
  Q_PROPERTY(bool installsAutomatically READ installsAutomatically WRITE setInstallsAutomatically
                 NOTIFY togglesChanged)

 public:
  using Now = std::function<QDateTime()>;

  // The pane's QML, compiled into the module Tovi.About.
  static constexpr const char* paneUrl = "qrc:/qt-project.org/imports/Tovi/About/AboutPane.qml";

  AboutModel(SoftwareUpdateModel& updates, bool updatesEnabled, Now now = {},
             QTimeZone zone = QTimeZone::systemTimeZone(), QLocale locale = QLocale(),
             QObject* parent = nullptr);

  // The project's version.
  static QString version();
  bool updatesEnabled() const { return updatesEnabled_; }
  // The update model read (null once it is gone).
  SoftwareUpdateModel* updates() const { return updates_; }
  UpdateStatusCopy copy() const;
  QString statusTitle() const { return copy().title(); }
  QString statusDetail() const { return copy().detail().value_or(QString()); }
  bool hasDetail() const { return copy().detail().has_value(); }
  QStringList notes() const;
  QString action() const;
  QString actionTitle() const;
  double progress() const;
  bool checksAutomatically() const;
  bool installsAutomatically() const;
  void setChecksAutomatically(bool on);
  void setInstallsAutomatically(bool on);

  // Runs the action that fits the phase now.
  Q_INVOKABLE void performAction();

 Q_SIGNALS:
  void statusChanged();
  void togglesChanged();

 private:
  QPointer<SoftwareUpdateModel> updates_;
  bool updatesEnabled_;
  Now now_;
  QTimeZone zone_;
  QLocale locale_;
};

}  // namespace tovi::ui
