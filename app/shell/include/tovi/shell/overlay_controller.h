#pragma once
// The one overlay window that shows the memory over every other application, and the stack of
// surfaces inside it (timeline, moment, search). Toggles, navigation between surfaces, fades that
// a late completion cannot undo, and handing the focus back to the window the user came from.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tovi/shell/overlay_layout.h"

class QPropertyAnimation;
class QQuickItem;
class QQuickView;
class QScreen;

namespace tovi::shell {

// Builds the screen each surface shows (screenSurfaces() in timeline_surfaces.h); tests give a
// factory of their own.
class OverlaySurfaces {
 public:
  struct Callbacks {
    std::function<void()> close;
    std::function<void(const tovi::model::Moment&)> openMoment;
    std::function<void(const tovi::model::Moment&, const QStringList&)> openSearchResult;
    std::function<void(const QDateTime&)> openTimeline;
  };
  virtual ~OverlaySurfaces() = default;
  // A new item for the surface, parented to `host` by the caller.
  virtual QQuickItem* create(const OverlaySurface& surface, Callbacks callbacks,
                             QQuickItem* host) = 0;
  // Opens or closes the search panel over a timeline's view; answers whether it is open after.
  virtual bool toggleTimelineSearch(QQuickItem* timelineView) = 0;
  // Readies the screens' QML in `host`'s engine ahead of the first item; nothing is added to
  // `host`.
  virtual void prepare(QQuickItem* host) {}
};

class OverlayController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shell")
  // The screen as it was before the overlay opened, shown behind it when no compositor blends;
  // empty otherwise.
  Q_PROPERTY(QString backdropSource READ backdropSource NOTIFY backdropSourceChanged)
  // The screen as it was when the overlay opened, blurred: what glass surfaces show through.
  // Empty until the blur is done (a few milliseconds after opening) and once the overlay closed.
  Q_PROPERTY(QUrl blurredBackdrop READ blurredBackdrop NOTIFY blurredBackdropChanged)

 public:
  explicit OverlayController(std::unique_ptr<OverlaySurfaces> surfaces, QObject* parent = nullptr);
  ~OverlayController() override;

  std::function<void(const OverlaySurface&)> onShow;
  std::function<void()> onDismiss;
  // Called after each close that completed, to let the memory drop its pictures.
  std::function<void()> onReleaseImages;

  // Readies the hidden overlay ahead of the first hot key: its window, the screens' QML, and one
  // timeline and one search built and drawn offscreen, then dropped, so that what a first screen
  // loads once is ready. Nothing shows; once done, or while the overlay is shown, it does nothing.
  void prepare();
  void toggleTimeline();
  void toggleSearch();
  // The X server time of the key press that asks for the next show (0: none); that show asks
  // the window manager for the focus as of it.
  void setActivationTime(std::uint32_t time) { activationTime_ = time; }
  // Replaces the stack with one entry and presents it.
  void show(const OverlaySurface& surface);
  // Opens a moment on top (replacing a moment already on top).
  void showMoment(const tovi::model::Moment& moment, const QStringList& terms);
  // One entry back, or closes after the last one.
  Q_INVOKABLE void back();
  void close(bool restoringFocus, bool animated);

  // Fades are skipped (tests, and the desktop's reduced-motion preference).
  void setReduceMotion(bool on) { reduceMotion_ = on; }

  // What tests and the shell may look at.
  bool isVisible() const;
  bool isFadingOut() const;
  std::vector<OverlaySurface> stack() const;
  QQuickItem* topView() const;
  bool timelineSearchPresented() const;
  QQuickView* window() const { return panel_.get(); }
  QString backdropSource() const { return backdropSource_; }
  QUrl blurredBackdrop() const;
  const QImage& blurredBackdropImage() const { return blurredBackdrop_; }

 Q_SIGNALS:
  void backdropSourceChanged();
  void blurredBackdropChanged();

 private:
  struct Route {
    OverlaySurface surface;
    QPointer<QQuickItem> view;
    bool searchPresented = false;
  };

  Route route(const OverlaySurface& surface);
  void present(std::vector<Route> routes);
  void showTop();
  void closeChain(bool restoringFocus, bool animated);
  void finishDismiss(std::int64_t generation, bool handsFocusBack);
  void drop(std::vector<Route>& routes);
  QScreen* screenForOverlay() const;
  bool acceptsMouse() const;
  // Blurs the backdrop off the main thread; the result lands while the same presentation lasts.
  void blurBackdrop();
  void setBlurredBackdrop(QImage image);
  void setAcceptsMouse(bool on);
  void setBackdropSource(const QString& source);

  std::unique_ptr<OverlaySurfaces> surfaces_;
  std::unique_ptr<QQuickView> panel_;
  QQuickItem* host_ = nullptr;
  QPropertyAnimation* fade_ = nullptr;
  std::vector<Route> routes_;
  std::int64_t fadeGeneration_ = 0;
  std::uint32_t previousWindow_ = 0;
  std::uint32_t activationTime_ = 0;
  bool reduceMotion_ = false;
  bool prepared_ = false;
  QImage backdrop_;
  QString backdropSource_;
  QImage blurredBackdrop_;
  std::int64_t backdropGeneration_ = 0;  // raised at every opening and closing
};

}  // namespace tovi::shell
