/*
 * Remaps a game pad's buttons and triggers through a table of 16 entries, where entry i names the
 * control that physical control i acts as. CurrentPadLayout builds the table from the flags, and
 * ApplyPadLayout rewrites a pad state with it in place. ParsePadLayout and FormatPadLayout convert
 * between the table and its comma-separated text; text that does not parse yields the identity
 * layout, so a bad setting leaves the pad as it was.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "rex/input/input_system.h"
#include "rex/sdk_flags.h"

namespace rex::input {
namespace {

// The position in this list is the PadControl value and the index into kControlBits, so the three
// must keep one order. The names are also the words a saved layout is made of.
constexpr std::string_view kControlNames[16] = {"A",  "B",  "X",    "Y",     "LB", "RB",   "LT",   "RT",
                                                "LS", "RS", "Back", "Start", "Up", "Down", "Left", "Right"};

// The button bit of each control; 0 for the two triggers.
constexpr std::uint16_t kControlBits[16] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0100, 0x0200, 0, 0,
                                            0x0040, 0x0080, 0x0020, 0x0010, 0x0001, 0x0002, 0x0004, 0x0008};
constexpr std::size_t kLeftTrigger = static_cast<std::size_t>(PadControl::kLeftTrigger);
constexpr std::size_t kRightTrigger = static_cast<std::size_t>(PadControl::kRightTrigger);
// A trigger pulled past this presses the button it acts as.
constexpr std::uint8_t kTriggerPressed = 30;

}  // namespace

PadLayout IdentityPadLayout() {
  PadLayout layout{};
  for (std::size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<PadControl>(i);
  return layout;
}

PadLayout CurrentPadLayout() {
  if (!FLAGS_pad_custom_storage_()) return IdentityPadLayout();
  return ParsePadLayout(cvar::GetFlagByName("pad_remap"));
}

void ApplyPadLayout(const PadLayout& layout, X_INPUT_GAMEPAD& pad) {
  // The output is rebuilt from this copy; reading pad itself would mix in controls already
  // remapped. Fields other than the buttons and triggers are not touched.
  const X_INPUT_GAMEPAD held = pad;
  pad.buttons = 0;
  pad.left_trigger = 0;
  pad.right_trigger = 0;
  for (std::size_t c = 0; c < layout.size(); ++c) {
    std::uint8_t amount = 0;  // how far the physical control is in, 0..255
    // The triggers are picked out first because their bit is 0 and the button test could never see
    // them.
    if (c == kLeftTrigger) {
      amount = held.left_trigger;
    } else if (c == kRightTrigger) {
      amount = held.right_trigger;
    } else if (held.buttons & kControlBits[c]) {
      amount = 255;
    }
    if (amount == 0) continue;
    const auto acting = static_cast<std::size_t>(layout[c]);
    if (acting == kLeftTrigger) {
      // Several controls may act as one trigger, and the deepest wins: a button counts as 255, so
      // it beats a half-pulled trigger.
      pad.left_trigger = std::max(pad.left_trigger, amount);
    } else if (acting == kRightTrigger) {
      // A trigger acting as a trigger keeps its analog amount, with no threshold applied.
      pad.right_trigger = std::max(pad.right_trigger, amount);
    } else if (acting < 16 && (amount == 255 || amount > kTriggerPressed)) {
      pad.buttons |= kControlBits[acting];
    }
  }
  // Buttons no control stands for (the guide button) stay as they were.
  std::uint16_t mapped = 0;
  for (std::uint16_t bit : kControlBits) mapped |= bit;
  pad.buttons |= held.buttons & ~mapped;
}

std::string FormatPadLayout(const PadLayout& layout) {
  std::string text;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (i != 0) text += ',';
    const auto c = static_cast<std::size_t>(layout[i]);
    text += c < 16 ? kControlNames[c] : std::string_view("?");
  }
  return text;
}

PadLayout ParsePadLayout(std::string_view text) {
  PadLayout layout{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const std::size_t end = text.find(',', start);
    // The last name, and no earlier one, must run to the end of the text, so exactly 15 commas are
    // accepted.
    if ((end == std::string_view::npos) != (i + 1 == layout.size())) return IdentityPadLayout();
    const std::string_view name = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    std::size_t c = 0;
    while (c < 16 && kControlNames[c] != name) ++c;
    if (c == 16) return IdentityPadLayout();
    layout[i] = static_cast<PadControl>(c);
    // After the last name end is npos and this wraps to 0, but the loop is over by then.
    start = end + 1;
  }
  return layout;
}

}  // namespace rex::input
