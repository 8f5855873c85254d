/*
 * Drives the first-run window through its steps and keeps the progress record behind the screen's
 * properties. show() moves to a step, records in the defaults that the welcome was passed, and
 * opens the window centred on the screen under the cursor. advance() and skip() choose the next
 * step from the gates in the state. Permission requests, agent loading and agent connecting run as
 * coroutines on the main executor, and each checks a weak copy of alive_ after every wait so that
 * results arriving after destruction are dropped. Every getter derives its value from the step,
 * the state and the ShortcutsModel, so the single changed() signal notifies all of them.
 */
#include "tovi/ui/onboarding/onboarding_controller.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQuick/QQuickView>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "tovi/log/log.h"
#include "tovi/ui/icons/app_icons.h"
#include "tovi/ui/look/palette.h"

namespace tovi::ui {
namespace {

const tovi::log::Category kLog{"Onboarding"};
// Used as both the minimum and the maximum size, so the window cannot be resized, and also used to
// centre it.
constexpr int kWidth = 600;
constexpr int kHeight = 560;

using tovi::model::GlobalShortcut;

}  // namespace

OnboardingController::OnboardingController(Services services, ShortcutsModel& shortcuts,
                                           asio::any_io_executor mainThread, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      shortcuts_(shortcuts),
      mainThread_(std::move(mainThread)) {
  // The default timer has this as its context object, so a pending welcome delay does not fire
  // once the controller is gone.
  if (!services_.after) {
    services_.after = [this](std::chrono::milliseconds delay, std::function<void()> then) {
      QTimer::singleShot(delay, this, std::move(then));
    };
  }
  // The texts and the try-out follow the shortcuts as they are recorded; queued, so a recording
  // that just ended is read once the hot keys are live again.
  for (auto signal : {&ShortcutsModel::shortcutsChanged, &ShortcutsModel::recordingChanged,
                      &ShortcutsModel::heldModifiersChanged, &ShortcutsModel::problemChanged}) {
    QObject::connect(&shortcuts_, signal, this, &OnboardingController::changed,
                     Qt::QueuedConnection);
  }
}

// Destroying alive_ expires every weak copy held by pending callbacks and coroutines, which then
// return without touching members.
OnboardingController::~OnboardingController() = default;

bool OnboardingController::isVisible() const { return window_ && window_->isVisible(); }

// Only ever stores true, and opens the file anew for each write; sync() flushes at once so the
// progress is kept even if the app stops soon after.
void OnboardingController::writeDefault(const char* key) {
  QSettings defaults(services_.defaultsPath, QSettings::IniFormat);
  defaults.setValue(QString::fromUtf8(key), true);
  defaults.sync();
}

// A missing key reads as false, so a fresh defaults file starts at the welcome.
void OnboardingController::begin() {
  const bool passed = QSettings(services_.defaultsPath, QSettings::IniFormat)
                          .value(QStringLiteral("onboardingPassedWelcome"))
                          .toBool();
  show(passed ? OnboardingStep::permissions : OnboardingStep::welcome);
}

void OnboardingController::showPermissions() {
  if (isVisible()) {
    // From any later step the window jumps back to permissions, for example from search; only the
    // welcome page is left as it is.
    if (step_ != OnboardingStep::welcome) show(OnboardingStep::permissions);
    window_->raise();
    window_->requestActivate();
    return;
  }
  show(OnboardingStep::permissions);
}

// Merges a fresh reading into the state. With availability already known to be false, an incoming
// {screenRecording true, accessibility false, available true} is stored with available false,
// while an incoming accessibility true restores the reported availability. An unchanged state
// emits nothing.
void OnboardingController::update(const PermissionsState& permissions) {
  PermissionsState next = permissions;
  // Learning that the bus is missing holds until a later state finds it granted.
  if (!state_.permissions.accessibilityAvailable && !permissions.accessibility)
    next.accessibilityAvailable = false;
  if (next == state_.permissions) return;
  state_.permissions = next;
  Q_EMIT changed();
}

// Counts only the view that matches the current step, and only once: opening search during the
// timeline step is not remembered for the search step.
void OnboardingController::noteShown(bool timeline, bool search) {
  if (!isVisible()) return;
  if (step_ == OnboardingStep::timeline && timeline && !state_.hasOpenedTimeline) {
    state_.hasOpenedTimeline = true;
    Q_EMIT changed();
  } else if (step_ == OnboardingStep::search && search && !state_.hasOpenedSearch) {
    state_.hasOpenedSearch = true;
    Q_EMIT changed();
  }
}

// Creates the window lazily on the first show and keeps it after hiding, so later shows reuse it.
void OnboardingController::ensureWindow() {
  if (window_) return;
  window_ = std::make_unique<QQuickView>();
  window_->setTitle(QStringLiteral("Welcome to Tovi"));
  window_->setColor(look::Palette::toviGround());
  window_->setMinimumSize(QSize(kWidth, kHeight));
  window_->setMaximumSize(QSize(kWidth, kHeight));
  window_->resize(kWidth, kHeight);
  window_->setResizeMode(QQuickView::SizeRootObjectToView);
  registerAppIcons(window_->engine());
  // Hands the controller to the QML root as "flow" before the source loads, so bindings find it on
  // the first evaluation.
  window_->setInitialProperties({{QStringLiteral("flow"), QVariant::fromValue(this)}});
  window_->setSource(
      QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tovi/Onboarding/OnboardingScreen.qml")));
  for (const auto& error : window_->errors()) kLog.error(error.toString().toStdString());
  // Leaving a try-out while recording ends the recording, so the hot keys work again.
  QObject::connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) shortcuts_.cancelRecording();
  });
}

// Every show sets awaitingContinue_; only finish() clears it. Leaving a step ends any shortcut
// recording that was started there.
void OnboardingController::show(OnboardingStep step) {
  awaitingContinue_ = true;
  if (step_ != step) shortcuts_.cancelRecording();
  step_ = step;
  if (step != OnboardingStep::welcome) writeDefault("onboardingPassedWelcome");
  // showsCopy_ is never reset, so the welcome copy is delayed at most once per controller. If
  // show(welcome) runs twice before the delay ends, the check inside the callback keeps the second
  // callback from emitting again.
  if (step == OnboardingStep::welcome && !showsCopy_) {
    std::weak_ptr<int> alive = alive_;
    services_.after(std::chrono::milliseconds(550), [this, alive] {
      if (alive.expired() || showsCopy_) return;
      showsCopy_ = true;
      Q_EMIT changed();
    });
  }
  Q_EMIT changed();
  // A window that is already visible just changes step; it is not moved or raised again.
  if (isVisible()) return;
  ensureWindow();
  // Centring example: an available area of 1920 by 1080 at the origin has its centre at (959,
  // 539), and subtracting (300, 280) places the window at (659, 259). With no screen under the
  // cursor, the position is left to the window system.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen) {
    const QRect area = screen->availableGeometry();
    window_->setPosition(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  window_->show();
  window_->raise();
  window_->requestActivate();
  kLog.notice("Onboarding shown on " +
              (screen ? screen->name().toStdString() : std::string("no screen")) + " at " +
              rawName(step).toStdString());
}

void OnboardingController::proceed() { advance(); }

// Skipping timeline or search bypasses their "opened" gates. On other steps it acts like proceed,
// so permissions still waits for isComplete().
void OnboardingController::skip() {
  if (step_ == OnboardingStep::timeline)
    show(OnboardingStep::search);
  else if (step_ == OnboardingStep::search)
    showAgents();
  else
    advance();
}

// Steps with gates stay put until those gates are met. Recording is started detached and not
// awaited, so the timeline step shows at once.
void OnboardingController::advance() {
  switch (step_) {
    case OnboardingStep::welcome: show(OnboardingStep::permissions); break;
    case OnboardingStep::permissions:
      if (!state_.permissions.isComplete()) return;
      if (services_.startRecording)
        asio::co_spawn(mainThread_, services_.startRecording(), asio::detached);
      show(OnboardingStep::timeline);
      break;
    case OnboardingStep::timeline:
      if (state_.hasOpenedTimeline) show(OnboardingStep::search);
      break;
    case OnboardingStep::search:
      if (state_.hasOpenedSearch) showAgents();
      break;
    case OnboardingStep::agents: show(OnboardingStep::ready); break;
    case OnboardingStep::ready: finish(); break;
  }
}

// Hides the window rather than destroying it. Cancelling here and in the visibility handler both
// leave the hot keys live.
void OnboardingController::finish() {
  awaitingContinue_ = false;
  writeDefault("onboardingCompleted");
  shortcuts_.cancelRecording();
  if (window_) window_->hide();
  kLog.notice("Onboarding completed");
}

// The step shows first, and its rows stay as they were until the clients arrive.
void OnboardingController::showAgents() {
  show(OnboardingStep::agents);
  asio::co_spawn(mainThread_, loadAgents(), asio::detached);
}

// The service pointer is copied so it stays alive across the suspension, and the member state is
// touched only after the alive check.
asio::awaitable<void> OnboardingController::loadAgents() {
  if (!services_.agents) co_return;
  std::weak_ptr<int> alive = alive_;
  auto service = services_.agents;
  auto loading = service->clients();
  auto clients = co_await std::move(loading);
  if (alive.expired()) co_return;
  state_.agents = std::move(clients);
  Q_EMIT changed();
}

void OnboardingController::allowScreenRecording() {
  asio::co_spawn(mainThread_, request(true), asio::detached);
}
void OnboardingController::allowAccessibility() {
  asio::co_spawn(mainThread_, request(false), asio::detached);
}

asio::awaitable<void> OnboardingController::request(bool screenRecording) {
  std::weak_ptr<int> alive = alive_;
  // The functions are copied into the coroutine frame, so they survive the waits even if the
  // controller does not. With no asker set, granted stays false.
  auto ask = screenRecording ? services_.requestScreenRecording : services_.requestAccessibility;
  auto read = services_.permissions;
  bool granted = false;
  if (ask) {
    auto asking = ask();
    granted = co_await std::move(asking);
  }
  if (alive.expired()) co_return;
  if (screenRecording) askedForScreenRecording_ = true;
  // Starts from the current state when no reader is set. The availability read below is always
  // recomputed, whatever the reader reported.
  PermissionsState now = state_.permissions;
  if (read) {
    auto reading = read();
    now = co_await std::move(reading);
    if (alive.expired()) co_return;
  }
  // Without an accessibility bus the request cannot be granted: the row says so and the step
  // may go on.
  if (!screenRecording && !granted && !now.accessibility)
    now.accessibilityAvailable = false;
  else
    now.accessibilityAvailable = state_.permissions.accessibilityAvailable || now.accessibility;
  // Example for a screen-recording request with the earlier availability false: availability
  // becomes now.accessibility, so it turns true only once accessibility is granted.
  if (!(now == state_.permissions)) {
    state_.permissions = now;
    Q_EMIT changed();
  }
}

void OnboardingController::connectAgent(int kind) {
  // The screen passes the kind as an int, the same value agentRowList puts under "kind"; values
  // outside 0 to 2 are ignored.
  if (kind < 0 || kind > 2) return;
  asio::co_spawn(mainThread_, connect(static_cast<tovi::model::AgentClient::Kind>(kind)),
                 asio::detached);
}

// A thrown exception becomes the row error, using the loaded agent's name or "the agent" when it
// has not been loaded. A success clears any earlier error. changed() fires before the reload, so
// the error shows while the rows refresh.
asio::awaitable<void> OnboardingController::connect(tovi::model::AgentClient::Kind kind) {
  if (!services_.agents) co_return;
  std::weak_ptr<int> alive = alive_;
  auto service = services_.agents;
  std::optional<QString> failure;
  try {
    auto connecting = service->connect(kind);
    co_await std::move(connecting);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (alive.expired()) co_return;
  if (failure) {
    QString name = QStringLiteral("the agent");
    for (const auto& agent : state_.agents) {
      if (agent.id == kind) {
        name = agent.name;
        break;
      }
    }
    state_.agentError =
        QStringLiteral("Connecting ") + name + QStringLiteral(" failed: ") + *failure;
    kLog.error("Connecting an agent failed: " + failure->toStdString());
  } else {
    state_.agentError.reset();
  }
  Q_EMIT changed();
  auto loading = loadAgents();
  co_await std::move(loading);
}

// Only the timeline and search steps have a try-out; every try getter returns an empty value
// otherwise.
std::optional<GlobalShortcut::Action> OnboardingController::tryAction() const {
  if (step_ == OnboardingStep::timeline) return GlobalShortcut::Action::timeline;
  if (step_ == OnboardingStep::search) return GlobalShortcut::Action::search;
  return std::nullopt;
}

// Pressing while this action is recording cancels the recording; otherwise recording of this
// step's action begins.
void OnboardingController::toggleTryRecording() {
  const auto action = tryAction();
  if (!action) return;
  if (shortcuts_.recording() == action)
    shortcuts_.cancelRecording();
  else
    shortcuts_.beginRecording(*action);
}

QVariantList OnboardingController::tryCapList() const {
  QVariantList list;
  const auto action = tryAction();
  if (!action) return list;
  const bool done = *action == GlobalShortcut::Action::timeline ? state_.hasOpenedTimeline
                                                                : state_.hasOpenedSearch;
  for (const KeyCap& cap : tryCaps(shortcuts_.shortcuts(), shortcuts_.recording(),
                                   shortcuts_.heldModifiers(), *action, done)) {
    list.push_back(QVariantMap{{QStringLiteral("glyph"), cap.glyph.value_or(QString())},
                               {QStringLiteral("name"), cap.name},
                               {QStringLiteral("width"), cap.width},
                               {QStringLiteral("pressed"), cap.pressed}});
  }
  return list;
}

// Dim while recording this action and no modifier is held yet.
bool OnboardingController::tryDimmed() const {
  const auto action = tryAction();
  return action && shortcuts_.recording() == action && shortcuts_.heldModifiers().isEmpty();
}

// Priority runs recording or problem, then done, then unregistered, then waiting. For example, an
// opened timeline whose hot key is not grabbed reads "done". Without isRegistered, "unregistered"
// never occurs.
QString OnboardingController::tryState() const {
  const auto action = tryAction();
  if (!action) return {};
  if (shortcuts_.recording() == action)
    return shortcuts_.problem() ? QStringLiteral("problem") : QStringLiteral("recording");
  const bool done = *action == GlobalShortcut::Action::timeline ? state_.hasOpenedTimeline
                                                                : state_.hasOpenedSearch;
  if (done) return QStringLiteral("done");
  if (services_.isRegistered && !services_.isRegistered(*action))
    return QStringLiteral("unregistered");
  return QStringLiteral("waiting");
}

// Maps each state to its line; an empty state, which means no try-out, gives an empty text.
QString OnboardingController::tryStatus() const {
  const QString s = tryState();
  if (s == QLatin1String("problem")) return shortcuts_.problemText();
  if (s == QLatin1String("recording")) return QStringLiteral("Press the keys you want to use");
  if (s == QLatin1String("done")) {
    return step_ == OnboardingStep::timeline
               ? QStringLiteral("That is your timeline. It opens over any app.")
               : QStringLiteral("That is search. It opens over any app too.");
  }
  if (s == QLatin1String("unregistered")) {
    return tovi::model::ShortcutProblem::usedByAnotherApp().message() +
           QStringLiteral(" Change it to try it here.");
  }
  if (s == QLatin1String("waiting")) return QStringLiteral("Waiting for you to press it");
  return {};
}

QString OnboardingController::tryButton() const {
  const auto action = tryAction();
  if (!action) return {};
  return shortcuts_.recording() == action ? QStringLiteral("Cancel")
                                          : QStringLiteral("Change shortcut");
}

// Copies each key text into a QStringList for QML, whatever container keys() returns.
QStringList OnboardingController::readyTimelineKeys() const {
  QStringList keys;
  for (const QString& k : shortcuts_.shortcuts().timeline.keys()) keys << k;
  return keys;
}

QStringList OnboardingController::readySearchKeys() const {
  QStringList keys;
  for (const QString& k : shortcuts_.shortcuts().search.keys()) keys << k;
  return keys;
}

// The trailing enum becomes the string the screen switches on, and kind is the int that
// connectAgent expects back.
QVariantList OnboardingController::agentRowList() const {
  QVariantList list;
  for (const AgentRow& row : agentRows(state_.agents)) {
    const char* trailing = row.trailing == AgentRow::Trailing::done     ? "done"
                           : row.trailing == AgentRow::Trailing::action ? "action"
                                                                        : "note";
    list.push_back(QVariantMap{{QStringLiteral("kind"), static_cast<int>(row.kind)},
                               {QStringLiteral("title"), row.title},
                               {QStringLiteral("subtitle"), row.subtitle},
                               {QStringLiteral("trailing"), QString::fromUtf8(trailing)},
                               {QStringLiteral("trailingText"), row.trailingText},
                               {QStringLiteral("dimmed"), row.dimmed},
                               {QStringLiteral("icon"), agentIconUrl(row.kind, row.title)}});
  }
  return list;
}

// The check asks the injected service when one is set, else the shared icon cache at
// agentIconPoints. The suffix is appended to the address that AppIcons::url builds.
QString OnboardingController::agentIconUrl(tovi::model::AgentClient::Kind kind,
                                           const QString& name) const {
  const auto installed = [this](const QString& id) {
    if (services_.hasInstalledIcon) return services_.hasInstalledIcon(id);
    return AppIcons::shared().installedIcon(id, agentIconPoints).has_value();
  };
  const auto id = agentIconId(kind, installed);
  // An application's own icon only: without one the row shows the terminal tile.
  return id ? AppIcons::url(*id, name) + QStringLiteral("&installed=1") : QString();
}

}  // namespace tovi::ui
