#pragma once
// One running copy per user session. The first copy owns the session bus name app.tovi.Tovi and
// answers org.freedesktop.Application.Activate; a later copy finds it, activates it and quits.
// Without a session bus the same is done with a local socket guarded by a lock file.
#include <QtCore/QLockFile>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class QLocalServer;

namespace tovi::shell {

class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  static constexpr const char* kBusName = "app.tovi.Tovi";
  static constexpr const char* kObjectPath = "/app/tovi/Tovi";

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // Claims the instance. When another copy runs, asks it to come forward and returns where it
  // runs from (its executable, or "another path"); returns none when this copy is the one.
  std::optional<QString> claim();

 public Q_SLOTS:
  Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
  Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
  Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameter,
                                   const QVariantMap& platformData);

 Q_SIGNALS:
  // Another copy was started (the user asked for Tovi again).
  void activated();

 private:
  std::optional<QString> claimOnBus(bool& busAvailable);
  std::optional<QString> claimLocally();

  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

// Keeps two copies (of any session) from opening one data directory: an exclusive lock file in it.
class DataDirectoryLock {
 public:
  // Locks dir/.tovi.lock; false when another process holds it or the folder cannot be written.
  bool acquire(const QString& dir);
  QString error() const { return error_; }

 private:
  std::unique_ptr<QLockFile> lock_;
  QString error_;
};

}  // namespace tovi::shell
