#pragma once
// The first run's six steps with every text and rule that depends on the step, the progress
// record that lives while the first-run window is open, and the key caps of the shortcut try-out.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "tovi/model/agent_client.h"
#include "tovi/model/shortcut_set.h"

namespace tovi::ui {

enum class OnboardingStep {
  welcome = 0,
  permissions = 1,
  timeline = 2,
  search = 3,
  agents = 4,
  ready = 5
};

inline constexpr OnboardingStep allOnboardingSteps[] = {
    OnboardingStep::welcome, OnboardingStep::permissions, OnboardingStep::timeline,
    OnboardingStep::search,  OnboardingStep::agents,      OnboardingStep::ready};

std::optional<OnboardingStep> onboardingStep(int rawValue);
QString rawName(OnboardingStep step);  // "welcome" ... "ready"
QString title(OnboardingStep step);
int heatedParts(OnboardingStep step);
QString progressTitle(OnboardingStep step);
bool isSkippable(OnboardingStep step);
QString actionTitle(OnboardingStep step);
QString detail(OnboardingStep step, const tovi::model::ShortcutSet& shortcuts);

struct PermissionsState {
  bool screenRecording = false;
  bool accessibility = false;
  // False once asking for accessibility showed this session has no accessibility bus: the step
  // may then go on without it.
  bool accessibilityAvailable = true;
  bool isComplete() const { return screenRecording && (accessibility || !accessibilityAvailable); }
  friend bool operator==(const PermissionsState&, const PermissionsState&) = default;
};

struct OnboardingState {
  PermissionsState permissions;
  bool hasOpenedTimeline = false;
  bool hasOpenedSearch = false;
  std::vector<tovi::model::AgentClient> agents;
  std::optional<QString> agentError;
  bool allowsContinue(OnboardingStep step) const;
  friend bool operator==(const OnboardingState&, const OnboardingState&) = default;
};

// One large key cap of the try-out.
struct KeyCap {
  std::optional<QString> glyph;
  QString name;
  double width = 84;
  bool pressed = false;
  friend bool operator==(const KeyCap&, const KeyCap&) = default;
};

// The caps of the try-out of `action`: the held modifiers while that action is recorded and some
// are held, else the action's current shortcut (pressed once it was tried). Modifier caps carry
// their names ("Ctrl", "Alt", "Shift", "Super"), on caps wide enough for the words.
std::vector<KeyCap> tryCaps(const tovi::model::ShortcutSet& shortcuts,
                            std::optional<tovi::model::GlobalShortcut::Action> recording,
                            tovi::model::GlobalShortcut::Modifiers held,
                            tovi::model::GlobalShortcut::Action action, bool isDone);

// A row of the agents step, or none for an agent the first run does not offer.
struct AgentRow {
  tovi::model::AgentClient::Kind kind;
  QString title;
  QString subtitle;
  enum class Trailing { done, action, note } trailing;
  QString trailingText;
  bool dimmed;
  friend bool operator==(const AgentRow&, const AgentRow&) = default;
};
std::vector<AgentRow> agentRows(const std::vector<tovi::model::AgentClient>& agents);

// The desktop entries of an agent's own application, tried in order for its icon (none for an
// agent that has no application of its own).
QStringList agentDesktopIds(tovi::model::AgentClient::Kind kind);
// The first of those that `installed` finds, or none: the agent then shows the terminal tile.
std::optional<QString> agentIconId(tovi::model::AgentClient::Kind kind,
                                   const std::function<bool(const QString&)>& installed);

}  // namespace tovi::ui
