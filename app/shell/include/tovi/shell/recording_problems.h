#pragma once
// What keeps Tovi from recording well, as the user sees it: the one line of the tray panel's
// status row (with the one action that helps), the tray icon's mark of it, and a notification
// the first time each problem shows in a run. It gathers the problems the services report, a
// session where the screen cannot be recorded (Wayland), and the room left on the memory's disk.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "tovi/health/recording_health.h"

namespace tovi::shell {

// The status row's line for a problem.
struct ProblemLine {
  enum class Fix { none, permissions, resume, storageSettings };
  QString text;
  QString action;  // the button's title; empty with Fix::none
  Fix fix = Fix::none;
  bool stopsRecording = false;
  friend bool operator==(const ProblemLine&, const ProblemLine&) = default;
};

// The line of the gravest problem present, nothing without one. `waylandSession`: the screen is
// not recorded because the session is a Wayland one.
std::optional<ProblemLine> problemLine(const std::map<health::Problem, std::string>& present,
                                       bool waylandSession);

class RecordingProblems : public QObject {
  Q_OBJECT

 public:
  // Below this much room the disk counts as full.
  static constexpr std::int64_t kLowDiskBytes = 500'000'000;

  struct Options {
    QString dataDirectory;  // whose disk is watched
    // Free bytes where `dataDirectory` is; nothing when it cannot be told.
    std::function<std::optional<std::int64_t>(const QString&)> freeBytes;
    int diskCheckMs = 60'000;
    bool waylandSession = false;
    // Shows a notification; called once per problem and run.
    std::function<void(const QString& identifier, const QString& text)> notify;
    health::RecordingHealth* health = &health::RecordingHealth::shared();
  };

  explicit RecordingProblems(Options options, QObject* parent = nullptr);
  ~RecordingProblems() override;

  const std::optional<ProblemLine>& line() const { return line_; }
  // Reads the disk's free room now (also done every minute).
  void checkDisk();
  // Free bytes of the file system holding `path`.
  static std::optional<std::int64_t> freeBytesAt(const QString& path);

 Q_SIGNALS:
  void changed();

 private:
  void refresh();

  Options options_;
  std::uint64_t subscription_ = 0;
  QTimer diskTimer_;
  std::optional<ProblemLine> line_;
  std::set<QString> notified_;
};

}  // namespace tovi::shell
