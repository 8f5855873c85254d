#pragma once
// The tray panel's bridge to QML: it owns the panel's MenuBarModel and gives the panel its status
// line, figures, top applications and action rows; the keys and the pointer come back through it
// and each row's action leaves through the callbacks (the panel decides nothing about what an
// action does, nor closes itself).
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "tovi/ui/activity/menu_bar_model.h"

class QQmlEngine;
class QQuickItem;

namespace tovi::ui {

class MenuBarPanel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MenuBarPanelModel)
  QML_UNCREATABLE("made by the shell")
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
  Q_PROPERTY(bool needsPermission READ needsPermission NOTIFY statusChanged)
  Q_PROPERTY(QString problemText READ problemText NOTIFY statusChanged)
  Q_PROPERTY(QString problemAction READ problemAction NOTIFY statusChanged)
  Q_PROPERTY(QString onScreenText READ onScreenText NOTIFY summaryChanged)
  Q_PROPERTY(QString keptText READ keptText NOTIFY summaryChanged)
  Q_PROPERTY(QVariantList topApps READ topApps NOTIFY summaryChanged)
  Q_PROPERTY(QVariantList firstRows READ firstRows NOTIFY rowsChanged)
  Q_PROPERTY(QVariantList secondRows READ secondRows NOTIFY rowsChanged)
  Q_PROPERTY(QString highlightedKey READ highlightedKey NOTIFY highlightChanged)
  // The text styles: a map, read by name in QML.
  Q_PROPERTY(QVariant type READ type CONSTANT)

 public:
  static constexpr int maximumAppCount = 3;

  struct Callbacks {
    std::function<void()> openTimeline, search, activity, pause, resume, update, settings,
        fixPermission, quit, fixProblem;
  };

  MenuBarPanel(std::unique_ptr<MenuBarModel> model, Callbacks callbacks, QObject* parent = nullptr);
  ~MenuBarPanel() override;

  MenuBarModel& model() { return *model_; }

  // The title of the update row (none without an update), and the global shortcuts' texts shown
  // on the first two rows; the shell keeps them current.
  void setUpdateTitle(std::optional<QString> title);
  void setShortcutTexts(QString timeline, QString search);
  // What keeps recording from working well, in words, with the title of the one action that
  // helps (empty: none); it takes the status row's place. The shell keeps it current.
  void setProblem(QString text, QString action);

  // "" while recording, "Paused", "Paused until 15:42", "" for a permission (a button instead).
  QString statusText() const;
  // False while a problem takes the row (it says more than "Needs permission").
  bool needsPermission() const;
  const QString& problemText() const { return problemText_; }
  const QString& problemAction() const { return problemAction_; }
  QString onScreenText() const;
  QString keptText() const;
  // {key (the desktop-entry id), name, duration}: the first three applications of today.
  QVariantList topApps() const;
  // {key, title, shortcut, isUpdate} of each group.
  QVariantList firstRows() const;
  QVariantList secondRows() const;
  QString highlightedKey() const;
  static QVariantMap type();

  // Today's heat for the strip.
  std::vector<std::uint8_t> heat() const;
  std::optional<model::DateRange> heatRange() const;

  Q_INVOKABLE void appear() { model_->appear(); }
  Q_INVOKABLE void hover(const QString& key, bool inside);
  Q_INVOKABLE void moveHighlight(int step);
  // Return: performs the highlighted row when it is shown; false (not handled) otherwise.
  Q_INVOKABLE bool pressReturn();
  Q_INVOKABLE void perform(const QString& key);
  Q_INVOKABLE void fixPermission();
  Q_INVOKABLE void fixProblem();

  // Builds the panel's QML item (MenuBarContent of Tovi.Activity) with this object as its `panel`.
  QQuickItem* createItem(QQmlEngine* engine, QQuickItem* host = nullptr);

 Q_SIGNALS:
  void statusChanged();
  void summaryChanged();
  void rowsChanged();
  // Only the highlight moved: the rows stay (a hovered row is not rebuilt under the pointer).
  void highlightChanged();

 private:
  std::vector<MenuBarAction> rows() const;
  std::optional<QString> shortcutFor(const MenuBarAction& action) const;
  QVariantList rowList(const std::vector<MenuBarAction>& actions) const;
  std::optional<MenuBarAction> actionFor(const QString& key) const;
  void run(const MenuBarAction& action);

  std::unique_ptr<MenuBarModel> model_;
  Callbacks callbacks_;
  std::optional<QString> updateTitle_;
  QString timelineShortcut_;
  QString searchShortcut_;
  QString problemText_;
  QString problemAction_;
};

// Where the panel of `panel` size opens: under (or over, for a tray at the bottom) the tray icon
// when the tray gives its geometry, else at the pointer; always inside the screen's `area`.
QPoint panelPosition(const std::optional<QRect>& icon, QPoint pointer, QSize panel, QRect area);

}  // namespace tovi::ui
