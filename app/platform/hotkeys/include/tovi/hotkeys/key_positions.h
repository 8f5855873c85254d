#pragma once
// Stored shortcuts name keys by the virtual key code of the Apple keyboard layout (49 is Space).
// The same physical key on a PC keyboard has an XKB key name ("SPCE"); the server's keymap
// turns that name into its own key code.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovi::hotkeys {

// The XKB name of the key at the position of the given Apple virtual key code; none for a code
// with no PC counterpart.
std::optional<std::string_view> xkbKeyName(std::uint16_t appleKeyCode);
// The other way round, from the same table: the Apple virtual key code of the key at the position
// the XKB key name denotes; none for a key the Apple layout lacks.
std::optional<std::uint16_t> appleKeyCode(std::string_view xkbName);

}  // namespace tovi::hotkeys
