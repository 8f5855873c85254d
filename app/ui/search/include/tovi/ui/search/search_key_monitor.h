#pragma once
// Drives the search screen from the keyboard while its query field keeps the focus: watches the
// key presses that reach the window showing the search and takes those the key table gives to
// the screen (Return, Escape, arrows) before the field sees them. It holds the window and the
// model weakly, so it never keeps the screen alive.
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QWindow>

#include <functional>

#include "tovi/model/moments.h"
#include "tovi/ui/search/search_model.h"

namespace tovi::ui {

class SearchKeyMonitor : public QObject {
  Q_OBJECT

 public:
  using OpenHandler = std::function<void(const model::SearchHit&)>;
  using CloseHandler = std::function<void()>;

  explicit SearchKeyMonitor(QObject* parent = nullptr);
  ~SearchKeyMonitor() override;

  // The window that shows the search view (none when the view left its window).
  void setWindow(QWindow* window);
  QWindow* window() const { return window_; }

  // Stores the model and handlers, replacing earlier ones, and starts watching (once).
  void start(SearchModel* model, OpenHandler onOpen, CloseHandler onClose);
  // Stops watching and forgets the model and handlers; the window stays.
  void stop();
  bool isWatching() const { return watching_; }
  // While a menu of the screen is open (or its button has the focus) the keys are its own: the
  // monitor takes none of them.
  void setMenuActive(bool active) { menuActive_ = active; }
  bool isMenuActive() const { return menuActive_; }

  // Takes a key press (returns true) when it arrives at the active search window while watching.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach();
  void detach();

  QPointer<QWindow> window_;
  QPointer<SearchModel> model_;
  OpenHandler onOpen_;
  CloseHandler onClose_;
  bool watching_ = false;
  bool menuActive_ = false;
  QPointer<QWindow> attachedTo_;
};

}  // namespace tovi::ui
