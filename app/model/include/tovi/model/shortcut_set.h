#pragma once
// The application's two global shortcuts and why one of them cannot be used.
#include <QtCore/QString>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>

#include "tovi/model/global_shortcut.h"

namespace tovi::model {

// Why a shortcut is refused. The set itself finds the first three; the hot-key service the last
// two.
struct ShortcutProblem {
  enum class Kind {
    needsModifier,      // nothing but Shift (or nothing) held with the key
    usedByApps,         // Super alone or Super+Shift: applications' own commands
    usedByOtherAction,  // the other action already has it
    usedByMacOS,        // the desktop itself holds it
    usedByAnotherApp,   // another program has grabbed it
  };

  Kind kind = Kind::needsModifier;
  // The action that already has the shortcut; only for usedByOtherAction.
  std::optional<GlobalShortcut::Action> otherAction;

  static ShortcutProblem needsModifier() { return {Kind::needsModifier, std::nullopt}; }
  static ShortcutProblem usedByApps() { return {Kind::usedByApps, std::nullopt}; }
  static ShortcutProblem usedByOtherAction(GlobalShortcut::Action other) {
    return {Kind::usedByOtherAction, other};
  }
  static ShortcutProblem usedByMacOS() { return {Kind::usedByMacOS, std::nullopt}; }
  static ShortcutProblem usedByAnotherApp() { return {Kind::usedByAnotherApp, std::nullopt}; }

  // The text the user sees.
  QString message() const;

  friend bool operator==(const ShortcutProblem&, const ShortcutProblem&) = default;
};

std::size_t qHash(const ShortcutProblem& problem, std::size_t seed = 0);

// A problem thrown as an error; what() is its message.
class ShortcutProblemError : public std::runtime_error {
 public:
  explicit ShortcutProblemError(ShortcutProblem problem)
      : std::runtime_error(problem.message().toStdString()), problem_(problem) {}
  const ShortcutProblem& problem() const { return problem_; }

 private:
  ShortcutProblem problem_;
};

struct ShortcutSet {
  GlobalShortcut timeline;
  GlobalShortcut search;

  // Alt+Space for the timeline, Alt+Shift+Space for search.
  static ShortcutSet defaults();

  GlobalShortcut& operator[](GlobalShortcut::Action action) {
    return action == GlobalShortcut::Action::timeline ? timeline : search;
  }
  const GlobalShortcut& operator[](GlobalShortcut::Action action) const {
    return action == GlobalShortcut::Action::timeline ? timeline : search;
  }

  // The first rule the action's shortcut breaks within the set: a missing modifier (function
  // keys need none), a combination applications use, then the other action's shortcut.
  std::optional<ShortcutProblem> problem(GlobalShortcut::Action action) const;

  friend bool operator==(const ShortcutSet&, const ShortcutSet&) = default;
};

std::size_t qHash(const ShortcutSet& set, std::size_t seed = 0);

// JSON form {"timeline": shortcut, "search": shortcut}; reading needs both.
void to_json(nlohmann::ordered_json& j, const ShortcutSet& set);
void from_json(const nlohmann::json& j, ShortcutSet& set);

}  // namespace tovi::model
