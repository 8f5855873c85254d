/*
 * Drives the search panel's open and close. A target progress (0 closed, 1 expanded) is stored at
 * once, and a ticker coroutine moves an animated progress toward it frame by frame, along an
 * ease-in-out curve or a critically damped spring. Presented and progress are separate, so the
 * panel can be presented while collapsed; close animates to 0 and only then unpresents. A new
 * animation starts from the value and velocity of the one it overtakes, and each motion's
 * completion runs at most once.
 */
#include "tovi/ui/timeline/search_presentation.h"

#include <cmath>
#include <numbers>

namespace tovi::ui {
namespace {

// The cubic Bézier ease-in-out (0.42, 0, 0.58, 1): x(s) is solved for s by bisection.
double easeInOut(double x) {
  // Bisection works because the curve's x rises steadily with s. Forty halvings pin s to within
  // 2^-40, and y is then taken at that s.
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const auto bezier = [](double a, double b, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (bezier(0.42, 0.58, mid) < x ? lo : hi) = mid;
  }
  return bezier(0, 1, (lo + hi) / 2);
}

// Where a spring counts as arrived: no visible distance is left.
constexpr double kArrived = 1e-3;

}  // namespace

double TimelineSearchPresentation::Motion::elapsed(runtime::Clock::time_point now) const {
  return std::chrono::duration<double>(now - started).count();
}

// At t 0 this returns from. The eased curve stops at target once t passes animation.seconds. For
// the spring, seconds is its response, and it approaches target without overshoot when it starts
// at rest.
double TimelineSearchPresentation::Motion::value(double t) const {
  if (animation.curve == Animation::Curve::easeInOut)
    return from + (target - from) * easeInOut(t / animation.seconds);
  // Critically damped: d(t) = (d0 + (v0 + w d0) t) e^(-w t), w = 2 pi / response.
  const double w = 2 * std::numbers::pi / animation.seconds;
  const double d0 = from - target;
  return target + (d0 + (velocity + w * d0) * t) * std::exp(-w * t);
}

// The derivative of the spring's value, used so an overtaking motion keeps its speed. The eased
// curve reports 0, so a motion that overtakes one starts from rest.
double TimelineSearchPresentation::Motion::speed(double t) const {
  if (animation.curve == Animation::Curve::easeInOut) return 0;
  const double w = 2 * std::numbers::pi / animation.seconds;
  const double d0 = from - target;
  return (velocity - w * (velocity + w * d0) * t) * std::exp(-w * t);
}

// A spring never reaches its target exactly, so it counts as done once within kArrived of it.
bool TimelineSearchPresentation::Motion::isComplete(double t) const {
  if (animation.curve == Animation::Curve::easeInOut) return t >= animation.seconds;
  return std::abs(value(t) - target) < kArrived;
}

// A nonzero starting progress begins presented, and holdsProgress_ then makes expand do nothing.
TimelineSearchPresentation::TimelineSearchPresentation(std::optional<QSizeF> panelSize,
                                                       double progress,
                                                       asio::any_io_executor mainThread,
                                                       runtime::Clock& clock, QObject* parent)
    : QObject(parent),
      mainThread_(std::move(mainThread)),
      clock_(clock),
      panelSize_(std::move(panelSize)),
      holdsProgress_(progress > 0),
      isPresented_(progress > 0),
      progress_(progress),
      animatedProgress_(progress) {}

// Cancelling stops the ticker from running its frames against a destroyed object.
TimelineSearchPresentation::~TimelineSearchPresentation() { ticker_.cancel(); }

std::optional<TimelineSearchPresentation::Animation> TimelineSearchPresentation::runningAnimation()
    const {
  if (!motion_) return std::nullopt;
  return motion_->animation;
}

void TimelineSearchPresentation::store(double progress, bool presented) {
  // Every field first, then the notifications: an observer may act on the presentation at once
  // (the search layer expands it as soon as it is presented), and must not be overwritten.
  const bool wasOpen = isOpen();
  const bool presentedChanged = isPresented_ != presented;
  const bool progressChanged = progress_ != progress;
  isPresented_ = presented;
  progress_ = progress;
  const bool openChanged = isOpen() != wasOpen;
  if (presentedChanged) Q_EMIT isPresentedChanged();
  if (progressChanged) Q_EMIT this->progressChanged();
  if (openChanged) Q_EMIT isOpenChanged();
}

void TimelineSearchPresentation::setPresented(bool presented) { store(progress_, presented); }

// Sets progress with no animation. The running motion stops and still gets its completion; then
// the animated value jumps to match. Because progress is stored first, setProgress(0) during a
// close lets that close's completion unpresent the panel.
void TimelineSearchPresentation::setProgress(double progress) {
  if (progress_ == progress) return;
  store(progress, isPresented_);
  stopMotion();
  setAnimated(progress);
}

void TimelineSearchPresentation::setReducesMotion(bool reduces) {
  if (reducesMotion_ == reduces) return;
  reducesMotion_ = reduces;
  Q_EMIT reducesMotionChanged();
}

// Three cases: presented with some progress closes; presented at 0 expands; not presented
// presents.
void TimelineSearchPresentation::toggle() {
  if (isPresented_ && progress_ > 0) {
    close();
  } else if (isPresented_) {
    expand();
  } else {
    setPresented(true);
  }
}

void TimelineSearchPresentation::open() {
  if (isPresented_) {
    expand();
  } else {
    setPresented(true);
  }
}

void TimelineSearchPresentation::expand() {
  if (holdsProgress_) return;
  // Nothing is done at or past 1, or when progress is NaN.
  if (progress_ >= 1 || std::isnan(progress_)) return;
  animate(1, reducesMotion_ ? reducedAnimation : openAnimation);
}

void TimelineSearchPresentation::close() {
  if (!isPresented_) return;
  // The completion unpresents only if progress is still 0 when the motion ends or is overtaken. An
  // expand that overtakes it stores 1 before calling this completion, so the panel stays
  // presented.
  animate(0, reducesMotion_ ? reducedAnimation : closeAnimation,
          [this, life = std::weak_ptr<int>(life_)] {
            if (life.expired()) return;
            if (progress_ == 0 && isPresented_) setPresented(false);
          });
}

void TimelineSearchPresentation::animate(double target, const Animation& animation,
                                         std::function<void()> completion) {
  const auto now = clock_.now();
  // Starts from the animated value, or from where the running motion stands now along with its
  // velocity, so a reversal mid-flight has no jump.
  double from = animatedProgress_;
  double velocity = 0;
  if (motion_) {
    const double t = motion_->elapsed(now);
    from = motion_->value(t);
    velocity = motion_->speed(t);
  }
  // The old ticker is cancelled before motion_ changes, so it never runs against the new motion.
  ticker_.cancel();
  std::optional<Motion> overtaken = std::move(motion_);
  motion_ = Motion{animation, from, velocity, target, now, std::move(completion)};
  store(target, isPresented_);
  ticker_ = UiTask::spawn(mainThread_, [this, life = std::weak_ptr<int>(life_)](
                                           std::stop_token stop) { return run(life, stop); });
  // An overtaken animation still reports its end, once, after the new target is stored.
  if (overtaken && overtaken->completion) overtaken->completion();
}

// The completion is moved out and motion_ cleared before it runs, so a completion that starts
// another animation finds no motion to overtake or finish twice.
void TimelineSearchPresentation::stopMotion() {
  ticker_.cancel();
  if (!motion_) return;
  auto completion = std::move(motion_->completion);
  motion_.reset();
  if (completion) completion();
}

void TimelineSearchPresentation::setAnimated(double value) {
  if (animatedProgress_ == value) return;
  animatedProgress_ = value;
  Q_EMIT animatedProgressChanged();
}

asio::awaitable<void> TimelineSearchPresentation::run(std::weak_ptr<int> life,
                                                      std::stop_token stop) {
  // Taken before the first suspension, so each wake-up reaches the clock without going through
  // this before life is checked.
  runtime::Clock& clock = clock_;
  while (true) {
    // Each frame waits one frameInterval. On completion the value snaps to the exact target, since
    // a spring stops just short of it.
    co_await clock.sleepFor(frameInterval, stop);
    if (life.expired() || stop.stop_requested() || !motion_) co_return;
    const double t = motion_->elapsed(clock.now());
    if (motion_->isComplete(t)) {
      setAnimated(motion_->target);
      auto completion = std::move(motion_->completion);
      motion_.reset();
      if (completion) completion();
      co_return;
    }
    setAnimated(motion_->value(t));
  }
}

}  // namespace tovi::ui
