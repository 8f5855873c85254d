/*
 * Maps each of the six onboarding steps to its fixed texts and rules, and builds the derived views
 * the window shows: the key caps of a shortcut try-out and the rows of the agent list. Nothing
 * here keeps state, so the order of the step enumeration (welcome as 0 through ready as 5) is what
 * ties raw numbers, progress counts and titles together. Texts that name a shortcut read the
 * ShortcutSet passed in, so a changed shortcut shows up in the next call.
 */
#include "tovi/ui/onboarding/onboarding_steps.h"

#include <algorithm>

namespace tovi::ui {

using tovi::model::GlobalShortcut;
using S = OnboardingStep;

// Accepts only 0 to 5, the raw values of welcome through ready; 6 or -1 give nullopt rather than a
// cast to a value with no enumerator.
std::optional<OnboardingStep> onboardingStep(int rawValue) {
  if (rawValue < 0 || rawValue > 5) return std::nullopt;
  return static_cast<OnboardingStep>(rawValue);
}

QString rawName(OnboardingStep step) {
  switch (step) {
    case S::welcome: return QStringLiteral("welcome");
    case S::permissions: return QStringLiteral("permissions");
    case S::timeline: return QStringLiteral("timeline");
    case S::search: return QStringLiteral("search");
    case S::agents: return QStringLiteral("agents");
    case S::ready: return QStringLiteral("ready");
  }
  return {};
}

QString title(OnboardingStep step) {
  switch (step) {
    case S::welcome: return QStringLiteral("Every moment leaves an echo.");
    case S::permissions: return QStringLiteral("Let Tovi see your screen");
    case S::timeline: return QStringLiteral("Go back to any moment");
    case S::search: return QStringLiteral("Find anything you saw");
    case S::agents: return QStringLiteral("Let your agents remember too");
    case S::ready: return QStringLiteral("Tovi is remembering");
  }
  return {};
}

// Counts the lit progress parts as the step's raw value, capped at 4: welcome lights none, and
// agents (4) and ready (5) both light all four.
int heatedParts(OnboardingStep step) { return std::min(static_cast<int>(step), 4); }

QString progressTitle(OnboardingStep step) {
  if (step == S::ready) return QStringLiteral("All set");
  // Welcome is step 0, so the numbered steps run from 1 to 4; search, for example, reads "Step 3
  // of 4".
  return QStringLiteral("Step %1 of %2").arg(static_cast<int>(step)).arg(4);
}

// Only the two try-out steps can be skipped, because their continue rules wait for the user to
// open a shortcut.
bool isSkippable(OnboardingStep step) { return step == S::timeline || step == S::search; }

QString actionTitle(OnboardingStep step) {
  switch (step) {
    case S::welcome: return QStringLiteral("Get started");
    case S::ready: return QStringLiteral("Done");
    default: return QStringLiteral("Continue");
  }
}

// The timeline and search texts splice in the shortcut's spokenText, so the default timeline
// shortcut reads "Press Alt and Space together..."; the other four texts ignore the shortcuts.
QString detail(OnboardingStep step, const tovi::model::ShortcutSet& shortcuts) {
  switch (step) {
    case S::welcome:
      return QStringLiteral(
          "Tovi remembers what you see on your screen, so you can find it again. It all stays on "
          "this computer.");
    case S::permissions:
      return QStringLiteral(
          "Tovi reads the text on your screen and keeps it on this computer. Nothing is sent "
          "anywhere.");
    case S::timeline:
      return QStringLiteral("Press ") + shortcuts.timeline.spokenText() +
             QStringLiteral(
                 " together. Your timeline opens over everything. Press Escape to come back here.");
    case S::search:
      return QStringLiteral("Press ") + shortcuts.search.spokenText() +
             QStringLiteral(", then type a word you saw a minute ago.");
    case S::agents:
      return QStringLiteral(
          "Your coding agents can ask Tovi what you saw, only when you ask them to. Try \u201CWhat "
          "was that article I "
          "read this morning?\u201D");
    case S::ready:
      return QStringLiteral(
          "It lives in your system tray, where you can pause it at any time. Two shortcuts are all "
          "you need.");
  }
  return {};
}

// Gates the continue action: permissions waits for PermissionsState::isComplete, each try-out step
// waits for its own shortcut to have been opened, and every other step may always go on.
bool OnboardingState::allowsContinue(OnboardingStep step) const {
  switch (step) {
    case S::permissions: return permissions.isComplete();
    case S::timeline: return hasOpenedTimeline;
    case S::search: return hasOpenedSearch;
    default: return true;
  }
}

std::vector<KeyCap> tryCaps(const tovi::model::ShortcutSet& shortcuts,
                            std::optional<GlobalShortcut::Action> recording,
                            GlobalShortcut::Modifiers held, GlobalShortcut::Action action,
                            bool isDone) {
  // Modifier names are words here: their caps are wide enough for "Shift" and "Super".
  constexpr double modifierWidth = 96;
  std::vector<KeyCap> caps;
  // Held modifiers replace the caps only for the action being recorded, and they are never marked
  // pressed. If nothing is held yet, the stored shortcut is shown instead, so the caps never go
  // blank during a recording.
  if (recording == action && !held.isEmpty()) {
    for (const auto& part : held.parts())
      caps.push_back({part.glyph, QString(), modifierWidth, false});
    return caps;
  }
  const GlobalShortcut& s = shortcuts[action];
  for (const auto& part : s.modifiers.parts())
    caps.push_back({part.glyph, QString(), modifierWidth, isDone});
  // Space is the widest cap at 236. A one-character key such as a letter or an arrow is shown as a
  // glyph at 84. A function key gets a lowercased label at 84, and any other named key, such as
  // Return, gets one at 132.
  if (s.isSpace()) {
    caps.push_back({std::nullopt, QStringLiteral("space"), 236, isDone});
  } else if (s.key.size() == 1) {
    caps.push_back({s.key, QString(), 84, isDone});
  } else {
    caps.push_back({std::nullopt, s.key.toLower(), s.isFunctionKey() ? 84.0 : 132.0, isDone});
  }
  return caps;
}

std::vector<AgentRow> agentRows(const std::vector<tovi::model::AgentClient>& agents) {
  std::vector<AgentRow> rows;
  for (const auto& agent : agents) {
    // Agents of this kind are never offered, so they get no row.
    if (agent.id == tovi::model::AgentClient::Kind::cursor) continue;
    AgentRow row{agent.id,
                 agent.name,
                 agent.isInstalled ? QStringLiteral("Found on this computer")
                                   : QStringLiteral("Not on this computer"),
                 AgentRow::Trailing::note,
                 QStringLiteral("Not installed"),
                 !agent.isInstalled};
    // Connected wins over installed: a connected agent shows done and "Connected", an installed
    // one shows a Connect action, and any other agent keeps the "Not installed" note its row
    // started with.
    if (agent.isConnected) {
      row.trailing = AgentRow::Trailing::done;
      row.trailingText = QStringLiteral("Connected");
    } else if (agent.isInstalled) {
      row.trailing = AgentRow::Trailing::action;
      row.trailingText = QStringLiteral("Connect");
    }
    rows.push_back(row);
  }
  return rows;
}

// Lists the desktop application ids that may supply each kind's icon, in order of preference; one
// kind has none.
QStringList agentDesktopIds(tovi::model::AgentClient::Kind kind) {
  using K = tovi::model::AgentClient::Kind;
  switch (kind) {
    case K::claudeCode: return {QStringLiteral("com.anthropic.claudefordesktop")};
    case K::codex: return {QStringLiteral("com.openai.codex"), QStringLiteral("com.openai.chat")};
    case K::cursor: return {};
  }
  return {};
}

// Returns the first id that the installed callback accepts; an empty callback, or a kind with no
// ids, gives nullopt.
std::optional<QString> agentIconId(tovi::model::AgentClient::Kind kind,
                                   const std::function<bool(const QString&)>& installed) {
  for (const QString& id : agentDesktopIds(kind))
    if (installed && installed(id)) return id;
  return std::nullopt;
}

}  // namespace tovi::ui
