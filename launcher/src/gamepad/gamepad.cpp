/*
 * Turns pad events into named navigation actions and passes them on as JSON payloads. A button
 * gets its action from a table; a left stick axis goes through Stick, which remembers the
 * direction held and yields only changes. The caller takes the pairs from pairs_for and gives them
 * to send with the pad's family, which is worked out separately and changes no action. Only the
 * Stick carries state from one event to the next.
 */
#include "gamepad/gamepad.h"

#include <array>
#include <cmath>
#include <utility>

namespace tolva::gamepad {
namespace {

constexpr float kPress = 0.6f;
constexpr float kRelease = 0.35f;

struct VendorFamily {
  std::uint16_t vendor;
  Family family;
};
constexpr std::array kVendors{
    VendorFamily{0x045E, Family::xbox},         // Microsoft
    VendorFamily{0x28DE, Family::xbox},         // Valve
    VendorFamily{0x054C, Family::playstation},  // Sony
    VendorFamily{0x057E, Family::nintendo},     // Nintendo
};

struct NameFamily {
  std::string_view word;
  Family family;
};
// In the order they are tried: an earlier word wins.
constexpr std::array kNames{
    NameFamily{"xbox", Family::xbox},
    NameFamily{"steam deck", Family::xbox},
    NameFamily{"dualsense", Family::playstation},
    NameFamily{"dualshock", Family::playstation},
    NameFamily{"playstation", Family::playstation},
    NameFamily{"ps4", Family::playstation},
    NameFamily{"ps5", Family::playstation},
    NameFamily{"pro controller", Family::nintendo},
    NameFamily{"joy-con", Family::nintendo},
    NameFamily{"nintendo", Family::nintendo},
    NameFamily{"switch", Family::nintendo},
};

struct ButtonAction {
  Button button;
  std::string_view action;
};
// Buttons left out of this table, such as back and guide, give no action. sdl_controls.h has its
// own kButtons in the enclosing namespace, so including it here would make the name ambiguous in
// action_of.
constexpr std::array kButtons{
    ButtonAction{Button::south, "confirm"},
    ButtonAction{Button::east, "back"},
    ButtonAction{Button::west, "west"},
    ButtonAction{Button::north, "north"},
    ButtonAction{Button::left_shoulder, "previous"},
    ButtonAction{Button::right_shoulder, "next"},
    ButtonAction{Button::start, "start"},
    ButtonAction{Button::dpad_up, "up"},
    ButtonAction{Button::dpad_down, "down"},
    ButtonAction{Button::dpad_left, "left"},
    ButtonAction{Button::dpad_right, "right"},
};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string_view name(Family family) {
  switch (family) {
    case Family::xbox: return "xbox";
    case Family::playstation: return "playstation";
    case Family::nintendo: return "nintendo";
    case Family::generic: break;
  }
  return "generic";
}

Family family(std::uint16_t vendor, std::string_view pad_name) {
  for (const auto& v : kVendors)
    if (v.vendor == vendor) return v.family;
  // The words in kNames are lower case, so only the pad's name needs lowering: "PS5 pad" becomes
  // "ps5 pad" and matches "ps5".
  const std::string lower = ascii_lower(pad_name);
  for (const auto& n : kNames)
    if (lower.find(n.word) != std::string::npos) return n.family;
  return Family::generic;
}

void to_json(nlohmann::ordered_json& j, const Input& input) {
  j = nlohmann::ordered_json{{"action", input.action}, {"pressed", input.pressed}, {"family", name(input.family)}};
}

std::vector<Pair> Stick::update(Direction axis, float value) {
  std::vector<Pair> pairs;
  // NaN fails the comparisons below too, so the held direction would stay either way; the early
  // return keeps that true if they are ever rewritten in negated form.
  if (std::isnan(value)) return pairs;
  const bool horizontal = axis == Direction::horizontal;
  // The views kept here point at string literals, which live as long as the program, so they need
  // no copy.
  std::string_view& held = held_[horizontal ? 0 : 1];
  std::string_view wanted;
  if (value >= kPress) wanted = horizontal ? "right" : "up";
  else if (value <= -kPress) wanted = horizontal ? "left" : "down";

  // From 0.35 up to 0.6 neither branch acts: after 0.7 has pressed right, 0.5 gives nothing and
  // 0.3 releases it.
  if (!wanted.empty()) {
    if (wanted == held) return pairs;
    // A jump from 0.7 to -0.7 skips the middle, so right is released before left is pressed.
    if (!held.empty()) pairs.push_back({held, false});
    pairs.push_back({wanted, true});
    held = wanted;
  } else if (std::fabs(value) < kRelease && !held.empty()) {
    pairs.push_back({held, false});
    held = {};
  }
  return pairs;
}

std::string_view action_of(Button button) {
  for (const auto& b : kButtons)
    if (b.button == button) return b.action;
  return {};
}

std::vector<Pair> pairs_for(const PadEvent& event, Stick& stick) {
  switch (event.kind) {
    case PadEvent::Kind::button_down:
    case PadEvent::Kind::button_up: {
      const auto action = action_of(event.button);
      // A repeated press ends here, so a held button gives one press until it is let go.
      if (action.empty() || event.repeat) return {};
      return {Pair{action, event.kind == PadEvent::Kind::button_down}};
    }
    case PadEvent::Kind::axis:
      if (event.axis == Axis::left_x) return stick.update(Stick::Direction::horizontal, event.value);
      if (event.axis == Axis::left_y) return stick.update(Stick::Direction::vertical, event.value);
      return {};
    case PadEvent::Kind::other: break;
  }
  return {};
}

void send(const Target& target, Family family, std::span<const Pair> pairs) {
  if (pairs.empty()) return;
  // Releases still go out while the game runs: a direction held as it starts
  // would otherwise stay pressed in the pages afterwards.
  const bool running = target.game_running();
  for (const auto& pair : pairs) {
    // Focus is asked only for a press with no game running, and anew for each such press.
    if (pair.pressed && (running || !target.main_focused())) continue;
    nlohmann::ordered_json payload = Input{std::string(pair.action), pair.pressed, family};
    target.emit(payload);
  }
}

}  // namespace tolva::gamepad
