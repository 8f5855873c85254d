/*
 * Turns the health service's present problems into the single status line shown in the menu bar,
 * and reports or clears the disk-full problem from polled free space. problemLine takes the first
 * present problem from a table kept gravest first, and a Wayland session outranks them all.
 * RecordingProblems rebuilds the line on each health report, notifies each problem once per run,
 * and emits changed only when the line differs from the last one.
 */
#include "tovi/shell/recording_problems.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <sys/statvfs.h>

#include <array>

#include "tovi/log/log.h"

namespace tovi::shell {
namespace {

using health::Problem;
using Fix = ProblemLine::Fix;

const tovi::log::Category kLog{"MenuBar"};

// One table row holds the problem, its line text, the action label (empty for none), the fix it
// triggers and whether recording stops.
struct Entry {
  Problem problem;
  const char* text;
  const char* action;
  Fix fix;
  bool stops;
};

// Gravest first.
constexpr std::array<Entry, 6> kLines{{
    {Problem::captureFailed, "The screen could not be captured", "Try Again", Fix::resume, true},
    {Problem::diskFull, "The disk is almost full", "Storage Settings", Fix::storageSettings, true},
    {Problem::blackFrames, "Windows come out black: nothing is kept", "How to Record",
     Fix::permissions, true},
    {Problem::textRecognitionOff, "Text recognition is off until restart", "", Fix::none, false},
    {Problem::accessibilityOff, "Password fields are not protected", "Turn On Accessibility",
     Fix::permissions, false},
    {Problem::remindersUnshown, "Reminders wait for a notification service", "", Fix::none, false},
}};

}  // namespace

std::optional<ProblemLine> problemLine(const std::map<Problem, std::string>& present,
                                       bool waylandSession) {
  if (waylandSession)
    return ProblemLine{QStringLiteral("Not recording: this is a Wayland session"),
                       QStringLiteral("How to Record"), Fix::permissions, true};
  for (const Entry& e : kLines) {
    if (!present.contains(e.problem)) continue;
    return ProblemLine{QString::fromUtf8(e.text), QString::fromUtf8(e.action), e.fix, e.stops};
  }
  return std::nullopt;
}

std::optional<std::int64_t> RecordingProblems::freeBytesAt(const QString& path) {
  struct statvfs info {};
  if (::statvfs(path.toLocal8Bit().constData(), &info) != 0) return std::nullopt;
  // Blocks free to unprivileged users times fragment size; for example, 1000 blocks of 4096 bytes
  // give 4096000.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

RecordingProblems::RecordingProblems(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  if (!options_.freeBytes) options_.freeBytes = &RecordingProblems::freeBytesAt;
  // The guarded pointer makes a report queued after destruction find self null and do nothing.
  QPointer<RecordingProblems> self(this);
  subscription_ = options_.health->subscribe([self] {
    // Reports come from any thread; the line is made on this object's.
    QMetaObject::invokeMethod(
        self.data(),
        [self] {
          if (self) self->refresh();
        },
        Qt::QueuedConnection);
  });
  diskTimer_.setInterval(options_.diskCheckMs);
  connect(&diskTimer_, &QTimer::timeout, this, &RecordingProblems::checkDisk);
  diskTimer_.start();
  // Runs once at construction so the first line does not wait a full timer interval.
  checkDisk();
  refresh();
}

RecordingProblems::~RecordingProblems() { options_.health->unsubscribe(subscription_); }

void RecordingProblems::checkDisk() {
  if (options_.dataDirectory.isEmpty()) return;
  const auto free = options_.freeBytes(options_.dataDirectory);
  if (!free) return;
  // Below kLowDiskBytes the detail gives whole megabytes; for example, 2500000 free bytes reads "2
  // MB left where the memory is kept".
  if (*free < kLowDiskBytes)
    options_.health->report(
        Problem::diskFull, std::to_string(*free / 1'000'000) + " MB left where the memory is kept");
  else
    options_.health->resolve(Problem::diskFull);
}

void RecordingProblems::refresh() {
  const auto present = options_.health->current();
  auto line = problemLine(present, options_.waylandSession);
  // Each problem is told once per run in a notification.
  if (options_.notify) {
    // With a Wayland session problemLine always returns a line, so line holds a value here.
    if (options_.waylandSession && notified_.insert(QStringLiteral("wayland")).second)
      options_.notify(QStringLiteral("tovi.status.wayland"), line->text);
    for (const auto& [problem, detail] : present) {
      const QString key = QString::fromLatin1(health::name(problem));
      if (!notified_.insert(key).second) continue;
      // Problems absent from the table yield no line and so no notification, though their key is
      // still marked as told.
      const auto own = problemLine({{problem, detail}}, false);
      if (own) options_.notify(QStringLiteral("tovi.status.") + key, own->text);
    }
  }
  // Unchanged lines are neither logged nor signalled.
  if (line == line_) return;
  line_ = std::move(line);
  kLog.notice(line_ ? "Status: " + line_->text.toStdString() : std::string("Status: no problem"));
  Q_EMIT changed();
}

}  // namespace tovi::shell
