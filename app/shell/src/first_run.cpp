// The first run's place in the shell: the onboarding controller over the environment's
// permissions, agents and memory, and the permission observer that keeps it current.
#include <QtCore/QPointer>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "tovi/agents/agent_client_installer.h"
#include "tovi/context/permissions.h"
#include "tovi/health/recording_health.h"
#include "tovi/live/live_memory_service.h"
#include "tovi/runtime/qt_executor.h"
#include "tovi/shell/app_delegate.h"
#include "tovi/shell/app_environment.h"
#include "tovi/shell/app_paths.h"
#include "tovi/system/global_hot_keys.h"
#include "tovi/ui/onboarding/onboarding_controller.h"
#include "tovi/ui/shortcuts/shortcuts_model.h"

namespace tovi::shell {

void AppDelegate::fixPermission() {
  ensureOnboarding();
  if (onboarding_) onboarding_->showPermissions();
}

void AppDelegate::ensureOnboarding() {
  if (onboarding_ || !environment_) return;
  auto permissions = environment_->permissions();
  auto service = environment_->service();
  QPointer<AppDelegate> self(this);
  tovi::ui::OnboardingController::Services services;
  services.permissions = [permissions]() -> asio::awaitable<tovi::ui::PermissionsState> {
    auto reading = permissions->state();
    const auto state = co_await std::move(reading);
    co_return tovi::ui::PermissionsState{state.screenRecording, state.accessibility, true};
  };
  services.requestScreenRecording = [permissions] { return permissions->requestScreenRecording(); };
  services.requestAccessibility = [permissions] { return permissions->requestAccessibility(); };
  services.agents = environment_->agents();
  services.startRecording = [service] { return service->setRecording(true); };
  services.isRegistered = [self](tovi::model::GlobalShortcut::Action action) {
    return !self || !self->hotKeys_ || self->hotKeys_->isRegistered(action);
  };
  services.defaultsPath = userDefaultsPath();
  onboarding_ = new tovi::ui::OnboardingController(std::move(services), *shortcuts_,
                                                   mainThread_.get_executor(), this);
  // The permission observer runs from start-up on: the new window starts from the grants now.
  asio::co_spawn(
      mainThread_.get_executor(),
      [self, permissions]() -> asio::awaitable<void> {
        auto reading = permissions->state();
        const auto state = co_await std::move(reading);
        if (self && self->onboarding_)
          self->onboarding_->update({state.screenRecording, state.accessibility, true});
      },
      asio::detached);
}

asio::awaitable<void> AppDelegate::observePermissions() {
  // Copies every change of the grants into the first run; it writes no user default, so the
  // start-up decision reads the defaults as the last run left them.
  QPointer<AppDelegate> self(this);
  auto permissions = environment_->permissions();
  auto taking = permissions->updates();
  auto* stream = co_await std::move(taking);
  if (!self || !stream) co_return;
  for (;;) {
    auto next = stream->next();
    auto state = co_await std::move(next);
    if (!self || !state || terminating_) co_return;
    if (onboarding_) onboarding_->update({state->screenRecording, state->accessibility, true});
    // Without the accessibility bus password fields cannot be told apart: the panel says so.
    if (state->accessibility)
      tovi::health::RecordingHealth::shared().resolve(tovi::health::Problem::accessibilityOff);
    else
      tovi::health::RecordingHealth::shared().report(
          tovi::health::Problem::accessibilityOff,
          "the accessibility bus is off: password fields cannot be recognised, and frames "
          "showing one are recorded");
  }
}

}  // namespace tovi::shell
