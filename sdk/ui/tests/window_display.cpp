// Real windows under Xvfb (and one on SDL's dummy driver).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "rex/input/keyboard_mouse.h"
#include "rex/system/graphics_system.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace {

using rex::ui::Window;

struct Recorder : rex::ui::WindowListener {
  std::vector<std::string> events;
  bool allow_close = true;
  void OnOpened(rex::ui::UIEvent&) override { events.push_back("opened"); }
  bool OnCloseRequested(rex::ui::UIEvent&) override {
    events.push_back("close requested");
    return allow_close;
  }
  void OnClosing(rex::ui::UIEvent& e) override {
    events.push_back(e.target->phase() == Window::Phase::kClosing ? "closing" : "closing in a wrong phase");
  }
};

class CountingDialog : public rex::ui::ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  void OnDraw(ImGuiIO& io) override {
    ++draws;
    size = io.DisplaySize;
    ImGui::Begin("Counting");
    ImGui::TextUnformatted("drawn");
    ImGui::End();
  }
  int draws = 0;
  ImVec2 size;
};

class RealWindow : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Video starts again with the next window, on the driver asked for.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (*GetParam()) {
      setenv("SDL_VIDEODRIVER", GetParam(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
    ASSERT_TRUE(context.Initialize());
  }
  void ExpectDriver() {
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), *GetParam() ? GetParam() : "x11");
  }
  rex::ui::SDLWindowedAppContext context;
};

TEST_P(RealWindow, OpensWithItsTitleAndClosesThroughItsListeners) {
  auto window = Window::Create(context, "first title", 640, 360);
  ASSERT_TRUE(window) << SDL_GetError();
  ExpectDriver();
  EXPECT_EQ(window->phase(), Window::Phase::kClosed);
  EXPECT_EQ(window->GetActualPhysicalWidth(), 0u);  // no actual state before opening
  Recorder recorder;
  window->AddListener(&recorder);
  window->SetTitle("tolva [rexglue-v0.10.0-RelWithDebInfo]");
  EXPECT_STREQ(SDL_GetWindowTitle(window->sdl_window()), "tolva [rexglue-v0.10.0-RelWithDebInfo]");
  ASSERT_TRUE(window->Open());
  EXPECT_EQ(window->phase(), Window::Phase::kOpen);
  EXPECT_EQ(window->GetActualPhysicalWidth(), 640u);
  EXPECT_EQ(window->GetActualPhysicalHeight(), 360u);
  EXPECT_EQ(window->GetDpi(), 96u);
  EXPECT_EQ(window->GetBaseDpi(), 96u);

  recorder.allow_close = false;
  window->RequestClose();
  EXPECT_EQ(window->phase(), Window::Phase::kOpen);
  recorder.allow_close = true;
  window->RequestClose();
  EXPECT_EQ(window->phase(), Window::Phase::kClosed);
  window->RequestClose();  // only while open
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"opened", "close requested", "close requested", "closing"}));
}

TEST_P(RealWindow, TheNullPluginPaintsTheImGuiLayer) {
  auto window = Window::Create(context, "paint", 800, 600);
  ASSERT_TRUE(window);
  auto graphics = rex::system::LoadGpuPlugin("null", "any");
  ASSERT_TRUE(graphics);
  EXPECT_TRUE(rex::system::LoadGpuPlugin("xenos", "any"));
  EXPECT_FALSE(rex::system::LoadGpuPlugin("d3d12", "any"));
  ASSERT_EQ(graphics->Setup(context), 0u);
  auto immediate = graphics->provider()->CreateImmediateDrawer();
  rex::ui::ImGuiDrawer drawer(window.get(), 64);
  drawer.SetPresenter(graphics->presenter());
  drawer.SetImmediateDrawer(immediate.get());
  auto* dialog = new CountingDialog(&drawer);
  window->Open();
  window->SetPresenter(graphics->presenter());
  graphics->presenter()->Paint(*window);
  graphics->presenter()->Paint(*window);
  EXPECT_EQ(dialog->draws, 2);
  EXPECT_EQ(dialog->size.x, 800);
  EXPECT_EQ(dialog->size.y, 600);
  window->SetPresenter(nullptr);
  delete dialog;
}

TEST_P(RealWindow, TheKeyboardDeviceMayOutliveItsWindow) {
  // The app closes its window before the runtime's input system goes.
  auto window = Window::Create(context, "keys", 320, 240);
  ASSERT_TRUE(window);
  auto keyboard = rex::input::CreateKeyboardMouseDriver(window.get());
  window.reset();
  keyboard.reset();
}

INSTANTIATE_TEST_SUITE_P(Drivers, RealWindow, ::testing::Values("", "dummy"),
                         [](const auto& info) { return std::string(*info.param ? info.param : "x11"); });

}  // namespace
