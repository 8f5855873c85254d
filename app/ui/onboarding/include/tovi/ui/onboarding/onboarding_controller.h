#pragma once
// The first-run window and the walk through its steps: it keeps the step and the progress
// record, asks for the permissions, notes when the user really opened the timeline and search
// with their shortcuts, connects coding agents, turns recording on once the permissions are
// granted, and records progress in the user defaults ("onboardingPassedWelcome",
// "onboardingCompleted"). The window is 600 by 560 and shows OnboardingScreen.qml. Main thread.
#include <QtQml/qqmlregistration.h>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "tovi/model/agent_client.h"
#include "tovi/ui/onboarding/onboarding_steps.h"
#include "tovi/ui/shortcuts/shortcuts_model.h"

class QQuickView;

namespace tovi::ui {

class OnboardingController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shell")
  Q_PROPERTY(int step READ stepIndex NOTIFY changed)
  Q_PROPERTY(QString stepName READ stepName NOTIFY changed)
  Q_PROPERTY(QString stepTitle READ stepTitle NOTIFY changed)
  Q_PROPERTY(QString detail READ detailText NOTIFY changed)
  Q_PROPERTY(QString progressTitle READ progressText NOTIFY changed)
  Q_PROPERTY(int heatedParts READ heated NOTIFY changed)
  Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY changed)
  Q_PROPERTY(QString actionTitle READ actionText NOTIFY changed)
  Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
  Q_PROPERTY(bool screenRecordingGranted READ screenRecordingGranted NOTIFY changed)
  Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY changed)
  Q_PROPERTY(bool accessibilityAvailable READ accessibilityAvailable NOTIFY changed)
  Q_PROPERTY(QVariantList agentRows READ agentRowList NOTIFY changed)
  Q_PROPERTY(QString agentError READ agentError NOTIFY changed)
  Q_PROPERTY(bool showsCopy READ showsCopy NOTIFY changed)
  // The try-out of the current step's shortcut (timeline or search).
  Q_PROPERTY(QVariantList tryCaps READ tryCapList NOTIFY changed)
  Q_PROPERTY(bool tryDimmed READ tryDimmed NOTIFY changed)
  // "recording", "problem", "done", "waiting" or "unregistered".
  Q_PROPERTY(QString tryState READ tryState NOTIFY changed)
  Q_PROPERTY(QString tryStatus READ tryStatus NOTIFY changed)
  Q_PROPERTY(QString tryButton READ tryButton NOTIFY changed)
  Q_PROPERTY(QStringList readyTimelineKeys READ readyTimelineKeys NOTIFY changed)
  Q_PROPERTY(QStringList readySearchKeys READ readySearchKeys NOTIFY changed)

 public:
  struct Services {
    std::function<asio::awaitable<PermissionsState>()> permissions;
    // Each answers whether the permission is granted now.
    std::function<asio::awaitable<bool>()> requestScreenRecording;
    std::function<asio::awaitable<bool>()> requestAccessibility;
    std::shared_ptr<tovi::model::AgentClientService> agents;
    std::function<asio::awaitable<void>()> startRecording;
    // Whether the action's hot key is grabbed now; a shortcut the window manager holds is not.
    std::function<bool(tovi::model::GlobalShortcut::Action)> isRegistered;
    QString defaultsPath;  // the user defaults file
    // Runs `then` after a delay (the welcome copy's 0.55 s); QTimer when unset.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
    // Whether the desktop has an installed application icon for a desktop-entry id; the shared
    // icon cache when unset.
    std::function<bool(const QString&)> hasInstalledIcon;
  };

  OnboardingController(Services services, ShortcutsModel& shortcuts,
                       asio::any_io_executor mainThread, QObject* parent = nullptr);
  ~OnboardingController() override;

  // Start-up without a finished first run: the permissions step once the welcome was passed in an
  // earlier run, else the welcome.
  void begin();
  // Brings the window forward at the permissions step (a visible welcome page stays).
  void showPermissions();
  void update(const PermissionsState& permissions);
  // The overlay just showed the timeline (or search): counts on the matching step while visible.
  void noteShown(bool timeline, bool search);

  OnboardingStep step() const { return step_; }
  const OnboardingState& state() const { return state_; }
  bool awaitingContinue() const { return awaitingContinue_; }
  bool isVisible() const;
  QQuickView* window() const { return window_.get(); }

  // What the screen calls.
  Q_INVOKABLE void proceed();
  Q_INVOKABLE void skip();
  Q_INVOKABLE void allowScreenRecording();
  Q_INVOKABLE void allowAccessibility();
  Q_INVOKABLE void connectAgent(int kind);
  Q_INVOKABLE void toggleTryRecording();

  int stepIndex() const { return static_cast<int>(step_); }
  QString stepName() const { return rawName(step_); }
  QString stepTitle() const { return title(step_); }
  QString detailText() const { return detail(step_, shortcuts_.shortcuts()); }
  QString progressText() const { return progressTitle(step_); }
  int heated() const { return heatedParts(step_); }
  bool showsSkip() const { return isSkippable(step_) && !state_.allowsContinue(step_); }
  QString actionText() const { return actionTitle(step_); }
  bool canContinue() const { return state_.allowsContinue(step_); }
  bool screenRecordingGranted() const { return state_.permissions.screenRecording; }
  bool accessibilityGranted() const { return state_.permissions.accessibility; }
  bool accessibilityAvailable() const { return state_.permissions.accessibilityAvailable; }
  QVariantList agentRowList() const;
  QString agentError() const { return state_.agentError.value_or(QString()); }
  bool showsCopy() const { return showsCopy_; }
  QVariantList tryCapList() const;
  bool tryDimmed() const;
  QString tryState() const;
  QString tryStatus() const;
  QString tryButton() const;
  QStringList readyTimelineKeys() const;
  QStringList readySearchKeys() const;

 Q_SIGNALS:
  void changed();

 private:
  static constexpr double agentIconPoints = 38;
  // The image address of an agent's application icon, empty when there is none.
  QString agentIconUrl(tovi::model::AgentClient::Kind kind, const QString& name) const;
  void show(OnboardingStep step);
  void advance();
  void showAgents();
  void finish();
  void ensureWindow();
  void writeDefault(const char* key);
  std::optional<tovi::model::GlobalShortcut::Action> tryAction() const;
  asio::awaitable<void> request(bool screenRecording);
  asio::awaitable<void> loadAgents();
  asio::awaitable<void> connect(tovi::model::AgentClient::Kind kind);

  Services services_;
  ShortcutsModel& shortcuts_;
  asio::any_io_executor mainThread_;
  std::unique_ptr<QQuickView> window_;
  OnboardingStep step_ = OnboardingStep::welcome;
  OnboardingState state_;
  bool awaitingContinue_ = false;
  bool askedForScreenRecording_ = false;
  bool showsCopy_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tovi::ui
