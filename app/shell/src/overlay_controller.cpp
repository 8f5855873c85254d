#include "tovi/shell/overlay_controller.h"

#include <utility>

#include <QtCore/QPropertyAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickImageProvider>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <asio/post.hpp>

#include "tovi/runtime/pool.h"
#include "tovi/shell/x11_focus.h"
#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/backdrop_blur.h"
#include "tovi/ui/look/glass.h"

namespace tovi::shell {
namespace {

constexpr int kFadeInMs = 160;
constexpr int kFadeOutMs = 140;

// Serves the grab of the screen taken just before the overlay maps ("image://backdrop/<n>")
// and its blurred copy ("image://backdrop/blurred/<n>").
class BackdropProvider : public QQuickImageProvider {
 public:
  BackdropProvider(const QImage* image, const QImage* blurred)
      : QQuickImageProvider(QQuickImageProvider::Image), image_(image), blurred_(blurred) {}
  QImage requestImage(const QString& id, QSize* size, const QSize&) override {
    const QImage& image = id.startsWith(QStringLiteral("blurred/")) ? *blurred_ : *image_;
    if (size) *size = image.size();
    return image;
  }

 private:
  const QImage* image_;
  const QImage* blurred_;
};

}  // namespace

OverlayController::OverlayController(std::unique_ptr<OverlaySurfaces> surfaces, QObject* parent)
    : QObject(parent), surfaces_(std::move(surfaces)) {
  panel_ = std::make_unique<QQuickView>();
  panel_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  panel_->setTitle(QStringLiteral("Tovi"));
  panel_->setColor(Qt::transparent);
  panel_->setResizeMode(QQuickView::SizeRootObjectToView);
  panel_->engine()->addImageProvider(QStringLiteral("backdrop"),
                                     new BackdropProvider(&backdrop_, &blurredBackdrop_));
  tovi::ui::registerAppIcons(panel_->engine());
  panel_->setInitialProperties({{QStringLiteral("overlay"), QVariant::fromValue(this)}});
  panel_->setSource(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tovi/Shell/Overlay.qml")));
  host_ = panel_->rootObject()
              ? panel_->rootObject()->findChild<QQuickItem*>(QStringLiteral("host"))
              : nullptr;
  fade_ = new QPropertyAnimation(panel_.get(), "opacity", this);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
}

OverlayController::~OverlayController() {
  drop(routes_);
  panel_.reset();
}

void OverlayController::setBackdropSource(const QString& source) {
  if (source == backdropSource_) return;
  backdropSource_ = source;
  Q_EMIT backdropSourceChanged();
}

bool OverlayController::isVisible() const { return panel_->isVisible(); }
bool OverlayController::acceptsMouse() const {
  return !(panel_->flags() & Qt::WindowTransparentForInput);
}
void OverlayController::setAcceptsMouse(bool on) {
  panel_->setFlag(Qt::WindowTransparentForInput, !on);
}
bool OverlayController::isFadingOut() const {
  return routes_.empty() && panel_->isVisible() && !acceptsMouse();
}

std::vector<OverlaySurface> OverlayController::stack() const {
  std::vector<OverlaySurface> out;
  for (const auto& r : routes_) out.push_back(r.surface);
  return out;
}

QQuickItem* OverlayController::topView() const {
  return routes_.empty() ? nullptr : routes_.back().view.data();
}

bool OverlayController::timelineSearchPresented() const {
  return !routes_.empty() && isTimeline(routes_.back().surface) && routes_.back().searchPresented;
}

OverlayController::Route OverlayController::route(const OverlaySurface& surface) {
  OverlaySurfaces::Callbacks callbacks;
  QPointer<OverlayController> self(this);
  callbacks.close = [self] {
    if (self) self->back();
  };
  callbacks.openMoment = [self](const tovi::model::Moment& m) {
    if (self) self->showMoment(m, {});
  };
  callbacks.openSearchResult = [self](const tovi::model::Moment& m, const QStringList& terms) {
    if (self) self->showMoment(m, terms);
  };
  callbacks.openTimeline = [self](const QDateTime& at) {
    if (!self) return;
    std::vector<Route> stack;
    stack.push_back(self->route(TimelineSurface{at}));
    self->present(std::move(stack));
  };
  Route r{surface, nullptr, false};
  if (host_) {
    r.view = surfaces_->create(surface, std::move(callbacks), host_);
    if (r.view) {
      r.view->setParentItem(host_);
      r.view->setVisible(false);
    }
  }
  return r;
}

void OverlayController::drop(std::vector<Route>& routes) {
  for (auto& r : routes)
    if (r.view) r.view->deleteLater();
  routes.clear();
}

QScreen* OverlayController::screenForOverlay() const {
  if (panel_->isVisible())
    for (QScreen* screen : QGuiApplication::screens())
      if (screen->geometry() == panel_->geometry()) return screen;
  return screenWithPointer();
}

void OverlayController::present(std::vector<Route> routes) {
  QScreen* screen = screenForOverlay();
  if (!screen) {
    drop(routes);
    return;
  }
  ++fadeGeneration_;
  const bool fadingOut = panel_->isVisible() && !acceptsMouse();
  const bool fadeIn = !panel_->isVisible() || fadingOut;
  if (!panel_->isVisible()) {
    const std::uint32_t active = activeWindow();
    previousWindow_ = (active != 0 && active != panel_->winId()) ? active : 0;
    // The screen as it was, before the panel maps. Without a compositor nothing shows through:
    // it is the backdrop itself. Either way its blurred copy is what glass shows through.
    backdrop_ = screen->grabWindow(0).toImage();
    blurBackdrop();
    if (!compositorRunning()) {
      setBackdropSource(QStringLiteral("image://backdrop/%1").arg(fadeGeneration_));
    } else {
      setBackdropSource(QString());
    }
    fade_->stop();
    panel_->setOpacity(reduceMotion_ ? 1.0 : 0.0);
  }
  setAcceptsMouse(true);
  if (panel_->geometry() != screen->geometry()) panel_->setGeometry(screen->geometry());
  // Entries dropped from the old stack lose their views; kept ones (none here) would stay.
  for (auto& old : routes_) {
    bool kept = false;
    for (auto& r : routes)
      if (r.view == old.view) kept = true;
    if (!kept && old.view) old.view->deleteLater();
  }
  routes_ = std::move(routes);
  showTop();
  panel_->show();
  panel_->raise();
  panel_->requestActivate();
  // The key press that opened it never reached Qt, which would ask with an older time.
  if (const auto time = std::exchange(activationTime_, 0); time != 0)
    requestActivation(static_cast<std::uint32_t>(panel_->winId()), time);
  skipTaskbarAndPager(static_cast<std::uint32_t>(panel_->winId()));
  if (fadeIn && panel_->opacity() < 1.0) {
    fade_->stop();
    fade_->setDuration(kFadeInMs);
    fade_->setStartValue(panel_->opacity());
    fade_->setEndValue(1.0);
    fade_->start();
  }
  if (auto* view = topView()) view->forceActiveFocus();
  if (!routes_.empty() && onShow) onShow(routes_.back().surface);
}

void OverlayController::prepare() {
  if (prepared_ || !host_ || panel_->isVisible()) return;
  prepared_ = true;
  QScreen* screen = screenForOverlay();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  panel_->setGeometry(screen->geometry());
  panel_->create();
  surfaces_->prepare(host_);
  // The two screens a hot key opens, each built and drawn offscreen (the window is not shown).
  std::vector<Route> warm;
  warm.push_back(route(TimelineSurface{QDateTime::currentDateTime()}));
  warm.push_back(route(SearchSurface{}));
  for (const Route& r : warm) {
    QQuickItem* view = r.view;
    if (!view) continue;
    QRectF rect = contentRect(r.surface, screen->availableGeometry());
    rect.translate(-screen->geometry().topLeft());
    view->setPosition(rect.topLeft());
    view->setSize(rect.size());
    view->setVisible(true);
    panel_->grabWindow();
    view->setVisible(false);
  }
  drop(warm);
}

QUrl OverlayController::blurredBackdrop() const {
  if (blurredBackdrop_.isNull()) return {};
  return QUrl(QStringLiteral("image://backdrop/blurred/%1").arg(backdropGeneration_));
}

void OverlayController::blurBackdrop() {
  const std::int64_t generation = ++backdropGeneration_;
  setBlurredBackdrop(QImage());
  if (backdrop_.isNull()) return;
  QPointer<OverlayController> self(this);
  asio::post(tovi::runtime::processPool(), [self, generation, grab = backdrop_] {
    QImage blurred = tovi::ui::look::BackdropBlur::blurred(grab);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, blurred = std::move(blurred)]() mutable {
          if (self && self->backdropGeneration_ == generation)
            self->setBlurredBackdrop(std::move(blurred));
        },
        Qt::QueuedConnection);
  });
}

void OverlayController::setBlurredBackdrop(QImage image) {
  if (image.isNull() && blurredBackdrop_.isNull()) return;
  blurredBackdrop_ = std::move(image);
  // Glass surfaces paint the same blurred screen.
  tovi::ui::look::Glass::shared().setBackdrop(blurredBackdrop_);
  Q_EMIT blurredBackdropChanged();
}

void OverlayController::showTop() {
  // Views of a close whose fade was overtaken leave now.
  if (host_)
    for (QQuickItem* child : host_->childItems())
      if (child->property("toviLeaving").toBool()) child->deleteLater();
  if (routes_.empty()) return;
  for (auto& r : routes_)
    if (r.view) r.view->setVisible(false);
  QScreen* screen = screenForOverlay();
  auto& top = routes_.back();
  if (!screen || !top.view) return;
  QRectF rect = contentRect(top.surface, screen->availableGeometry());
  rect.translate(-screen->geometry().topLeft());
  top.view->setPosition(rect.topLeft());
  top.view->setSize(rect.size());
  top.view->setVisible(true);
}

void OverlayController::toggleTimeline() {
  if (isVisible() && !routes_.empty() && isTimeline(routes_.back().surface)) {
    close(true, true);
    return;
  }
  show(TimelineSurface{QDateTime::currentDateTime()});
}

void OverlayController::toggleSearch() {
  if (isVisible() && !routes_.empty()) {
    auto& top = routes_.back();
    if (isSearch(top.surface)) {
      close(true, true);
      return;
    }
    if (isTimeline(top.surface)) {
      top.searchPresented =
          top.view ? surfaces_->toggleTimelineSearch(top.view) : !top.searchPresented;
      if (top.searchPresented && onShow) onShow(SearchSurface{});
      return;
    }
  }
  show(SearchSurface{});
}

void OverlayController::show(const OverlaySurface& surface) {
  std::vector<Route> stack;
  stack.push_back(route(surface));
  present(std::move(stack));
}

void OverlayController::showMoment(const tovi::model::Moment& moment, const QStringList& terms) {
  std::vector<Route> stack = std::move(routes_);
  routes_.clear();
  if (!stack.empty() && isMoment(stack.back().surface)) {
    if (stack.back().view) stack.back().view->deleteLater();
    stack.pop_back();
  }
  stack.push_back(route(MomentSurface{moment, terms}));
  present(std::move(stack));
}

void OverlayController::back() {
  if (routes_.size() >= 2) {
    if (routes_.back().view) routes_.back().view->deleteLater();
    routes_.pop_back();
    showTop();
    if (auto* view = topView()) view->forceActiveFocus();
    return;
  }
  close(true, true);
}

void OverlayController::close(bool restoringFocus, bool animated) {
  if (animated && isFadingOut()) return;
  closeChain(restoringFocus, animated);
}

void OverlayController::closeChain(bool restoringFocus, bool animated) {
  const bool hadEntries = !routes_.empty();
  // The views stay on screen while the fade runs; they leave when it completes.
  std::vector<Route> leaving = std::move(routes_);
  routes_.clear();
  for (auto& r : leaving)
    if (r.view && r.view->isVisible())
      r.view->setProperty("toviLeaving", true);
    else if (r.view)
      r.view->deleteLater();
  if (hadEntries && onDismiss) onDismiss();
  const std::int64_t generation = ++fadeGeneration_;
  bool handsFocusBack = false;
  if (restoringFocus && panel_->isActive()) {
    if (previousWindow_ != 0) activateWindow(previousWindow_);
    handsFocusBack = true;
  }
  if (animated && panel_->isVisible() && !reduceMotion_) {
    setAcceptsMouse(false);
    fade_->stop();
    fade_->setDuration(kFadeOutMs);
    fade_->setStartValue(panel_->opacity());
    fade_->setEndValue(0.0);
    QObject::disconnect(fade_, &QPropertyAnimation::finished, this, nullptr);
    QPointer<OverlayController> self(this);
    connect(fade_, &QPropertyAnimation::finished, this, [self, generation, handsFocusBack] {
      if (self)
        QMetaObject::invokeMethod(
            self,
            [self, generation, handsFocusBack] {
              if (self) self->finishDismiss(generation, handsFocusBack);
            },
            Qt::QueuedConnection);
    });
    fade_->start();
    return;
  }
  finishDismiss(generation, handsFocusBack);
}

void OverlayController::finishDismiss(std::int64_t generation, bool handsFocusBack) {
  if (generation != fadeGeneration_) return;
  if (host_)
    for (QQuickItem* child : host_->childItems())
      if (child->property("toviLeaving").toBool()) child->deleteLater();
  fade_->stop();
  panel_->hide();
  panel_->setOpacity(1.0);
  setAcceptsMouse(true);
  // The screen's pictures go with the overlay; a blur still under way lands nowhere.
  ++backdropGeneration_;
  backdrop_ = QImage();
  setBlurredBackdrop(QImage());
  (void)handsFocusBack;  // hiding the panel lets the window manager give the focus on
  if (onReleaseImages) onReleaseImages();
}

}  // namespace tovi::shell
