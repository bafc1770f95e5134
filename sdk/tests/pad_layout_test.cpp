/*
 * Checks how a pad layout is written as text, picked from the settings and applied to a gamepad
 * state, and that texture notices reach a handler only while one is set. A layout is indexed by
 * the control pressed and holds the control it acts as. The settings are shared by the process, so
 * the test that changes them resets them before and after.
 */
#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/graphics/texture_notices.h"
#include "rex/input/input_system.h"
#include "rex/testing/cvar_registry.h"

namespace rex::input {
namespace {

TEST(PadLayout, FormatsAndParsesTheControlNames) {
  EXPECT_EQ(FormatPadLayout(IdentityPadLayout()), "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right");
  PadLayout swapped = IdentityPadLayout();
  std::swap(swapped[0], swapped[1]);
  EXPECT_EQ(ParsePadLayout(FormatPadLayout(swapped)), swapped);
  // Too few names, one too many, a misspelt one and an empty last one: each turns down the whole
  // text, giving the identity rather than a half-read layout.
  for (const char* bad : {"", "A,B", "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right,A",
                          "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Rigth",
                          "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,"}) {
    EXPECT_EQ(ParsePadLayout(bad), IdentityPadLayout()) << bad;
  }
}

TEST(PadLayout, CurrentFollowsTheRemapWhenCustom) {
  cvar::testing::ResetRegistry();
  ASSERT_TRUE(cvar::SetFlagByName("pad_remap", "B,A,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right"));
  // The remap alone changes nothing; it counts once pad_custom is true.
  EXPECT_EQ(CurrentPadLayout(), IdentityPadLayout());
  ASSERT_TRUE(cvar::SetFlagByName("pad_custom", "true"));
  EXPECT_EQ(CurrentPadLayout()[0], PadControl::kB);
  cvar::testing::ResetRegistry();
}

TEST(PadLayout, AppliedLayoutMovesButtonsAndTriggers) {
  // A acts as Y, Y as X, X as A; LB as the left trigger and the left trigger as LB.
  PadLayout layout = IdentityPadLayout();
  // Positions follow the text form: 0 is A, 2 X, 3 Y, 4 LB, 6 the left trigger. The face buttons
  // form a ring, so outputs must come from the state as it was: moving A to Y and then Y to X in
  // place would turn A into X.
  layout[0] = PadControl::kY;
  layout[3] = PadControl::kX;
  layout[2] = PadControl::kA;
  layout[4] = PadControl::kLeftTrigger;
  layout[6] = PadControl::kLeftShoulder;
  struct Case {
    std::uint16_t buttons;
    std::uint8_t left_trigger;
    std::uint16_t want_buttons;
    std::uint8_t want_left_trigger;
  };
  const Case cases[] = {
      {X_INPUT_GAMEPAD_A, 0, X_INPUT_GAMEPAD_Y, 0},
      {X_INPUT_GAMEPAD_X, 0, X_INPUT_GAMEPAD_A, 0},
      {X_INPUT_GAMEPAD_Y | X_INPUT_GAMEPAD_B, 0, X_INPUT_GAMEPAD_X | X_INPUT_GAMEPAD_B, 0},
      {X_INPUT_GAMEPAD_LEFT_SHOULDER, 0, 0, 255},
      {0, 200, X_INPUT_GAMEPAD_LEFT_SHOULDER, 0},
      {0, 20, 0, 0},  // a light touch of the trigger presses nothing
      {X_INPUT_GAMEPAD_GUIDE | X_INPUT_GAMEPAD_DPAD_UP, 0, X_INPUT_GAMEPAD_GUIDE | X_INPUT_GAMEPAD_DPAD_UP, 0},
  };
  for (const Case& c : cases) {
    X_INPUT_GAMEPAD pad{};
    pad.buttons = c.buttons;
    pad.left_trigger = c.left_trigger;
    pad.right_trigger = 77;
    pad.thumb_lx = 1234;
    ApplyPadLayout(layout, pad);
    EXPECT_EQ(pad.buttons, c.want_buttons) << std::hex << c.buttons;
    EXPECT_EQ(pad.left_trigger, c.want_left_trigger) << std::hex << c.buttons;
    EXPECT_EQ(pad.right_trigger, 77);
    EXPECT_EQ(pad.thumb_lx, 1234);
  }
}

}  // namespace
}  // namespace rex::input

namespace rex::graphics {
namespace {

CreatedTexture g_seen;
void Record(const CreatedTexture& t) { g_seen = t; }

TEST(TextureNotices, ReachTheHandlerUntilItIsRemoved) {
  NotifyTextureCreated({0x1000, 32, 32, true});
  SetTextureCreatedHandler(&Record);
  NotifyTextureCreated({0xA0002000, 256, 256, true});
  EXPECT_EQ(g_seen.base_address, 0xA0002000u);
  EXPECT_TRUE(g_seen.tiled);
  SetTextureCreatedHandler(nullptr);
  NotifyTextureCreated({0x3000, 8, 8, false});
  // Still the 256 of the second notice, not the 8 of the third, which was sent with no handler.
  EXPECT_EQ(g_seen.width, 256u);
}

}  // namespace
}  // namespace rex::graphics
