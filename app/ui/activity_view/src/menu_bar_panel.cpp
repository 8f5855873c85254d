/*
 * Bridges the tray panel's QML to a MenuBarModel and a set of callbacks. Status text, figures and
 * rows are read from the model on demand and formatted. The bridge itself keeps only the update
 * title, the shortcut texts and the problem text with its action, and it emits rowsChanged or
 * statusChanged when those change. Row keys coming from QML are resolved back to actions through
 * rows(), and a chosen action is dispatched to its matching callback.
 */
#include "tovi/ui/activity_view/menu_bar_panel.h"

#include <QtCore/QRect>

#include <algorithm>

#include "tovi/ui/activity_view/activity_screen.h"
#include "tovi/ui/common/format.h"
#include "type_styles.h"

namespace tovi::ui {

using Kind = MenuBarAction::Kind;
using model::RecorderStatus;

MenuBarPanel::MenuBarPanel(std::unique_ptr<MenuBarModel> model, Callbacks callbacks,
                           QObject* parent)
    : QObject(parent), model_(std::move(model)), callbacks_(std::move(callbacks)) {
  connect(model_.get(), &MenuBarModel::statusChanged, this, [this] {
    Q_EMIT statusChanged();
    // Which rows appear depends on whether the recorder counts as paused, so a status change also
    // refreshes the rows.
    Q_EMIT rowsChanged();
  });
  connect(model_.get(), &MenuBarModel::summaryChanged, this, &MenuBarPanel::summaryChanged);
  connect(model_.get(), &MenuBarModel::highlightedChanged, this, &MenuBarPanel::highlightChanged);
}

MenuBarPanel::~MenuBarPanel() = default;

void MenuBarPanel::setUpdateTitle(std::optional<QString> title) {
  // Setting an unchanged title emits nothing; setShortcutTexts and setProblem behave the same way.
  if (title == updateTitle_) return;
  updateTitle_ = std::move(title);
  Q_EMIT rowsChanged();
}

void MenuBarPanel::setShortcutTexts(QString timeline, QString search) {
  if (timeline == timelineShortcut_ && search == searchShortcut_) return;
  timelineShortcut_ = std::move(timeline);
  searchShortcut_ = std::move(search);
  Q_EMIT rowsChanged();
}

QString MenuBarPanel::statusText() const {
  const RecorderStatus& s = model_->status();
  switch (s.kind()) {
    case RecorderStatus::Kind::recording:
    // Recording and a missing permission both leave the status text empty.
    case RecorderStatus::Kind::needsPermission: return {};
    case RecorderStatus::Kind::paused:
      // A pause with an end time shows that time, as "Paused until 16:40" in the test. A stopped
      // recorder reads the same as an open-ended pause.
      if (s.pausedUntil())
        return QStringLiteral("Paused until ") + ToviFormat::shortClock(*s.pausedUntil());
      return QStringLiteral("Paused");
    case RecorderStatus::Kind::stopped: return QStringLiteral("Paused");
  }
  return {};
}

bool MenuBarPanel::needsPermission() const {
  // A problem set through setProblem takes over the status row, so the permission prompt stays
  // hidden while problemText_ is non-empty.
  return problemText_.isEmpty() && model_->status().kind() == RecorderStatus::Kind::needsPermission;
}

void MenuBarPanel::setProblem(QString text, QString action) {
  if (text == problemText_ && action == problemAction_) return;
  problemText_ = std::move(text);
  problemAction_ = std::move(action);
  Q_EMIT statusChanged();
}

void MenuBarPanel::fixProblem() {
  if (callbacks_.fixProblem) callbacks_.fixProblem();
}

QString MenuBarPanel::onScreenText() const {
  // Until a summary arrives, both figures read as zero.
  return ToviFormat::duration(model_->summary() ? model_->summary()->onScreen : 0);
}

QString MenuBarPanel::keptText() const {
  return ToviFormat::bytes(model_->summary() ? model_->summary()->keptBytes : 0);
}

QVariantList MenuBarPanel::topApps() const {
  QVariantList out;
  if (!model_->summary()) return out;
  const auto& apps = model_->summary()->topApps;
  // At most maximumAppCount apps are shown; in the test, four in the summary give three rows.
  for (std::size_t i = 0; i < apps.size() && i < static_cast<std::size_t>(maximumAppCount); ++i)
    out.push_back(QVariantMap{{"key", apps[i].app.bundleID},
                              {"name", apps[i].app.name},
                              {"duration", ToviFormat::duration(apps[i].duration)}});
  return out;
}

std::vector<MenuBarAction> MenuBarPanel::rows() const {
  return MenuBarAction::rows(countsAsPaused(model_->status()), updateTitle_);
}

std::optional<QString> MenuBarPanel::shortcutFor(const MenuBarAction& action) const {
  switch (action.kind) {
    case Kind::openTimeline:
      // An empty shortcut text means the row shows no shortcut. Other kinds use the action's own
      // shortcut.
      return timelineShortcut_.isEmpty() ? std::nullopt : std::optional(timelineShortcut_);
    case Kind::search:
      return searchShortcut_.isEmpty() ? std::nullopt : std::optional(searchShortcut_);
    default: return action.keyboardShortcut();
  }
}

QVariantList MenuBarPanel::rowList(const std::vector<MenuBarAction>& actions) const {
  QVariantList out;
  for (const MenuBarAction& a : actions)
    out.push_back(QVariantMap{{"key", a.key()},
                              {"title", a.title()},
                              {"shortcut", shortcutFor(a).value_or(QString())},
                              {"isUpdate", a.kind == Kind::update}});
  return out;
}

QVariantList MenuBarPanel::firstRows() const {
  const auto all = rows();
  // The first group is the first four actions of rows(), the last of which is pause or resume. The
  // application group comes from secondRows.
  return rowList(std::vector<MenuBarAction>(all.begin(), all.begin() + 4));
}

QVariantList MenuBarPanel::secondRows() const {
  return rowList(MenuBarAction::application(updateTitle_));
}

QString MenuBarPanel::highlightedKey() const {
  return model_->highlighted() ? model_->highlighted()->key() : QString();
}

QVariantMap MenuBarPanel::type() { return detail::textStyles(); }

std::vector<std::uint8_t> MenuBarPanel::heat() const {
  return model_->summary() ? model_->summary()->heat : std::vector<std::uint8_t>();
}

std::optional<model::DateRange> MenuBarPanel::heatRange() const {
  if (!model_->summary()) return std::nullopt;
  return model_->summary()->range;
}

std::optional<MenuBarAction> MenuBarPanel::actionFor(const QString& key) const {
  // Keys are matched against the rows shown right now. A key for a row that has gone, such as
  // pause after pausing, finds nothing, so hover and perform do nothing.
  for (const MenuBarAction& a : rows())
    if (a.key() == key) return a;
  return std::nullopt;
}

void MenuBarPanel::hover(const QString& key, bool inside) {
  if (const auto action = actionFor(key)) model_->hover(*action, inside);
}

void MenuBarPanel::moveHighlight(int step) { model_->moveHighlight(step, updateTitle_); }

bool MenuBarPanel::pressReturn() {
  // The model chooses the action from its highlight; the result is false when nothing would run.
  const auto action = model_->actionForReturn(updateTitle_);
  if (!action) return false;
  run(*action);
  return true;
}

void MenuBarPanel::perform(const QString& key) {
  if (const auto action = actionFor(key)) run(*action);
}

void MenuBarPanel::fixPermission() {
  if (callbacks_.fixPermission) callbacks_.fixPermission();
}

void MenuBarPanel::run(const MenuBarAction& action) {
  const std::function<void()>* call = nullptr;
  switch (action.kind) {
    case Kind::openTimeline: call = &callbacks_.openTimeline; break;
    case Kind::search: call = &callbacks_.search; break;
    case Kind::activity: call = &callbacks_.activity; break;
    case Kind::pause: call = &callbacks_.pause; break;
    case Kind::resume: call = &callbacks_.resume; break;
    case Kind::update: call = &callbacks_.update; break;
    case Kind::settings: call = &callbacks_.settings; break;
    case Kind::quit: call = &callbacks_.quit; break;
  }
  // A kind without a case leaves call null, and an unset callback is skipped.
  if (call && *call) (*call)();
}

QQuickItem* MenuBarPanel::createItem(QQmlEngine* engine, QQuickItem* host) {
  return detail::createItem(
      engine, host, this, QStringLiteral("panel"),
      QStringLiteral("qrc:/qt-project.org/imports/Tovi/Activity/MenuBarContent.qml"));
}

QPoint panelPosition(const std::optional<QRect>& icon, QPoint pointer, QSize panel, QRect area) {
  QPoint at;
  if (icon && icon->isValid() && !icon->isEmpty()) {
    // Under the icon when the tray is in the upper half of the screen, else over it.
    const bool below = icon->center().y() < area.center().y();
    // With a 320×400 panel in a 1920×1080 area, an icon at (1000,0,24,24) has centre y 12, which
    // is above 540. The panel goes below it at x = 1000 + 12 − 160 = 852 and y = 23 + 1 = 24. An
    // icon at y 1056 puts the panel above it, at y = 1056 − 400 = 656.
    at = QPoint(icon->x() + icon->width() / 2 - panel.width() / 2,
                below ? icon->bottom() + 1 : icon->top() - panel.height());
  } else {
    // Without usable icon geometry the pointer is used. A pointer at (700,1000) is in the lower
    // half, so the panel ends at the pointer and is placed at (540,600).
    const bool below = pointer.y() < area.center().y();
    at =
        QPoint(pointer.x() - panel.width() / 2, below ? pointer.y() : pointer.y() - panel.height());
  }
  // right() is left + width − 1, hence the + 1. An icon at x 1900 gives x = 1750, which is clamped
  // to 1920 − 320 = 1600. std::max keeps the upper bound at or above the lower one when the panel
  // is larger than the area, because std::clamp needs lo ≤ hi.
  const int x =
      std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - panel.width()));
  const int y =
      std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - panel.height()));
  return QPoint(x, y);
}

}  // namespace tovi::ui
