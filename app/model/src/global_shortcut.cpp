#include "tovi/model/global_shortcut.h"

#include <algorithm>

#include "json_read.h"
#include "raw_values.h"
#include "tovi/model/decoding_error.h"
#include "tovi/model/hash.h"

namespace tovi::model {

namespace {

struct SpecialKey {
  std::uint16_t code;
  const char* cap;
  const char* spoken;
};

// Key codes of F1 to F20, in order.
constexpr std::array<std::uint16_t, 20> functionKeyCodes{
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

// Named keys by code. The key Apple labels "delete" is Backspace on a PC keyboard, and its
// forward delete is the PC's Delete.
constexpr std::array<SpecialKey, 15> namedKeys{{
    {49, "Space", "Space"},
    {36, "Return", "Return"},
    {76, "Enter", "Enter"},
    {48, "Tab", "Tab"},
    {51, "Backspace", "Backspace"},
    {117, "Delete", "Delete"},
    {53, "Escape", "Escape"},
    {123, "\u2190", "Left Arrow"},
    {124, "\u2192", "Right Arrow"},
    {125, "\u2193", "Down Arrow"},
    {126, "\u2191", "Up Arrow"},
    {115, "Home", "Home"},
    {119, "End", "End"},
    {116, "Page Up", "Page Up"},
    {121, "Page Down", "Page Down"},
}};

struct KeyTexts {
  QString cap;
  QString spoken;
};

std::optional<KeyTexts> specialKey(std::uint16_t code) {
  for (const SpecialKey& k : namedKeys) {
    if (k.code == code) return KeyTexts{QString::fromUtf8(k.cap), QString::fromUtf8(k.spoken)};
  }
  const auto* f = std::find(functionKeyCodes.begin(), functionKeyCodes.end(), code);
  if (f != functionKeyCodes.end()) {
    const QString name = QStringLiteral("F%1").arg(f - functionKeyCodes.begin() + 1);
    return KeyTexts{name, name};
  }
  return std::nullopt;
}

}  // namespace

std::vector<GlobalShortcut::Modifiers::Part> GlobalShortcut::Modifiers::parts() const {
  struct Member {
    Modifiers bit;
    const char* glyph;
    const char* keyName;
    const char* spoken;
  };
  static constexpr std::array<Member, 4> members{{
      {control, "Ctrl", "ctrl", "Ctrl"},
      {option, "Alt", "alt", "Alt"},
      {shift, "Shift", "shift", "Shift"},
      {command, "Super", "super", "Super"},
  }};
  std::vector<Part> result;
  for (const Member& m : members) {
    if (contains(m.bit))
      result.push_back(
          {QString::fromUtf8(m.glyph), QString::fromUtf8(m.keyName), QString::fromUtf8(m.spoken)});
  }
  return result;
}

QString GlobalShortcut::keyName(std::uint16_t keyCode, const QString& character) {
  if (auto special = specialKey(keyCode)) return special->cap;
  const QString trimmed = character.trimmed();
  if (!trimmed.isEmpty()) return trimmed.toUpper();
  return QStringLiteral("Key %1").arg(keyCode);
}

std::vector<QString> GlobalShortcut::keys() const {
  std::vector<QString> result;
  for (const auto& part : modifiers.parts()) result.push_back(part.glyph);
  result.push_back(key);
  return result;
}

QString GlobalShortcut::menuText() const {
  QString text;
  for (const QString& k : keys()) {
    if (!text.isEmpty()) text += QLatin1Char('+');
    text += k;
  }
  return text;
}

QString GlobalShortcut::spokenText() const {
  std::vector<QString> words;
  for (const auto& part : modifiers.parts()) words.push_back(part.spoken);
  const auto special = specialKey(keyCode);
  words.push_back(special ? special->spoken : key);
  if (words.size() == 1) return words.front();
  QString text;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (i > 0) text += QStringLiteral(", ");
    text += words[i];
  }
  return text + QStringLiteral(" and ") + words.back();
}

bool GlobalShortcut::isFunctionKey() const {
  return std::find(functionKeyCodes.begin(), functionKeyCodes.end(), keyCode) !=
         functionKeyCodes.end();
}

QString rawValue(GlobalShortcut::Action action) {
  return action == GlobalShortcut::Action::timeline ? QStringLiteral("timeline")
                                                    : QStringLiteral("search");
}

std::optional<GlobalShortcut::Action> shortcutActionFromRaw(const QString& raw) {
  return fromRawValue(allShortcutActions, raw);
}

QString title(GlobalShortcut::Action action) {
  return action == GlobalShortcut::Action::timeline ? QStringLiteral("Open timeline")
                                                    : QStringLiteral("Search everything");
}

std::size_t qHash(GlobalShortcut::Modifiers modifiers, std::size_t seed) {
  return detail::hashFields(seed, modifiers.rawValue);
}

std::size_t qHash(const GlobalShortcut& s, std::size_t seed) {
  return detail::hashFields(seed, s.keyCode, s.modifiers, s.key);
}

void to_json(nlohmann::ordered_json& j, const GlobalShortcut& s) {
  j = nlohmann::ordered_json::object();
  j["keyCode"] = s.keyCode;
  j["modifiers"] = s.modifiers.rawValue;
  j["key"] = s.key.toStdString();
}

void from_json(const nlohmann::json& j, GlobalShortcut& s) {
  json_read::object(j);
  GlobalShortcut read;
  read.keyCode = static_cast<std::uint16_t>(json_read::integer(j.at("keyCode"), 0, 0xFFFF));
  read.modifiers = GlobalShortcut::Modifiers(json_read::integer(j.at("modifiers")));
  read.key = json_read::string(j.at("key"));
  s = std::move(read);
}

void to_json(nlohmann::ordered_json& j, GlobalShortcut::Modifiers modifiers) {
  j = modifiers.rawValue;
}

void from_json(const nlohmann::json& j, GlobalShortcut::Modifiers& modifiers) {
  modifiers = GlobalShortcut::Modifiers(json_read::integer(j));
}

void to_json(nlohmann::ordered_json& j, GlobalShortcut::Action action) {
  j = rawValue(action).toStdString();
}

void from_json(const nlohmann::json& j, GlobalShortcut::Action& action) {
  const QString raw = json_read::string(j);
  auto a = shortcutActionFromRaw(raw);
  if (!a) throw DecodingError("Unknown shortcut action \"" + raw.toStdString() + "\".");
  action = *a;
}

}  // namespace tovi::model
