/*
 * Installs itself as an event filter on the search window while watching, and hands each key press
 * that reaches the active window to handleSearchKey with the stored model and handlers. setWindow
 * and start may come in either order: the filter is installed only once both a window exists and
 * watching is on, and attachedTo_ records where it sits so detach removes it from that window.
 */
#include "tovi/ui/search/search_key_monitor.h"

#include <QtGui/QKeyEvent>

#include "tovi/ui/search/search_keyboard.h"

namespace tovi::ui {

SearchKeyMonitor::SearchKeyMonitor(QObject* parent) : QObject(parent) {}

SearchKeyMonitor::~SearchKeyMonitor() { detach(); }

void SearchKeyMonitor::setWindow(QWindow* window) {
  if (window == window_) return;
  // The filter leaves the old window before the swap, whether or not watching is on.
  detach();
  window_ = window;
  if (watching_) attach();
}

void SearchKeyMonitor::start(SearchModel* model, OpenHandler onOpen, CloseHandler onClose) {
  model_ = model;
  onOpen_ = std::move(onOpen);
  onClose_ = std::move(onClose);
  if (watching_) return;
  watching_ = true;
  attach();
}

void SearchKeyMonitor::stop() {
  detach();
  watching_ = false;
  model_.clear();
  onOpen_ = nullptr;
  onClose_ = nullptr;
}

void SearchKeyMonitor::attach() {
  // Guards against installing the filter twice on the same window.
  if (!window_ || attachedTo_ == window_) return;
  window_->installEventFilter(this);
  attachedTo_ = window_;
}

void SearchKeyMonitor::detach() {
  if (attachedTo_) attachedTo_->removeEventFilter(this);
  attachedTo_.clear();
}

bool SearchKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const bool active = window_ && watched == window_ && window_->isActive();
  // An inactive window, a destroyed model or an open menu lets the key through untouched.
  if (!active || !model_ || menuActive_) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Handlers may close the screen: keep what is needed on the stack.
  const OpenHandler onOpen = onOpen_;
  const CloseHandler onClose = onClose_;
  return handleSearchKey(*model_, key->key(), key->modifiers(), true, onOpen, onClose);
}

}  // namespace tovi::ui
