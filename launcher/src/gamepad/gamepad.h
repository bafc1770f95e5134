// The controller's side of the launcher's front end: which family a pad
// belongs to, the navigation actions its buttons and left stick give, and the
// rule for handing them to the pages as "gamepad-input" events.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::gamepad {

enum class Family { xbox, playstation, nintendo, generic };
std::string_view name(Family family);

// By USB vendor first, then by words in the pad's name; 0 is an unknown vendor.
Family family(std::uint16_t vendor, std::string_view pad_name);

// One action going down or up; the names are the pages' ("confirm", "up", ...).
struct Pair {
  std::string_view action;
  bool pressed = false;
  bool operator==(const Pair&) const = default;
};

// The payload of one "gamepad-input" event.
struct Input {
  std::string action;
  bool pressed = false;
  Family family = Family::generic;
};
void to_json(nlohmann::ordered_json& j, const Input& input);

// Controls by position on the pad (south is A on an Xbox pad).
enum class Button {
  south, east, west, north, left_shoulder, right_shoulder, start, back, guide,
  left_stick, right_stick, dpad_up, dpad_down, dpad_left, dpad_right, other,
};
enum class Axis { left_x, left_y, right_x, right_y, left_trigger, right_trigger, other };

struct PadInfo {
  std::uint16_t vendor = 0;
  std::string name;
};

// One event as a pad library reports it. Axis values run from -1 to 1, and
// the vertical axes count up as positive.
struct PadEvent {
  enum class Kind { button_down, button_up, axis, other };
  Kind kind = Kind::other;
  PadInfo pad;
  Button button = Button::other;
  bool repeat = false;  // a held button reported again
  Axis axis = Axis::other;
  float value = 0;
};

// The left stick's held direction per axis, shared by every pad.
class Stick {
 public:
  enum class Direction { horizontal, vertical };
  // Presses at 0.6 and releases only below 0.35, so a stick resting near the
  // threshold does not chatter.
  std::vector<Pair> update(Direction axis, float value);

 private:
  std::string_view held_[2];
};

// The action of a button, or empty when it gives none.
std::string_view action_of(Button button);

// The pairs that one event gives.
std::vector<Pair> pairs_for(const PadEvent& event, Stick& stick);

// Where the pairs go: the launcher's window and pages, or a test double.
class Target {
 public:
  virtual ~Target() = default;
  virtual bool game_running() const = 0;
  virtual bool main_focused() const = 0;  // a window missing or not answering counts as unfocused
  virtual void emit(const nlohmann::ordered_json& payload) const = 0;  // failures are dropped
};

inline constexpr std::string_view kEvent = "gamepad-input";

// Releases always go out, so that nothing stays held in the pages; presses
// only while the launcher window has the focus and the game is not running.
void send(const Target& target, Family family, std::span<const Pair> pairs);

}  // namespace tolva::gamepad
