// The controls menu: its tables and texts, each page's steps, the captures
// with their conflicts, and the frame's input from keyboard and pad.
#include <cstring>

#include "dialog_fixture.h"
#include "menu_dialogs/controls_menu.h"
#include "menu_dialogs/controls_rows.h"

// The settings tests reach flags by name only, which gives the linker no reason to pull in their
// definitions. Calling this flag's storage accessor does.
REX_DECLARE_FLAG(double, mnk_aim_sensitivity);

namespace tolva {
namespace {

using controls::BindSlots;
using controls::JoinSlots;
using rex::input::PadControl;
using script::MenuSound;
using Actions = ControlsMenu::Actions;

TEST(ControlsRows, BindingTextSplitsIntoTwoSlotsAndJoinsBack) {
  struct Case {
    const char* text;
    const char* slot0;
    const char* slot1;
  };
  // Empty pieces are dropped and later ones move up, so ",B" gives "B" in slot 0 and nothing in
  // slot 1. Spaces around a token are trimmed, and a third token is ignored.
  const Case cases[] = {
      {"", "", ""},       {"A", "A", ""},     {"A,B", "A", "B"},  {" A , B ", "A", "B"},
      {",B", "B", ""},    {"A,B,C", "A", "B"}, {"A,", "A", ""},   {"LMB,Numpad5", "LMB", "Numpad5"},
  };
  for (const Case& c : cases) {
    const auto slots = BindSlots(c.text);
    EXPECT_EQ(slots[0], c.slot0) << c.text;
    EXPECT_EQ(slots[1], c.slot1) << c.text;
  }
  // An empty slot is left out together with its comma. A key held only in slot 1 therefore lands
  // in slot 0 when the text is split again.
  EXPECT_EQ(JoinSlots({"A", ""}), "A");
  EXPECT_EQ(JoinSlots({"", "B"}), "B");
  EXPECT_EQ(JoinSlots({"A", "B"}), "A,B");
  EXPECT_EQ(JoinSlots({"", ""}), "");
}

TEST(ControlsRows, KeyLabelsAndDescriptions) {
  const controls::ControlsMenuTexts en = controls::LocalizedTexts(1);
  // Different spellings of one key share a label. "Numpad" is handled as a prefix: with nothing
  // after it, the label is "Num " with its trailing space.
  const std::pair<const char*, std::string> labels[] = {
      {"", "-"},          {"MB4", "Side 1"},        {"Mouse4", "Side 1"}, {"XButton1", "Side 1"},
      {"NumpadPlus", "Num Plus"}, {"Numpad", "Num "}, {"Backtick", "`"},  {"Space", "Space"},
      {"W", "W"},         {"Ctrl", "Ctrl"},         {"Control", "Ctrl"},  {"WheelDown", "Wheel down"},
  };
  for (const auto& [token, label] : labels) EXPECT_EQ(controls::KeyLabel(token, en), label) << token;
  EXPECT_EQ(controls::KeyLabel("LMB", controls::LocalizedTexts(3)), "Linksklick");

  using controls::SplitDescription;
  // The text is cut at the first line break only, so "One\nTwo\nThree" keeps "Two\nThree"
  // together. Brackets are removed only where they enclose a whole line: "(Options)" at the end of
  // a longer line stays, and so does a lone "(".
  const std::tuple<std::string, std::string, std::string> splits[] = {
      {"  (Word)  ", "Word", ""},
      {"()", "", ""},
      {"(", "(", ""},
      {"Main\r\n(second)", "Main", "second"},
      {"/ Move", "/ Move", ""},
      {"Start / Pause (Options)", "Start / Pause (Options)", ""},
      {"One\nTwo\nThree", "One", "Two\nThree"},
      {"(Click to Cover Crouch)\n(Aim & Click to Mark Target)", "Click to Cover Crouch", "Aim & Click to Mark Target"},
  };
  for (const auto& [text, main_line, second] : splits) {
    EXPECT_EQ(SplitDescription(text), std::make_pair(main_line, second)) << text;
  }
  // The alternate scheme's fallback texts on the A and right stick click rows.
  const menu::GameControlsTexts none;
  const auto layout = rex::input::IdentityPadLayout();
  EXPECT_EQ(controls::PadRowDescription(none, controls::kPadRows[11], 1, layout),
            std::make_pair(std::string("Take Cover/Mantle"), std::string()));
  EXPECT_EQ(controls::PadRowDescription(none, controls::kPadRows[13], 1, layout).first,
            "Point of Interest / Zoom / Execute");
  EXPECT_EQ(controls::PadRowDescription(none, controls::kPadRows[2], 0, layout).first, "Strafe / Move");
}

TEST(ControlsRows, EveryLanguageFillsEveryText) {
  for (unsigned language : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 100u, 101u}) {
    const controls::ControlsMenuTexts t = controls::LocalizedTexts(language);
    // The struct is read as an array of C strings, which works only while each of its members is a
    // const char*. In return, a text added later is checked here without being listed.
    const auto* fields = reinterpret_cast<const char* const*>(&t);
    for (std::size_t i = 0; i < sizeof(controls::ControlsMenuTexts) / sizeof(const char*); ++i) {
      ASSERT_NE(fields[i], nullptr) << "language " << language << " field " << i;
      EXPECT_GT(std::strlen(fields[i]), 0u) << "language " << language << " field " << i;
    }
    // The weapon label takes its number.
    EXPECT_NE(std::strstr(t.weapon, "%d"), nullptr) << language;
  }
  EXPECT_STREQ(controls::LocalizedTexts(10).keyboard_title, "KEYBOARD AND MOUSE");
  EXPECT_STREQ(controls::LocalizedTexts(1).close, "Back");
  EXPECT_STRNE(controls::LocalizedTexts(100).keyboard_title, controls::LocalizedTexts(101).keyboard_title);
  EXPECT_STRNE(controls::LocalizedTexts(100).keyboard_title, "KEYBOARD AND MOUSE");
}

class ControlsMenuTest : public testing::DialogBench {
 protected:
  // The menu is given the address of owner_ and clears it on closing, which is how the tests see
  // that it is gone. A test that leaves its menu open has to delete it.
  ControlsMenu* Open(ControlsMenu::Kind kind) {
    auto* menu = new ControlsMenu(&drawer_, &input_, &assignment_, kind, 1, nullptr, nullptr, &owner_);
    owner_ = menu;
    return menu;
  }
  std::atomic<ControlsMenu*> owner_{nullptr};
};

TEST_F(ControlsMenuTest, KeyboardSettingsStepClampAndCycle) {
  (void)FLAGS_mnk_aim_sensitivity_storage_();  // the input area's flag is linked
  ControlsMenu* menu = Open(ControlsMenu::kKeyboardMouse);
  menu->SelectForTesting(1, 0, 0);
  struct Case {
    int row;
    const char* start;
    int horizontal;
    const char* stored;
  };
  // Sliders move by 0.05 from the value they have, without rounding to a grid first: 1.03 becomes
  // 1.08. At a limit the value stays but is still written out, so 3.0 ends up as 3.00 in the
  // config. For the switch in row 3, left and right both flip it.
  const Case cases[] = {
      {0, "3.0", 1, "3.00"},   {0, "0.1", -1, "0.10"},  {0, "1.03", 1, "1.08"},
      {1, "1.0", -1, "0.95"},  {3, "false", 1, "true"}, {3, "true", 1, "false"}, {3, "true", -1, "false"},
      {4, "1.0", 1, "1.00"},   {4, "0.0", -1, "0.00"},
  };
  for (const Case& c : cases) {
    const char* cvar = controls::KeyboardSettings()[c.row].cvar;
    rex::cvar::SetFlagByName(cvar, c.start);
    menu->SelectForTesting(1, c.row, 0);
    Actions step;
    step.horizontal = c.horizontal;
    menu->HandleKeyboardSettings(step);
    // Slider values are compared as numbers because the flag's own text may be formatted
    // differently; the config text checked below must have exactly two decimals.
    if (controls::KeyboardSettings()[c.row].slider) {
      EXPECT_FLOAT_EQ(controls::CvarFloat(cvar), std::stof(c.stored)) << cvar << " from " << c.start;
    } else {
      EXPECT_EQ(Flag(cvar), c.stored) << cvar << " from " << c.start;
    }
    EXPECT_NE(ConfigText().find(std::string(cvar) + " = " + c.stored + "\n"), std::string::npos) << ConfigText();
  }
  // Rows wrap both ways.
  menu->SelectForTesting(1, 0, 0);
  // Up from row 0 gives 7, the last of eight rows, and down from there returns to 0.
  menu->HandleKeyboardSettings({.vertical = -1});
  EXPECT_EQ(menu->row(), 7);
  menu->HandleKeyboardSettings({.vertical = 1});
  EXPECT_EQ(menu->row(), 0);
  // Defaults: the default file beside the settings wins over the registered default.
  std::ofstream(dir_ / "tolva.default.toml") << "mnk_sensitivity = 2.5\nmnk_invert_y = \"true\"\n";
  // The temporary stream above has closed the file by the end of its statement, so the defaults
  // step reads complete contents. The quoted "true" must be accepted for a switch too.
  menu->HandleKeyboardSettings({.defaults = true});
  EXPECT_FLOAT_EQ(controls::CvarFloat("mnk_sensitivity"), 2.5f);
  EXPECT_EQ(Flag("mnk_invert_y"), "true");
  // The default file does not name this flag, so its registered default applies.
  EXPECT_FLOAT_EQ(controls::CvarFloat("mnk_mouse_acceleration"), 0.0f);
  EXPECT_NE(ConfigText().find("mnk_sensitivity = 2.5\n"), std::string::npos) << ConfigText();
  delete menu;
}

TEST_F(ControlsMenuTest, ControllerSettingsSnapWrapAndDefaults) {
  auto& profile = testing::Hooks().profile;
  for (int psid : {1, 2, 38, 39, 58, 375}) profile[psid] = 0;
  // The profile holds 32-bit words, so slider settings are stored as the bit pattern of a float.
  for (int psid : {368, 59}) profile[psid] = std::bit_cast<std::uint32_t>(0.52f);
  // 60 is missing: it cannot be read or written.
  ControlsMenu* menu = Open(ControlsMenu::kController);
  struct Case {
    int row;
    std::uint32_t start;
    int horizontal;
    std::uint32_t expected;
  };
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  // Unlike the keyboard sliders, these round to a multiple of 0.05 before stepping: 0.52 counts as
  // 0.50, giving 0.55 to the right and 0.45 to the left. A choice outside its range counts as 0,
  // so in row 7 a stored 7 becomes 1 going right and wraps to 3 going left.
  const Case cases[] = {
      {3, bits(0.52f), 1, bits(0.55f)}, {3, bits(0.52f), -1, bits(0.45f)}, {3, bits(1.0f), 1, bits(1.0f)},
      {3, bits(0.0f), -1, bits(0.0f)},  {7, 7, 1, 1},                      {7, 7, -1, 3},
      {7, 3, 1, 0},                     {6, 3, 1, 0},                      {2, 1, -1, 0},
  };
  for (const Case& c : cases) {
    const int psid = controls::ControllerSettings()[c.row].psid;
    profile[psid] = c.start;
    menu->SelectForTesting(1, c.row, 0);
    menu->HandleControllerSettings({.horizontal = c.horizontal});
    // Stepping may leave a rounding difference in the last bits, so sliders are compared as floats
    // and the other settings as exact words.
    if (controls::ControllerSettings()[c.row].slider) {
      EXPECT_FLOAT_EQ(std::bit_cast<float>(profile[psid]), std::bit_cast<float>(c.expected)) << "row " << c.row;
    } else {
      EXPECT_EQ(profile[psid], c.expected) << "row " << c.row;
    }
  }
  menu->SelectForTesting(1, 5, 0);
  menu->HandleControllerSettings({.horizontal = 1});  // setting 60 unreadable: nothing happens
  EXPECT_FALSE(profile.contains(60));
  // The defaults cover all the settings checked below, not just the selected row, and the missing
  // setting 60 does not stop the others from being written.
  menu->HandleControllerSettings({.defaults = true});
  EXPECT_EQ(profile[1], 3u);
  EXPECT_EQ(profile[375], 1u);
  EXPECT_EQ(profile[38], 0u);
  EXPECT_EQ(profile[368], bits(0.5f));
  delete menu;
}

TEST_F(ControlsMenuTest, CapturedKeyMovesOutOfTheRowThatHadIt) {
  // Forward on W, back on S, left "A,Q"; the capture replaces forward's first slot.
  struct Case {
    const char* name;
    int slot;
    int key;
    const char* forward;
    const char* back;
    const char* left;
  };
  // The captured key and the one it replaces trade places. With forward on W and left on "A,Q",
  // capturing Q gives forward Q and left "A,W". An empty slot has nothing to hand back, so
  // capturing S into forward's second slot leaves back with no key. A key the row already holds is
  // not doubled: W stays "W", not "W,W".
  const Case cases[] = {
      {"key of another row's second slot", 0, SDL_SCANCODE_Q, "Q", "S", "A,W"},
      {"key of another row's first slot", 0, SDL_SCANCODE_S, "S", "W", "A,Q"},
      {"empty slot takes a used key", 1, SDL_SCANCODE_S, "W,S", "", "A,Q"},
      {"the row's own other slot", 1, SDL_SCANCODE_W, "W", "S", "A,Q"},
      {"a mouse token", 0, -1, "MMB", "S", "A,Q"},
  };
  for (const Case& c : cases) {
    // Flags outlive the menu and the previous case has changed them, so all three bindings are set
    // again before the menu opens.
    rex::cvar::SetFlagByName("keybind_lstick_up", "W");
    rex::cvar::SetFlagByName("keybind_lstick_down", "S");
    rex::cvar::SetFlagByName("keybind_lstick_left", "A,Q");
    ControlsMenu* menu = Open(ControlsMenu::kKeyboardMouse);
    Frame();
    menu->SelectForTesting(0, 0, c.slot);
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(menu->waiting()) << c.name;
    // A negative key marks the mouse case, where the middle button goes through the drawer's mouse
    // events instead of the keyboard.
    if (c.key >= 0) {
      Tap(c.key);
    } else {
      rex::ui::MouseEvent e;
      e.button = rex::ui::MouseEvent::Button::kMiddle;
      drawer_.OnMouseDown(e);
      Frame();
      drawer_.OnMouseUp(e);
      Frame();
    }
    EXPECT_FALSE(menu->waiting()) << c.name;
    EXPECT_EQ(Flag("keybind_lstick_up"), c.forward) << c.name;
    EXPECT_EQ(Flag("keybind_lstick_down"), c.back) << c.name;
    EXPECT_EQ(Flag("keybind_lstick_left"), c.left) << c.name;
    EXPECT_NE(ConfigText().find(std::string("keybind_lstick_up = \"") + c.forward + "\""), std::string::npos)
        << ConfigText();
    // With no capture running, Escape closes the menu. The closing menu destroys itself, so this
    // test must not delete it.
    Tap(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ(owner_.load(), nullptr) << c.name;
  }
}

TEST_F(ControlsMenuTest, ThePointerIsFreeWhileTheMenuIsOpen) {
  Open(ControlsMenu::kKeyboardMouse);
  // No frame has run yet, so creating the menu is already enough to request the pointer.
  EXPECT_TRUE(pad_->pointer_needed);
  Frame();
  Tap(SDL_SCANCODE_ESCAPE);
  Frame();
  Frame();
  EXPECT_EQ(owner_.load(), nullptr);
  EXPECT_FALSE(pad_->pointer_needed);
}

TEST_F(ControlsMenuTest, EscapeCancelsACaptureAndSixSecondsEndIt) {
  rex::cvar::SetFlagByName("keybind_lstick_up", "W");
  ControlsMenu* menu = Open(ControlsMenu::kKeyboardMouse);
  // The Enter that opened the menu acts on nothing.
  Key(SDL_SCANCODE_RETURN, true);
  // Enter is already down on the menu's first frame, so it does not count as a press. It has to be
  // released and pressed again before it starts a capture.
  Frame();
  Key(SDL_SCANCODE_RETURN, false);
  Frame();
  EXPECT_FALSE(menu->waiting());
  Tap(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(menu->waiting());
  Tap(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(menu->waiting());
  EXPECT_FALSE(menu->closing());  // Escape ended the capture only
  Tap(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(menu->waiting());
  // Just past the six-second limit. A capture that times out leaves the binding as it was, hence
  // the W below.
  Advance(std::chrono::milliseconds(6100));
  Frame();
  EXPECT_FALSE(menu->waiting());
  EXPECT_EQ(Flag("keybind_lstick_up"), "W");
  // Delete clears the focused slot; F1 puts every binding back.
  Tap(SDL_SCANCODE_DELETE);
  EXPECT_EQ(Flag("keybind_lstick_up"), "");
  Tap(SDL_SCANCODE_F1);
  EXPECT_EQ(Flag("keybind_lstick_up"), "W");
  // This test never touches keybind_back, so finding it in the config shows that F1 writes the
  // other bindings as well.
  EXPECT_NE(ConfigText().find("keybind_back = \"Tab\""), std::string::npos);
  delete menu;
}

TEST_F(ControlsMenuTest, PadNavigatesAndOnlyAFreshPressCounts) {
  pad_->buttons = rex::input::X_INPUT_GAMEPAD_A;  // held while the menu opens
  ControlsMenu* menu = Open(ControlsMenu::kKeyboardMouse);
  Frame();
  Frame();
  EXPECT_FALSE(menu->waiting());
  pad_->buttons = 0;
  Frame();
  PadTap(rex::input::X_INPUT_GAMEPAD_DPAD_UP);  // wraps to the last row
  // Rows 0 to 19 make up this page. The sound follows the change in row number, not the button, so
  // wrapping up from 0 to 19 plays the down sound.
  EXPECT_EQ(menu->row(), 19);
  EXPECT_TRUE(SawSound(MenuSound::kDown));  // the row number grew
  pad_->stick_y = -30000;  // the left stick counts as the d-pad
  Frame();
  // Centring the stick for a frame ends the push. Pushing down is negative y, and from row 19 it
  // wraps to 0.
  pad_->stick_y = 0;
  Frame();
  EXPECT_EQ(menu->row(), 0);
  PadTap(rex::input::X_INPUT_GAMEPAD_DPAD_RIGHT);
  EXPECT_EQ(menu->slot(), 1);
  pad_->right_trigger = 200;  // a trigger switches the page and resets the row
  Frame();
  pad_->right_trigger = 0;
  Frame();
  EXPECT_EQ(menu->tab(), 1);
  EXPECT_EQ(menu->row(), 0);
  EXPECT_EQ(menu->slot(), 0);
  // B closes once it is released, and the dialog is gone with its owner pointer cleared.
  pad_->buttons = rex::input::X_INPUT_GAMEPAD_B;
  Frame();
  EXPECT_TRUE(menu->closing());
  Frame();
  // The menu is closing but still exists while B is held; only the frame after the release
  // destroys it. From then on the menu pointer is dangling, so the last checks read only owner_
  // and the recorded sounds.
  EXPECT_NE(owner_.load(), nullptr);
  pad_->buttons = 0;
  Frame();
  EXPECT_EQ(owner_.load(), nullptr);
  EXPECT_EQ(testing::Hooks().sounds.back(), MenuSound::kClose);
}

TEST_F(ControlsMenuTest, CustomPadLayoutCapturesExchangeControls) {
  auto& profile = testing::Hooks().profile;
  profile[controls::kControlSchemeSetting] = 1;
  rex::cvar::SetFlagByName("pad_custom", "false");
  // The layout flag is global as well, so the test starts from a known identity layout.
  rex::cvar::SetFlagByName("pad_remap", rex::input::FormatPadLayout(rex::input::IdentityPadLayout()));
  ControlsMenu* menu = Open(ControlsMenu::kController);
  EXPECT_EQ(menu->scheme(), 1);
  Frame();
  // In the game's schemes the rows do not move.
  PadTap(rex::input::X_INPUT_GAMEPAD_DPAD_DOWN);
  EXPECT_EQ(menu->row(), 0);
  Tap(SDL_SCANCODE_E);  // to the custom layout
  // Scheme 2 is the custom layout. It is kept in the pad_custom flag, while the profile's scheme
  // setting goes back to 0.
  EXPECT_EQ(menu->scheme(), 2);
  EXPECT_EQ(Flag("pad_custom"), "true");
  EXPECT_EQ(profile[controls::kControlSchemeSetting], 0u);
  // Down skips the stick row; right jumps to the top of the other column.
  PadTap(rex::input::X_INPUT_GAMEPAD_DPAD_DOWN);
  EXPECT_EQ(menu->row(), 1);
  PadTap(rex::input::X_INPUT_GAMEPAD_DPAD_DOWN);
  // Row 2 is the stick row, so down goes from 1 to 3. Changing column ignores the current height:
  // right from row 3 lands on 6, and left lands on 0.
  EXPECT_EQ(menu->row(), 3);
  PadTap(rex::input::X_INPUT_GAMEPAD_DPAD_RIGHT);
  EXPECT_EQ(menu->row(), 6);
  PadTap(rex::input::X_INPUT_GAMEPAD_DPAD_LEFT);
  EXPECT_EQ(menu->row(), 0);
  // To the A row (11), capture X, then Y.
  menu->SelectForTesting(0, 11, 0);
  PadTap(rex::input::X_INPUT_GAMEPAD_A);
  ASSERT_TRUE(menu->waiting());
  PadTap(rex::input::X_INPUT_GAMEPAD_X);
  EXPECT_FALSE(menu->waiting());
  PadTap(rex::input::X_INPUT_GAMEPAD_A);
  ASSERT_TRUE(menu->waiting());
  PadTap(rex::input::X_INPUT_GAMEPAD_Y);
  // Each capture exchanges two entries. Capturing X on the A row swaps entries 0 and 2, giving X
  // and A. Capturing Y then swaps entries 0 and 3, so entry 0 holds Y, entry 3 holds X, and entry
  // 2 keeps the A from the first exchange.
  auto expected = rex::input::IdentityPadLayout();
  expected[0] = PadControl::kY;
  expected[3] = PadControl::kX;
  expected[2] = PadControl::kA;
  EXPECT_EQ(menu->layout(), expected);
  EXPECT_EQ(rex::input::ParsePadLayout(Flag("pad_remap")), expected);
  EXPECT_NE(ConfigText().find("pad_remap = \"" + rex::input::FormatPadLayout(expected) + "\""), std::string::npos);
  // Start ends a capture without a change; Y puts the identity back.
  PadTap(rex::input::X_INPUT_GAMEPAD_A);
  PadTap(rex::input::X_INPUT_GAMEPAD_START);
  EXPECT_FALSE(menu->waiting());
  EXPECT_EQ(menu->layout(), expected);
  // Y means two things: during a capture it is the control being assigned, as above, and outside
  // one it restores the defaults. The capture must therefore have ended before this press.
  PadTap(rex::input::X_INPUT_GAMEPAD_Y);
  EXPECT_EQ(menu->layout(), rex::input::IdentityPadLayout());
  delete menu;
}

TEST_F(ControlsMenuTest, WithoutInputTheMenuClosesOnItsFirstFrame) {
  std::atomic<ControlsMenu*> owner{nullptr};
  // With a null input system the menu could never be told to close, so it has to close by itself.
  // It is gone after one frame, and only the owner pointer may be looked at.
  auto* menu = new ControlsMenu(&drawer_, nullptr, &assignment_, ControlsMenu::kKeyboardMouse, 1, nullptr, nullptr,
                                &owner);
  owner = menu;
  Frame();
  EXPECT_EQ(owner.load(), nullptr);
}

}  // namespace
}  // namespace tolva
