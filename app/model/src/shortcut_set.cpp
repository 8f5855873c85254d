#include "tovi/model/shortcut_set.h"

#include "json_read.h"
#include "tovi/model/hash.h"

namespace tovi::model {

QString ShortcutProblem::message() const {
  switch (kind) {
    case Kind::needsModifier: return QStringLiteral("Hold Super, Alt, or Ctrl with the key.");
    case Kind::usedByApps:
      return QStringLiteral("Apps use this for their own commands. Add Alt or Ctrl.");
    case Kind::usedByOtherAction:
      return title(otherAction.value_or(GlobalShortcut::Action::timeline)) +
             QStringLiteral(" already uses this shortcut.");
    case Kind::usedByMacOS: return QStringLiteral("The system already uses this shortcut.");
    case Kind::usedByAnotherApp: return QStringLiteral("Another app already uses this shortcut.");
  }
  return {};
}

std::size_t qHash(const ShortcutProblem& p, std::size_t seed) {
  return detail::hashFields(seed, p.kind, p.otherAction);
}

ShortcutSet ShortcutSet::defaults() {
  using M = GlobalShortcut::Modifiers;
  return ShortcutSet{
      GlobalShortcut{49, M::option, QStringLiteral("Space")},
      GlobalShortcut{49, M::option | M::shift, QStringLiteral("Space")},
  };
}

std::optional<ShortcutProblem> ShortcutSet::problem(GlobalShortcut::Action action) const {
  using M = GlobalShortcut::Modifiers;
  const GlobalShortcut& s = (*this)[action];
  if (!s.isFunctionKey()) {
    if (s.modifiers.isDisjoint(M::control | M::option | M::command))
      return ShortcutProblem::needsModifier();
    if (s.modifiers.isSubset(M::command | M::shift)) return ShortcutProblem::usedByApps();
  }
  const auto other = action == GlobalShortcut::Action::timeline ? GlobalShortcut::Action::search
                                                                : GlobalShortcut::Action::timeline;
  if ((*this)[other] == s) return ShortcutProblem::usedByOtherAction(other);
  return std::nullopt;
}

std::size_t qHash(const ShortcutSet& set, std::size_t seed) {
  return detail::hashFields(seed, set.timeline, set.search);
}

void to_json(nlohmann::ordered_json& j, const ShortcutSet& set) {
  j = nlohmann::ordered_json::object();
  j["timeline"] = set.timeline;
  j["search"] = set.search;
}

void from_json(const nlohmann::json& j, ShortcutSet& set) {
  json_read::object(j);
  ShortcutSet read{j.at("timeline").get<GlobalShortcut>(), j.at("search").get<GlobalShortcut>()};
  set = std::move(read);
}

}  // namespace tovi::model
