/*
 * Tests the notice shown while shaders compile: its texts per language, its placement, the wheel's
 * teeth, and when it appears, fades and closes. The timing tests call Advance with made-up
 * progress and a hand-set clock, so they need no drawing. The last two run real frames through a
 * drawer and read the progress from a fake graphics system. Closing hands the notice to the drawer
 * for deletion, so the fixture follows its lifetime through the owner pointer.
 */
#include "shader_compile_overlay.h"

#include <cmath>

#include <gtest/gtest.h>

#include "perf_overlay.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"

namespace tolva {
namespace {

using Progress = rex::system::IGraphicsSystem::ShaderCompilation;
constexpr std::int64_t kMsNs = 1'000'000;

// Returns whatever progress a test has stored, so compilation can be staged without a GPU; the
// other methods do nothing.
class FakeGraphics final : public rex::system::IGraphicsSystem {
 public:
  std::uint32_t Setup(rex::ui::WindowedAppContext&) override { return 0; }
  rex::ui::Presenter* presenter() override { return nullptr; }
  rex::system::GraphicsProvider* provider() override { return nullptr; }
  void InitializeShaderStorage(const std::filesystem::path&, std::uint32_t, bool) override {}
  ShaderCompilation GetShaderCompilation() const override { return progress; }
  Progress progress;
};

TEST(ShaderCompileTexts, ComeInTheGamesLanguageWithEnglishForTheRest) {
  struct Case {
    std::uint32_t language;
    const char* heading;
    const char* line_at_42;
  };
  // Languages 0 and 10 have no texts of their own here and give the same English as 1. The space
  // before the percent sign differs between languages, so it belongs to the translated line and
  // cannot be added in common code.
  const Case cases[] = {
      {1, "COMPILING SHADERS", "Preparing graphics (42%)"},
      {10, "COMPILING SHADERS", "Preparing graphics (42%)"},
      {0, "COMPILING SHADERS", "Preparing graphics (42%)"},
      {2, "シェーダーをコンパイル中", "グラフィックを準備しています (42%)"},
      {3, "SHADER WERDEN KOMPILIERT", "Grafik wird vorbereitet (42 %)"},
      {4, "COMPILATION DES SHADERS", "Préparation des graphismes (42 %)"},
      {5, "COMPILANDO SHADERS", "Preparando los gráficos (42 %)"},
      {9, "COMPILANDO SHADERS", "Preparando os gráficos (42%)"},
      {12, "КОМПИЛЯЦИЯ ШЕЙДЕРОВ", "Подготовка графики (42 %)"},
      {100, "KOMPILACE SHADERŮ", "Příprava grafiky (42 %)"},
      {101, "SHADEREK FORDÍTÁSA", "Grafika előkészítése (42%)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShaderCompileTexts(c.language).heading, c.heading) << c.language;
    EXPECT_EQ(ShaderCompileProgressLine(c.language, 42), c.line_at_42) << c.language;
  }
}

TEST(ShaderCompileLayout, SitsUnderAPerformancePanelAtTopLeft) {
  const CompileLayout plain = LayoutCompileNotice({1280, 720}, 0);
  EXPECT_FLOAT_EQ(plain.wheel.x, 34);
  EXPECT_FLOAT_EQ(plain.wheel.y, 34);
  EXPECT_FLOAT_EQ(plain.heading.y, 21);
  EXPECT_FLOAT_EQ(plain.line.y, 35);
  EXPECT_FLOAT_EQ(plain.heading_size, 13);
  const CompileLayout below = LayoutCompileNotice({1280, 720}, 90);
  // With nothing above, the notice keeps its normal place. Under a panel 90 high it moves by 82,
  // not 90, which fits a top edge going from 16 to 98, 8 below the panel.
  EXPECT_FLOAT_EQ(below.wheel.y - plain.wheel.y, 82);
  // A wide window: the game area is 1920 x 1080 from x = 320.
  const CompileLayout wide = LayoutCompileNotice({2560, 1080}, 0);
  // The scale is 1080 / 720 = 1.5, so the heading's 52 units become 78 pixels, counted from the
  // game area's left edge at 320.
  EXPECT_FLOAT_EQ(wide.heading.x, 320 + 52 * 1.5f);
  EXPECT_FLOAT_EQ(wide.line_size, 11 * 1.5f);
  // The offset has a floor of 1 and a ceiling of 3 pixels: small text asks for 2.2 and gets 1, and
  // 50 gets 3.
  EXPECT_FLOAT_EQ(TextShadowOffset(11 * 0.2f), 1.0f);
  EXPECT_FLOAT_EQ(TextShadowOffset(50), 3.0f);
}

TEST(ShaderCompileLayout, TeethSpanTheirShareOfThePitch) {
  // 0.62831855 is a tenth of a full turn, the pitch of ten teeth. The corners run from the root at
  // 0.75 of the radius out to the rim and across. The root starts 0.26 of a pitch before the
  // centre and the rim ends 0.19 after it, so a tooth narrows outwards.
  const std::vector<ImVec2> quad = ToothQuad({0, 0}, 10, 0, 0);
  ASSERT_EQ(quad.size(), 4u);
  EXPECT_NEAR(std::hypot(quad[0].x, quad[0].y), 7.5f, 1e-4);
  EXPECT_NEAR(std::hypot(quad[1].x, quad[1].y), 10.0f, 1e-4);
  EXPECT_NEAR(std::atan2(quad[0].y, quad[0].x), -0.26f * 0.62831855f, 1e-5);
  EXPECT_NEAR(std::atan2(quad[2].y, quad[2].x), 0.19f * 0.62831855f, 1e-5);
}

class CompileNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    notice = new ShaderCompileOverlay(&drawer, &graphics, 1, nullptr, nullptr, &owner);
    // The notice was given the address of this pointer and clears it on closing. A pointer that is
    // still set in TearDown means the drawer has not deleted the notice and the test must.
    owner = notice;
    notice->SetClock([this] { return now; });
  }
  void TearDown() override {
    if (owner) delete owner;
  }
  CompileFrame At(std::int64_t ms, std::uint32_t queued, std::uint32_t done) {
    now = ms * kMsNs;
    return notice->Advance(Progress{queued, done, 0, 0}, now);
  }

  std::int64_t now = 0;
  FakeGraphics graphics;
  rex::ui::ImGuiDrawer drawer{nullptr, 64};
  ShaderCompileOverlay* notice = nullptr;
  ShaderCompileOverlay* owner = nullptr;
};

TEST_F(CompileNotice, ShowsOnlyBatchesThatLastAndFadesOut) {
  struct Step {
    std::int64_t ms;
    std::uint32_t queued, done;
    bool draw, close;
    int percent;
    float opacity;
  };
  // The batch starts at 0 and first shows at 400, the end of the wait. 39 of 40 is 97.5%, shown as
  // 97. An empty queue at 600 reads as 100%, and 400 ms later the opacity has halved. The batch at
  // 1100 restores full opacity, so the fade starts over when it ends at 1200, and 800 ms after
  // that the notice closes.
  const Step steps[] = {
      {0, 40, 0, false, false, 0, 0},
      {399, 40, 5, false, false, 0, 0},
      {400, 40, 10, true, false, 25, 0.85f},
      {500, 40, 39, true, false, 97, 0.85f},  // truncated, not rounded
      {600, 0, 0, true, false, 100, 0.85f},
      {1000, 0, 0, true, false, 100, 0.425f},
      {1100, 3, 1, true, false, 33, 0.85f},  // a new batch during the fade: no new wait
      {1200, 0, 0, true, false, 100, 0.85f},
      {2000, 0, 0, false, true, 0, 0},
  };
  for (const Step& s : steps) {
    const CompileFrame f = At(s.ms, s.queued, s.done);
    EXPECT_EQ(f.draw, s.draw) << s.ms;
    EXPECT_EQ(f.close, s.close) << s.ms;
    if (f.draw) {
      EXPECT_EQ(f.percent, s.percent) << s.ms;
      EXPECT_NEAR(f.opacity, s.opacity, 1e-5) << s.ms;
    }
  }
  EXPECT_TRUE(notice->close_requested());
}

TEST_F(CompileNotice, ABatchEndingWithin400MsNeverShowsAndCloses) {
  EXPECT_FALSE(At(0, 10, 0).draw);
  EXPECT_FALSE(At(300, 10, 9).draw);
  // The batch is over before the 400 ms wait has passed, so there is nothing to fade out and the
  // close comes at once.
  const CompileFrame end = At(350, 0, 0);
  EXPECT_FALSE(end.draw);
  EXPECT_TRUE(end.close);
}

TEST_F(CompileNotice, ClosesOnItsFirstFrameWithNothingQueuedAndTellsItsOwner) {
  rex::ui::SDLImmediateDrawer immediate;
  // The fake still reports no work, so this one frame closes the notice.
  drawer.RunFrame(&immediate, 1280, 720);
  EXPECT_EQ(owner, nullptr) << "OnClose cleared the owner's pointer; the drawer deleted the notice";
}

TEST_F(CompileNotice, DrawsWhileBusyAfterTheWait) {
  rex::ui::SDLImmediateDrawer immediate;
  graphics.progress = {8, 2, 8, 2};
  // This first frame starts the wait at time 0. Without it the wait would begin at 500 and the
  // second frame would come too early to draw.
  drawer.RunFrame(&immediate, 1280, 720);
  now = 500 * kMsNs;
  drawer.RunFrame(&immediate, 1280, 720);
  EXPECT_EQ(owner, notice);
  EXPECT_FALSE(notice->close_requested());
}

}  // namespace
}  // namespace tolva
