#pragma once
// One system-wide keyboard shortcut as the user recorded it. The stored identity is the
// virtual key code of the Apple keyboard layout (49 Space, 53 Escape) and the modifier bits
// 1/2/4/8; the hot-key layer maps them to the Linux keyboard by key position. Texts follow the
// Linux keyboard: Ctrl, Alt, Shift and Super.
#include <QtCore/QString>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovi::model {

struct GlobalShortcut {
  // A set of modifier keys over a raw integer; bits beyond the four members are kept unchanged.
  struct Modifiers {
    std::int64_t rawValue = 0;

    static const Modifiers control;  // 1, shown "Ctrl"
    static const Modifiers option;   // 2, shown "Alt"
    static const Modifiers shift;    // 4, shown "Shift"
    static const Modifiers command;  // 8, shown "Super"

    // How one member is shown: its key-cap text, the lowercase word beside it, and its spoken name.
    struct Part {
      QString glyph;
      QString keyName;
      QString spoken;
      friend bool operator==(const Part&, const Part&) = default;
    };

    constexpr Modifiers() = default;
    constexpr explicit Modifiers(std::int64_t raw) : rawValue(raw) {}

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(Modifiers m) const { return (rawValue & m.rawValue) == m.rawValue; }
    constexpr bool isSubset(Modifiers of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(Modifiers of) const { return of.isSubset(*this); }
    constexpr bool isDisjoint(Modifiers with) const { return (rawValue & with.rawValue) == 0; }
    constexpr void insert(Modifiers m) { rawValue |= m.rawValue; }
    constexpr void remove(Modifiers m) { rawValue &= ~m.rawValue; }
    friend constexpr Modifiers operator|(Modifiers a, Modifiers b) {
      return Modifiers(a.rawValue | b.rawValue);
    }
    friend constexpr Modifiers operator&(Modifiers a, Modifiers b) {
      return Modifiers(a.rawValue & b.rawValue);
    }
    friend constexpr Modifiers operator^(Modifiers a, Modifiers b) {
      return Modifiers(a.rawValue ^ b.rawValue);
    }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;

    // The members in the set, always in the order control, option, shift, command.
    std::vector<Part> parts() const;
  };

  // What a shortcut does.
  enum class Action { timeline, search };

  static constexpr std::uint16_t escapeKeyCode = 53;

  std::uint16_t keyCode = 0;
  Modifiers modifiers;
  QString key;  // the key-cap text keyName() gave when the shortcut was recorded

  // The key-cap text for a key code and the character the key types without modifiers: the
  // named keys (Space, arrows, F1 to F20...) by code, else the character trimmed and upper-cased
  // ("ß" gives "SS"), else "Key <code>".
  static QString keyName(std::uint16_t keyCode, const QString& character);

  // "Alt+Shift+Space": the modifiers' caps and the key, joined by "+".
  QString menuText() const;
  // ["Alt", "Shift", "Space"].
  std::vector<QString> keys() const;
  // "Alt, Shift and Space".
  QString spokenText() const;
  bool isSpace() const { return keyCode == 49; }
  bool isFunctionKey() const;

  friend bool operator==(const GlobalShortcut&, const GlobalShortcut&) = default;
};

inline constexpr GlobalShortcut::Modifiers GlobalShortcut::Modifiers::control{1};
inline constexpr GlobalShortcut::Modifiers GlobalShortcut::Modifiers::option{2};
inline constexpr GlobalShortcut::Modifiers GlobalShortcut::Modifiers::shift{4};
inline constexpr GlobalShortcut::Modifiers GlobalShortcut::Modifiers::command{8};

inline constexpr std::array<GlobalShortcut::Action, 2> allShortcutActions{
    GlobalShortcut::Action::timeline, GlobalShortcut::Action::search};

// "timeline", "search"; built back by exact, case-sensitive match.
QString rawValue(GlobalShortcut::Action action);
std::optional<GlobalShortcut::Action> shortcutActionFromRaw(const QString& raw);
// "Open timeline", "Search everything".
QString title(GlobalShortcut::Action action);

std::size_t qHash(GlobalShortcut::Modifiers modifiers, std::size_t seed = 0);
std::size_t qHash(const GlobalShortcut& shortcut, std::size_t seed = 0);

// JSON form {"keyCode": number, "modifiers": raw integer, "key": text}; reading needs all three.
// Modifiers alone are their raw integer, an action its raw text.
void to_json(nlohmann::ordered_json& j, const GlobalShortcut& shortcut);
void from_json(const nlohmann::json& j, GlobalShortcut& shortcut);
void to_json(nlohmann::ordered_json& j, GlobalShortcut::Modifiers modifiers);
void from_json(const nlohmann::json& j, GlobalShortcut::Modifiers& modifiers);
void to_json(nlohmann::ordered_json& j, GlobalShortcut::Action action);
void from_json(const nlohmann::json& j, GlobalShortcut::Action& action);

}  // namespace tovi::model
