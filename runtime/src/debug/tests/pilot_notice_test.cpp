/*
 * Tests the on-screen notice in two parts: the layout numbers for a given window size, and the
 * drawing inside an ImGui context that has no window or renderer. The headline depends on whether
 * a script is active, which is state outside the notice; the test switches it by hand and the
 * fixture switches it off again.
 */
#include "debug/pilot_notice.h"

#include <gtest/gtest.h>

#include "debug/debug_script.h"
#include "testing/debug_state.h"

namespace tolva {
namespace {

TEST(PilotNoticeLayout, SitsInTheCentred16By9Area) {
  struct Case {
    float width, height, scale, x, base;
  };
  // The scale is the 16:9 area's height over 720, and the margin is 18 times the scale. On 1920 x
  // 1200 the area is 1080 high and ends at 60 + 1080 = 1140, so the scale is 1.5 and the base 1140
  // - 27 = 1113.
  for (Case c : {Case{2560, 1440, 2, 36, 1404}, Case{1920, 1200, 1.5f, 27, 1113}, Case{1280, 720, 1, 18, 702},
                 // Wider than 16:9: the area is centred left to right.
                 Case{2560, 720, 1, 658, 702}}) {
    // On 2560 x 720 the area is 1280 wide and starts at 640, which puts x at 640 + 18 = 658.
    PilotNoticeLayout layout = LayoutPilotNotice(c.width, c.height);
    EXPECT_FLOAT_EQ(layout.scale, c.scale) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(layout.x, c.x) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(layout.base, c.base) << c.width << "x" << c.height;
  }
  // The headline's top on 2560 x 1440.
  PilotNoticeLayout layout = LayoutPilotNotice(2560, 1440);
  EXPECT_FLOAT_EQ(layout.base - 40 * layout.scale, 1324);
}

class PilotNoticeDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing a settings file.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(2560, 1440);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels builds the font atlas, which NewFrame needs and which no renderer does
    // here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  void TearDown() override {
    debug_script::testing::SetActive(false);
    ImGui::DestroyContext(context_);
  }
  // The foreground vertices of one frame of the notice.
  int DrawFrame(PilotNotice& notice) {
    ImGui::NewFrame();
    notice.OnDraw(ImGui::GetIO());
    int vertices = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
    ImGui::Render();
    return vertices;
  }
  ImGuiContext* context_ = nullptr;
};

TEST_F(PilotNoticeDraw, DrawsWithTheCurrentFontAndClearsItsOwnerOnClose) {
  PilotNotice* owner = nullptr;
  {
    PilotNotice notice(nullptr, nullptr, nullptr, &owner);
    owner = &notice;
    debug_script::testing::SetActive(true);
    int running = DrawFrame(notice);
    EXPECT_GT(running, 0);
    debug_script::testing::SetActive(false);
    // "SCRIPT ENDED" is the shorter headline: fewer glyphs, shadows included.
    int ended = DrawFrame(notice);
    EXPECT_GT(ended, 0);
    EXPECT_LT(ended, running);
    notice.OnClose();
  }
  EXPECT_EQ(owner, nullptr);
}

}  // namespace
}  // namespace tolva
