#pragma once
// Keys as the window reports them: SDL scancode numbers (positions, not
// layout letters), plus the mouse buttons and wheel a binding may name.
#include <cstdint>
#include <optional>
#include <string_view>

namespace rex::ui {

enum class VirtualKey : std::uint16_t {
  kNone = 0,
  // 1..511: SDL_Scancode values.
  kMouseLeft = 0x200,
  kMouseRight,
  kMouseMiddle,
  kMouse4,
  kMouse5,
  kWheelUp,
  kWheelDown,
};

constexpr VirtualKey KeyFromScancode(int scancode) {
  return scancode > 0 && scancode < 0x200 ? static_cast<VirtualKey>(scancode) : VirtualKey::kNone;
}

// The key-name table shared by binds and keyboard bindings ("F3", "Backtick",
// "LMB", ...). Names that mean either side ("Shift") give the left key.
std::optional<VirtualKey> KeyFromName(std::string_view name);
// The canonical name of a key; empty when the table has none.
std::string_view KeyName(VirtualKey key);
// True when `pressed` is the key `name` stands for ("Shift" matches both sides).
bool KeyNameMatches(std::string_view name, VirtualKey pressed);

}  // namespace rex::ui
