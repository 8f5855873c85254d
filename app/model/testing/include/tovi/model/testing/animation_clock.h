#pragma once
// Qt's animations (QML's NumberAnimation, Behavior, transitions, QVariantAnimation) on a test's
// clock instead of the wall: while one lives, an animation moves only when the clock advances,
// and by as much as the clock did, however busy the machine is. Make it before the screen and
// drop it after; one at a time. QML's Timer is not an animation of this kind and keeps wall time.
#include <QtCore/QAbstractAnimation>
#include <QtCore/QTimer>

#include <chrono>

#include "tovi/runtime/clock.h"

namespace tovi::model::testing {

class ClockAnimationDriver final : public QAnimationDriver {
 public:
  explicit ClockAnimationDriver(const runtime::Clock& clock) : clock_(clock) {
    // Every pass of the event loop lets the running animations catch up with the clock.
    ticker_.setInterval(0);
    QObject::connect(&ticker_, &QTimer::timeout, this, [this] { advance(); });
    install();
  }
  ~ClockAnimationDriver() override { uninstall(); }
  ClockAnimationDriver(const ClockAnimationDriver&) = delete;
  ClockAnimationDriver& operator=(const ClockAnimationDriver&) = delete;

  qint64 elapsed() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - startedAt_).count();
  }

 protected:
  void start() override {
    startedAt_ = clock_.now();
    QAnimationDriver::start();
    ticker_.start();
  }
  void stop() override {
    ticker_.stop();
    QAnimationDriver::stop();
  }

 private:
  const runtime::Clock& clock_;
  runtime::Clock::time_point startedAt_{};
  QTimer ticker_;
};

}  // namespace tovi::model::testing
