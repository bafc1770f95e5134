// Families, actions, the stick's thresholds and the sending rule.
#include "gamepad/gamepad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolva::gamepad {
namespace {

// Known vendors come with names that are empty, match no word or point to another family, so the
// right answer can only come from the vendor. 0x1234 is in no vendor row, which leaves the name to
// decide.
TEST(Family, GoesByVendorFirstThenByTheFirstWordFoundInTheName) {
  struct Case {
    std::uint16_t vendor;
    std::string_view name;
    Family want;
  };
  // Upper-case names check the lowering, and "X-box" checks that words match literally: the hyphen
  // breaks up "xbox" and no other word fits.
  const Case cases[] = {
      {0x045E, "", Family::xbox},
      {0x28DE, "Steam Virtual Gamepad", Family::xbox},
      {0x054C, "Pro Controller", Family::playstation},  // the vendor wins over the name
      {0x054C, "", Family::playstation},
      {0x057E, "Xbox Wireless", Family::nintendo},
      {0x1234, "8BitDo PRO CONTROLLER", Family::nintendo},
      {0x1234, "Steam Deck", Family::xbox},
      {0x1234, "Sony DualSense Wireless", Family::playstation},
      {0x1234, "DUALSHOCK 4", Family::playstation},
      {0x1234, "PS5 pad", Family::playstation},
      {0x1234, "Joy-Con (L)", Family::nintendo},
      {0x1234, "Xbox-style pad for Switch", Family::xbox},  // the earlier test wins
      {0x1234, "Switch pad", Family::nintendo},
      {0x0000, "USB Gamepad", Family::generic},
      {0x1234, "", Family::generic},
      {0x1234, "X-box", Family::generic},
  };
  for (const auto& c : cases)
    EXPECT_EQ(family(c.vendor, c.name), c.want) << std::hex << c.vendor << " " << c.name;
}

TEST(Family, NamesAreThePagesOwn) {
  EXPECT_EQ(name(Family::xbox), "xbox");
  EXPECT_EQ(name(Family::playstation), "playstation");
  EXPECT_EQ(name(Family::nintendo), "nintendo");
  EXPECT_EQ(name(Family::generic), "generic");
}

// The text is compared whole, so key order counts. ordered_json keeps the order of insertion,
// where plain nlohmann::json would sort family before pressed.
TEST(Input, WritesActionPressedAndFamilyInThatOrder) {
  nlohmann::ordered_json j = Input{"confirm", true, Family::playstation};
  EXPECT_EQ(j.dump(), R"({"action":"confirm","pressed":true,"family":"playstation"})");
}

using P = std::vector<Pair>;
using Dir = Stick::Direction;

// A case plays its steps on one Stick, and each step names exactly the pairs that call must
// return; an empty list means nothing changed.
TEST(Stick, PressesAtSixTenthsAndReleasesOnlyBelowThirtyFiveHundredths) {
  struct Step {
    Dir axis;
    float value;
    P want;
  };
  struct Case {
    std::string_view what;
    std::vector<Step> steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The boundaries differ: -0.6 itself presses, while -0.35 itself still holds, as a release needs
  // a magnitude strictly below 0.35. The literals are floats like the thresholds, so these
  // comparisons are exact.
  const Case cases[] = {
      {"press, hold, release", {{Dir::horizontal, 0.7f, {{"right", true}}}, {Dir::horizontal, 0.5f, {}},
                                {Dir::horizontal, 0.3f, {{"right", false}}}}},
      {"a flip releases first", {{Dir::horizontal, 0.7f, {{"right", true}}},
                                 {Dir::horizontal, -0.7f, {{"right", false}, {"left", true}}}}},
      {"positive is up", {{Dir::vertical, 0.65f, {{"up", true}}}, {Dir::vertical, -0.6f, {{"up", false}, {"down", true}}}}},
      {"exactly at the thresholds", {{Dir::vertical, -0.6f, {{"down", true}}}, {Dir::vertical, -0.35f, {}},
                                     {Dir::vertical, -0.3499f, {{"down", false}}}}},
      {"no repeat while held", {{Dir::horizontal, 0.6f, {{"right", true}}}, {Dir::horizontal, 1.0f, {}},
                                {Dir::horizontal, 0.61f, {}}}},
      {"nothing held, nothing released", {{Dir::horizontal, 0.0f, {}}, {Dir::horizontal, 0.5f, {}}}},
      {"the axes are apart", {{Dir::horizontal, -1.0f, {{"left", true}}}, {Dir::vertical, 1.0f, {{"up", true}}},
                              {Dir::vertical, 0.0f, {{"up", false}}}, {Dir::horizontal, -0.9f, {}}}},
      {"not a number changes nothing", {{Dir::horizontal, 0.8f, {{"right", true}}}, {Dir::horizontal, nan, {}},
                                        {Dir::horizontal, 0.1f, {{"right", false}}}}},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh stick, or a direction still held at the end of one, such as left in
    // "the axes are apart", would show up in the next.
    Stick stick;
    int i = 0;
    for (const auto& step : c.steps) EXPECT_EQ(stick.update(step.axis, step.value), step.want) << c.what << " step " << i++;
  }
}

// The pad field keeps its default, since pairs_for reads only the control and leaves the family to
// the caller.
PadEvent button(PadEvent::Kind kind, Button b, bool repeat = false) {
  PadEvent e;
  e.kind = kind;
  e.button = b;
  e.repeat = repeat;
  return e;
}
PadEvent axis(Axis a, float value) {
  PadEvent e;
  e.kind = PadEvent::Kind::axis;
  e.axis = a;
  e.value = value;
  return e;
}

TEST(PairsFor, MapsTheNavigationButtonsByPositionAndNothingElse) {
  using K = PadEvent::Kind;
  struct Case {
    Button button;
    std::string_view action;  // empty: none
  };
  // The rows cover every value of Button, so a newly added button needs a row here to be checked.
  const Case cases[] = {
      {Button::south, "confirm"}, {Button::east, "back"},         {Button::west, "west"},
      {Button::north, "north"},   {Button::left_shoulder, "previous"}, {Button::right_shoulder, "next"},
      {Button::start, "start"},   {Button::dpad_up, "up"},        {Button::dpad_down, "down"},
      {Button::dpad_left, "left"}, {Button::dpad_right, "right"}, {Button::back, ""},
      {Button::guide, ""},        {Button::left_stick, ""},       {Button::right_stick, ""},
      {Button::other, ""},
  };
  for (const auto& c : cases) {
    Stick stick;
    const P down = c.action.empty() ? P{} : P{{c.action, true}};
    const P up = c.action.empty() ? P{} : P{{c.action, false}};
    EXPECT_EQ(pairs_for(button(K::button_down, c.button), stick), down) << c.action;
    EXPECT_EQ(pairs_for(button(K::button_up, c.button), stick), up) << c.action;
    // A repeat gives nothing even for a button with an action, so a held confirm is not sent
    // twice.
    EXPECT_EQ(pairs_for(button(K::button_down, c.button, true), stick), P{}) << "repeat " << c.action;
  }
}

TEST(PairsFor, OnlyTheLeftStickMovesAndOtherEventsGiveNothing) {
  // One stick serves the whole test. The first six events must leave it untouched: had the right
  // stick moved it, the later -0.9 would return an extra release, or nothing at all.
  Stick stick;
  EXPECT_EQ(pairs_for(axis(Axis::right_x, 1.0f), stick), P{});
  EXPECT_EQ(pairs_for(axis(Axis::right_y, -1.0f), stick), P{});
  EXPECT_EQ(pairs_for(axis(Axis::left_trigger, 1.0f), stick), P{});
  EXPECT_EQ(pairs_for(axis(Axis::right_trigger, 1.0f), stick), P{});
  EXPECT_EQ(pairs_for(axis(Axis::other, 1.0f), stick), P{});
  EXPECT_EQ(pairs_for(PadEvent{}, stick), P{});
  EXPECT_EQ(pairs_for(axis(Axis::left_x, -0.9f), stick), (P{{"left", true}}));
  EXPECT_EQ(pairs_for(axis(Axis::left_y, -0.9f), stick), (P{{"down", true}}));
  // Centering one axis releases left alone; down is still held in the other slot.
  EXPECT_EQ(pairs_for(axis(Axis::left_x, 0.0f), stick), (P{{"left", false}}));
}

// Answers with preset flags and records what send asks and emits. The recording fields are mutable
// because Target's methods are const.
class FakeTarget final : public Target {
 public:
  bool running = false;
  bool focused = true;
  mutable int focus_queries = 0;
  mutable std::vector<std::string> sent;
  bool game_running() const override { return running; }
  bool main_focused() const override {
    ++focus_queries;
    return focused;
  }
  void emit(const nlohmann::ordered_json& payload) const override { sent.push_back(payload.dump()); }
};

TEST(Send, SendsReleasesAlwaysAndPressesOnlyToAFocusedWindowWhileTheGameIsNotRunning) {
  // Stick::update gives these pairs for a flip from right to left; the release must still go out
  // when the press is held back.
  const P pairs{{"right", false}, {"left", true}};
  const std::string release = R"({"action":"right","pressed":false,"family":"nintendo"})";
  const std::string press = R"({"action":"left","pressed":true,"family":"nintendo"})";
  struct Case {
    bool running, focused;
    std::vector<std::string> want;
  };
  // The second row blocks the press by focus alone and the third by the running game alone.
  const Case cases[] = {
      {false, true, {release, press}},
      {false, false, {release}},
      {true, true, {release}},
      {true, false, {release}},
  };
  for (const auto& c : cases) {
    FakeTarget target;
    target.running = c.running;
    target.focused = c.focused;
    send(target, Family::nintendo, pairs);
    EXPECT_EQ(target.sent, c.want) << "running " << c.running << " focused " << c.focused;
  }
}

// Such lists are ordinary, as a stick motion that changes no direction gives one. The counter
// shows that the window's focus was not asked for.
TEST(Send, AnEmptyListAsksNothing) {
  FakeTarget target;
  send(target, Family::xbox, {});
  EXPECT_TRUE(target.sent.empty());
  EXPECT_EQ(target.focus_queries, 0);
}

}  // namespace
}  // namespace tolva::gamepad
