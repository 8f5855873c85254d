#pragma once
// Whether the search panel is presented over a timeline and how far it has grown out of the
// capsule: one number, `progress`, from 0 (the capsule) to 1 (the panel). The operations set the
// stored progress to 0 or 1 at once and animate `animatedProgress`, the value the views draw, on
// the injected clock (a critically damped spring, or a short ease under reduced motion).
#include <QtCore/QObject>
#include <QtCore/QSizeF>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "tovi/runtime/clock.h"
#include "tovi/ui/common/ui_task.h"

namespace tovi::ui {

class TimelineSearchPresentation : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
  Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
  Q_PROPERTY(double animatedProgress READ animatedProgress NOTIFY animatedProgressChanged)
  Q_PROPERTY(
      bool reducesMotion READ reducesMotion WRITE setReducesMotion NOTIFY reducesMotionChanged)
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

 public:
  struct Animation {
    enum class Curve { spring, easeInOut };
    Curve curve = Curve::spring;
    double seconds = 0;  // a spring's response, or an ease's duration
    friend bool operator==(const Animation&, const Animation&) = default;
  };
  static constexpr Animation openAnimation{Animation::Curve::spring, 0.38};
  static constexpr Animation closeAnimation{Animation::Curve::spring, 0.24};
  static constexpr Animation reducedAnimation{Animation::Curve::easeInOut, 0.18};
  static constexpr runtime::Clock::duration frameInterval = std::chrono::microseconds(16'667);

  // Presented at once when `progress` > 0, and then expand() keeps that progress.
  TimelineSearchPresentation(std::optional<QSizeF> panelSize, double progress,
                             asio::any_io_executor mainThread, runtime::Clock& clock,
                             QObject* parent = nullptr);
  ~TimelineSearchPresentation() override;

  bool isPresented() const { return isPresented_; }
  double progress() const { return progress_; }
  double animatedProgress() const { return animatedProgress_; }
  bool reducesMotion() const { return reducesMotion_; }
  const std::optional<QSizeF>& panelSize() const { return panelSize_; }
  bool holdsProgress() const { return holdsProgress_; }
  bool isOpen() const { return isPresented_ && progress_ > 0; }
  // The animation under way, if any.
  std::optional<Animation> runningAnimation() const;

  // Writes without animation.
  void setPresented(bool presented);
  void setProgress(double progress);
  void setReducesMotion(bool reduces);

  Q_INVOKABLE void toggle();
  Q_INVOKABLE void open();
  Q_INVOKABLE void expand();
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void isPresentedChanged();
  void progressChanged();
  void animatedProgressChanged();
  void reducesMotionChanged();
  void isOpenChanged();

 private:
  struct Motion {
    Animation animation;
    double from = 0;
    double velocity = 0;
    double target = 0;
    runtime::Clock::time_point started;
    std::function<void()> completion;
    double elapsed(runtime::Clock::time_point now) const;
    double value(double t) const;
    double speed(double t) const;
    bool isComplete(double t) const;
  };

  void animate(double target, const Animation& animation, std::function<void()> completion = {});
  void stopMotion();
  void setAnimated(double value);
  // Stores a new progress and presentation, notifying what changed.
  void store(double progress, bool presented);
  asio::awaitable<void> run(std::weak_ptr<int> life, std::stop_token stop);

  asio::any_io_executor mainThread_;
  runtime::Clock& clock_;
  std::optional<QSizeF> panelSize_;
  bool holdsProgress_ = false;
  bool isPresented_ = false;
  double progress_ = 0;
  double animatedProgress_ = 0;
  bool reducesMotion_ = false;
  std::optional<Motion> motion_;
  UiTask ticker_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
