#pragma once
#include <QtCore/QDateTime>

#include <cstddef>
#include <optional>

namespace tovi::model {

// The recording state shown to the user. Cases in declared order: recording, paused (until an
// optional date: none means until the user resumes), needsPermission, stopped.
class RecorderStatus {
 public:
  enum class Kind { recording, paused, needsPermission, stopped };

  // A new memory service starts at stopped.
  RecorderStatus() = default;

  static RecorderStatus recording() { return RecorderStatus(Kind::recording, std::nullopt); }
  static RecorderStatus paused(std::optional<QDateTime> until) {
    return RecorderStatus(Kind::paused, std::move(until));
  }
  static RecorderStatus needsPermission() {
    return RecorderStatus(Kind::needsPermission, std::nullopt);
  }
  static RecorderStatus stopped() { return RecorderStatus(Kind::stopped, std::nullopt); }

  Kind kind() const { return kind_; }
  // The date a pause ends by itself; always none for the other cases.
  const std::optional<QDateTime>& pausedUntil() const { return until_; }

  friend bool operator==(const RecorderStatus&, const RecorderStatus&) = default;

 private:
  RecorderStatus(Kind kind, std::optional<QDateTime> until)
      : kind_(kind), until_(std::move(until)) {}

  Kind kind_ = Kind::stopped;
  std::optional<QDateTime> until_;
};

std::size_t qHash(const RecorderStatus& status, std::size_t seed = 0);

}  // namespace tovi::model
