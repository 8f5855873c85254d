/*
 * Builds the tray panel and the Activity window over the memory service, each on first use, and
 * keeps the panel's problem line and update title current. Each entry point returns without
 * building anything while the delegate has no environment or is quitting. ensurePanel builds the
 * panel once and points every row at the delegate or at the settings callback in calls_, closing
 * the panel before the row's action runs. showPanel and togglePanel both go through ensurePanel.
 * The delegate's problem and update-phase signals refresh the panel, and do nothing until it
 * exists.
 */
#include "tovi/shell/activity_surfaces.h"

#include <QtQuick/QQuickView>

#include "tovi/live/live_memory_service.h"
#include "tovi/log/log.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/shell/app_delegate.h"
#include "tovi/shell/app_environment.h"
#include "tovi/shell/recording_problems.h"
#include "tovi/system/global_hot_keys.h"
#include "tovi/ui/activity_view/activity_windows.h"
#include "tovi/ui/updates/software_update_model.h"

namespace tovi::shell {
namespace {

const tovi::log::Category kLog{"MenuBarIcon"};

}  // namespace

ActivitySurfaces::ActivitySurfaces(AppDelegate& delegate, Calls calls, QObject* parent)
    : QObject(parent), delegate_(delegate), calls_(std::move(calls)) {
  connect(&delegate_.updates(), &tovi::ui::SoftwareUpdateModel::phaseChanged, this,
          &ActivitySurfaces::refreshUpdateTitle);
  connect(&delegate_, &AppDelegate::problemsChanged, this, &ActivitySurfaces::refreshProblem);
}

// The panel is destroyed before the Activity window, in that order, before the members are
// destroyed in their usual order.
ActivitySurfaces::~ActivitySurfaces() {
  panel_.reset();
  activity_.reset();
}

void ActivitySurfaces::openActivity() {
  const auto& environment = delegate_.environment();
  if (!environment || delegate_.terminating()) return;
  // The window and its day-period model are built once and kept. Later calls only present the same
  // window again.
  if (!activity_) {
    auto model = std::make_unique<tovi::ui::ActivityModel>(environment->service(),
                                                           tovi::ui::ActivityPeriod::day,
                                                           delegate_.mainThread().get_executor());
    activity_ = std::make_unique<tovi::ui::ActivityWindow>(
        std::make_unique<tovi::ui::ActivityScreen>(std::move(model)));
  }
  activity_->present();
}

bool ActivitySurfaces::ensurePanel() {
  const auto& environment = delegate_.environment();
  if (!environment || delegate_.terminating()) return false;
  if (panel_) return true;
  // Each action closes the panel first.
  const auto closing = [this](std::function<void()> then) {
    return [this, then = std::move(then)] {
      closePanel();
      then();
    };
  };
  AppDelegate* d = &delegate_;
  tovi::ui::MenuBarPanel::Callbacks calls;
  calls.openTimeline = closing([d] { d->openTimeline(); });
  calls.search = closing([d] { d->openSearch(); });
  calls.activity = closing([this] { openActivity(); });
  calls.pause = closing([d] { d->pauseForAnHour(); });
  calls.resume = closing([d] { d->resumeRecording(); });
  calls.settings = closing([this] {
    if (calls_.openSettings) calls_.openSettings();
  });
  // Unlike the settings row, this row first marks the update model as asking to be revealed, then
  // opens Settings through the same callback.
  calls.update = closing([this, d] {
    d->updates().setRevealRequested(true);
    if (calls_.openSettings) calls_.openSettings();
  });
  calls.fixPermission = closing([d] { d->fixPermission(); });
  calls.quit = closing([d] { d->requestQuit(); });
  calls.fixProblem = closing([d] { d->fixProblem(); });
  auto model = std::make_unique<tovi::ui::MenuBarModel>(environment->service(),
                                                        delegate_.mainThread().get_executor());
  panel_ = std::make_unique<tovi::ui::MenuBarWindow>(
      std::make_unique<tovi::ui::MenuBarPanel>(std::move(model), std::move(calls)));
  // A new panel gets the current title and problem line here, because the signals only bring later
  // changes.
  refreshUpdateTitle();
  refreshProblem();
  return true;
}

void ActivitySurfaces::refreshProblem() {
  if (!panel_) return;
  const auto* problems = delegate_.problems();
  // Without a problems object or without a line, the panel gets an empty text and an empty action.
  const auto& line = problems ? problems->line() : std::optional<ProblemLine>();
  panel_->panel().setProblem(line ? line->text : QString(), line ? line->action : QString());
}

void ActivitySurfaces::refreshUpdateTitle() {
  if (panel_) panel_->panel().setUpdateTitle(delegate_.updates().menuTitle());
}

void ActivitySurfaces::togglePanel(const std::optional<QRect>& icon) {
  if (panel_ && panel_->isShown()) {
    closePanel();
    return;
  }
  showPanel(icon);
}

void ActivitySurfaces::showPanel(const std::optional<QRect>& icon) {
  // A panel already on screen is left as it is here; only togglePanel closes it.
  if (panel_ && panel_->isShown()) return;
  if (!ensurePanel()) return;
  // The shortcut texts are read again at each showing, so a changed shortcut appears in the panel.
  // They are skipped while no hot keys exist.
  if (const auto* keys = delegate_.hotKeys())
    panel_->panel().setShortcutTexts(keys->shortcuts().timeline.menuText(),
                                     keys->shortcuts().search.menuText());
  refreshUpdateTitle();
  panel_->popup(icon);
  kLog.debug("Menu bar content opened");
}

void ActivitySurfaces::closePanel() {
  if (panel_) panel_->dismiss();
}

}  // namespace tovi::shell
