#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/graphics/texture_notices.h"
#include "rex/input/input_system.h"

namespace rex::input {
namespace {

TEST(PadLayout, FormatsAndParsesTheControlNames) {
  EXPECT_EQ(FormatPadLayout(IdentityPadLayout()), "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right");
  PadLayout swapped = IdentityPadLayout();
  std::swap(swapped[0], swapped[1]);
  EXPECT_EQ(ParsePadLayout(FormatPadLayout(swapped)), swapped);
  for (const char* bad : {"", "A,B", "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right,A",
                          "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Rigth",
                          "A,B,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,"}) {
    EXPECT_EQ(ParsePadLayout(bad), IdentityPadLayout()) << bad;
  }
}

TEST(PadLayout, CurrentFollowsTheRemapWhenCustom) {
  cvar::testing::ResetRegistry();
  ASSERT_TRUE(cvar::SetFlagByName("pad_remap", "B,A,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right"));
  EXPECT_EQ(CurrentPadLayout(), IdentityPadLayout());
  ASSERT_TRUE(cvar::SetFlagByName("pad_custom", "true"));
  EXPECT_EQ(CurrentPadLayout()[0], PadControl::kB);
  cvar::testing::ResetRegistry();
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
  EXPECT_EQ(g_seen.width, 256u);
}

}  // namespace
}  // namespace rex::graphics
