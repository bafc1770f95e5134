/*
 * Measures the drawing helpers by what they leave in an ImGui draw list: returned widths, vertex
 * counts, the click result and the path buffer. Each test draws inside a frame started by Frame
 * and leaves a frame open, because TearDown ends it. Expected text widths come from the same font
 * through Width, so the numbers here are the padding and minimum sizes around the text.
 */
#include "online/vastrel_style.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "graphics/tests/test_imgui.h"

namespace tolva::kitobj036 {
namespace {

using rex::input::PadControl;

class VastrelStyle : public ::testing::Test {
 protected:
  void TearDown() override { ImGui::EndFrame(); }
  // Starts a frame with the mouse at `mouse`, pressed when `down` (a click
  // needs the button up in the frame before).
  ImDrawList* Frame(ImVec2 mouse = {-1, -1}, bool down = false) {
    // A click is the change from up to down between two frames, so a first frame runs with the
    // button up. Without it, a press left over from the case before would read as a held button
    // and not as a click.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = false;
    ImGui::NewFrame();
    ImGui::EndFrame();
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    return ImGui::GetForegroundDrawList();
  }
  float Width(const char* text, float size) { return font_->CalcTextSizeA(size, FLT_MAX, 0, text).x; }

  // Declared before font_, which is taken from it during construction.
  TestImGui imgui_;
  ImFont* font_ = imgui_.font();
};

TEST_F(VastrelStyle, GlyphWidths) {
  ImDrawList* list = Frame();
  for (PadControl face : {PadControl::kA, PadControl::kB, PadControl::kX, PadControl::kY})
    EXPECT_FLOAT_EQ(VastrelGlyph(list, font_, {50, 50}, 20, kitobj028::kSwitchPro, face, 255), 20);
  // A size of 20 gives 32, wider than high, unlike the round face buttons.
  EXPECT_FLOAT_EQ(VastrelGlyph(list, font_, {50, 50}, 20, kitobj028::kXbox, PadControl::kDpadUp, 255), 32);
  // Named buttons grow with their label: the text is drawn at 0.62 of the size, 12.4 here, plus 12
  // of padding, and never narrower than 32.
  EXPECT_FLOAT_EQ(VastrelGlyph(list, font_, {50, 50}, 20, kitobj028::kDualSense, PadControl::kStart, 255),
                  std::max(Width("Options", 12.4f) + 12, 32.0f));
  EXPECT_FLOAT_EQ(VastrelArrowsGlyph(list, {50, 50}, 20, true, true, 255), 26);
  // The same rule for keys with other numbers: text at 12, plus 14, and at least 28. One short and
  // one long label cover both sides of the minimum.
  EXPECT_FLOAT_EQ(VastrelKey(list, font_, 0, 50, 20, "E", 255), std::max(Width("E", 12) + 14, 28.0f));
  EXPECT_FLOAT_EQ(VastrelKey(list, font_, 0, 50, 20, "Ctrl+C", 255), std::max(Width("Ctrl+C", 12) + 14, 28.0f));
}

TEST_F(VastrelStyle, RuneButtonWidthsAndAlphaZero) {
  ImDrawList* list = Frame();
  SealContent none;
  none.none = true;
  const float plain = DrawRuneButton(list, font_, 16, {400, 100}, "Join", kAmber, 1, 255, nullptr, none);
  EXPECT_FLOAT_EQ(plain, Width("Join", 16) + 40);
  SealContent rune;  // the ring rune: a seal as wide as it is high (16 + 18 - 8)
  // The seal adds 26, and the rest around the text is 34 instead of 40.
  EXPECT_FLOAT_EQ(DrawRuneButton(list, font_, 16, {400, 100}, "Join", kPearl, 1, 255, nullptr, rune),
                  Width("Join", 16) + 26 + 34);

  const int before = list->VtxBuffer.Size;
  bool hit = true;
  // With alpha 0 the button is measured but not drawn, so a layout can ask for its width first. No
  // vertices are added and the hit flag keeps its value.
  EXPECT_FLOAT_EQ(DrawRuneButton(list, font_, 16, {400, 100}, "Join", kAmber, 1, 0, &hit, none), plain);
  EXPECT_EQ(list->VtxBuffer.Size, before);
  EXPECT_TRUE(hit);  // untouched
}

TEST_F(VastrelStyle, AClickOnTheButtonsEdgeIsAHit) {
  SealContent none;
  none.none = true;
  // The button spans (400 - its width, 83) to (400, 117).
  struct Case {
    ImVec2 mouse;
    bool hit;
  };
  // The height is 16 + 18 = 34, centred on 100. Points on the edges count as inside; one pixel to
  // the right or below does not.
  const Case cases[] = {{{400, 117}, true}, {{380, 83}, true}, {{401, 100}, false}, {{390, 118}, false}};
  for (const Case& c : cases) {
    ImDrawList* list = Frame(c.mouse, true);
    // Starts as the opposite of the expected value, so the check fails if the flag is not written.
    bool hit = !c.hit;
    DrawRuneButton(list, font_, 16, {400, 100}, "Join", kAmber, 1, 255, &hit, none);
    EXPECT_EQ(hit, c.hit) << c.mouse.x << "," << c.mouse.y;
    ImGui::EndFrame();
  }
  // The loop ended its last frame, and TearDown needs an open one.
  ImGui::NewFrame();
}

TEST_F(VastrelStyle, PanelCallsItsInsideOnceAndSealsLeaveThePathEmpty) {
  ImDrawList* list = Frame();
  int calls = 0;
  DrawCarvedPanel(list, {100, 100}, {600, 500}, 26, 1, 255, 1.0f, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  // An empty function is allowed and draws the panel alone.
  DrawCarvedPanel(list, {100, 100}, {600, 500}, 26, 1, 255, 1.0f, {});
  DrawStatusSeal(list, {50, 50}, 10, 0xFF9AC746, 0xFF5A7912, 255);
  DrawFriendAvatar(list, {50, 50}, 10, kOff, 255);
  DrawLeafFinial(list, {50, 50}, 20, true, 255);
  // Points left in the path would become part of the next shape drawn into this list.
  EXPECT_EQ(list->_Path.Size, 0);
}

TEST_F(VastrelStyle, TheMoonIsDrawnLastUnlessBehindThePlanet) {
  ImDrawList* list = Frame();
  const int start = list->VtxBuffer.Size;
  // At -1 the sine is negative, which is the far half of the orbit. Its vertex count is what the
  // near moon must exceed.
  DrawVastrelPlanet(list, {100, 100}, 1, 255, -1);
  const int without = list->VtxBuffer.Size - start;
  const int second = list->VtxBuffer.Size;
  DrawVastrelPlanet(list, {100, 100}, 1, 255, 7);
  EXPECT_GT(list->VtxBuffer.Size - second, without);
  // Angle 7 wraps to 7 - 2 pi on the near half: its disc is the last thing drawn.
  const float wrapped = 7 - 2 * 3.14159265f;
  // The orbit is an ellipse with half axes 19 and 6, tilted by 18 degrees (cosine 0.951, sine
  // 0.309). For 7, wrapped to about 0.717, the moon's centre is near (114.8, 99.3).
  const ImVec2 moon(100 + 0.9510565f * 19 * std::cos(wrapped) + 0.3090170f * 6 * std::sin(wrapped),
                    100 - 0.3090170f * 19 * std::cos(wrapped) + 0.9510565f * 6 * std::sin(wrapped));
  const ImDrawVert& last = list->VtxBuffer[list->VtxBuffer.Size - 1];
  // The last vertex lies on the disc's rim, 2.6 from its centre; the tolerance leaves room for the
  // soft edge.
  EXPECT_NEAR(std::hypot(last.pos.x - moon.x, last.pos.y - moon.y), 2.6f, 1.0f);
  EXPECT_EQ(last.col & 0x00FFFFFFu, Navy(0));  // the fill's outer fringe fades the alpha
}

}  // namespace
}  // namespace tolva::kitobj036
