// Real windows under Xvfb (and one on SDL's dummy driver).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "rex/input/keyboard_mouse.h"
#include "rex/system/graphics_system.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "testing/deadline.h"

namespace {

using rex::ui::Window;

// Keeps the window's callbacks as strings in the order they arrive, so that a test can compare the
// whole sequence at once. allow_close is the answer given to each close request: false keeps the
// window open, true lets it go on to close.
struct Recorder : rex::ui::WindowListener {
  std::vector<std::string> events;
  bool allow_close = true;
  void OnOpened(rex::ui::UIEvent&) override { events.push_back("opened"); }
  bool OnCloseRequested(rex::ui::UIEvent&) override {
    events.push_back("close requested");
    return allow_close;
  }
  void OnClosing(rex::ui::UIEvent& e) override {
    // The phase is checked inside the callback because RequestClose has already reached kClosed
    // when it returns. A wrong phase changes the recorded string, which fails the comparison of
    // events.
    events.push_back(e.target->phase() == Window::Phase::kClosing ? "closing" : "closing in a wrong phase");
  }
};

// Counts its draws and keeps the display size of the last one, so a test can tell how many frames
// reached the dialog layer and at what size.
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

// Runs each test once per parameter, which is the SDL video driver to ask for. A parameter without
// characters leaves the choice to SDL.
class RealWindow : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Video starts again with the next window, on the driver asked for.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (*GetParam()) {
      setenv("SDL_VIDEODRIVER", GetParam(), 1);
    } else {
      // The environment belongs to the process and outlasts a test, so a driver set for an earlier
      // case has to be cleared here.
      unsetenv("SDL_VIDEODRIVER");
    }
    ASSERT_TRUE(context.Initialize());
  }
  // Call it after a window was created: SDL reports no current driver while video is down, and
  // SetUp has just shut it.
  void ExpectDriver() {
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), *GetParam() ? GetParam() : "x11");
  }
  // A fixture member, so it outlives the windows that the test bodies hold as locals.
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
  // The title is set while the phase is still kClosed, and must reach the SDL window at once
  // rather than at Open.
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
  // Three calls leave two requests: the refused one, then the accepted one followed by its
  // closing. The third finds the window closed and tells the listener nothing.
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
  // Paint draws before it returns: two paints give two draws with no event pumped between them.
  EXPECT_EQ(dialog->draws, 2);
  EXPECT_EQ(dialog->size.x, 800);
  EXPECT_EQ(dialog->size.y, 600);
  // Locals go in reverse order, so graphics, which owns the presenter, is destroyed before the
  // window. The window has to drop its pointer first.
  window->SetPresenter(nullptr);
  delete dialog;
}

// The null plugin's presenter captures the next frame it paints for another
// thread (the UI thread gets the last one), and its account of what it holds
// counts the window's frame and each shader it compiled.
TEST_P(RealWindow, TheNullPluginCapturesItsFramesAndCountsWhatItHolds) {
  EXPECT_FALSE(rex::system::GetGpuMemoryStats().published) << "no graphics system yet";
  EXPECT_FALSE(rex::system::QueueNullShaderCompiles(1, std::chrono::milliseconds(0)));
  auto window = Window::Create(context, "capture", 320, 200);
  ASSERT_TRUE(window);
  auto graphics = rex::system::LoadGpuPlugin("null", "any");
  ASSERT_TRUE(graphics);
  ASSERT_EQ(graphics->Setup(context), 0u);
  rex::ui::ImGuiDrawer drawer(window.get(), 64);
  drawer.SetPresenter(graphics->presenter());
  auto* dialog = new CountingDialog(&drawer);
  window->Open();
  window->SetPresenter(graphics->presenter());
  // The window and the drawer let go of the presenter before it goes, whatever fails below.
  struct Detach {
    Window* window;
    rex::ui::ImGuiDrawer* drawer;
    // Declared after graphics and the drawer, so it runs before either is destroyed, even when an
    // ASSERT leaves the test early. On the full path the presenter was already detached below, and
    // this clears it a second time.
    ~Detach() {
      window->SetPresenter(nullptr);
      drawer->SetPresenter(nullptr);
    }
  } detach{window.get(), &drawer};
  // The first paint makes the renderer, which under the sanitizers can take
  // longer than a capture waits; it captures nothing, as none was asked.
  graphics->presenter()->Paint(*window);
  rex::ui::RawImage image;
  EXPECT_FALSE(graphics->presenter()->CaptureGuestOutput(image)) << "nothing captured yet";

  bool captured = false;
  // Atomic because the painting thread polls it while the other thread sets it. captured and image
  // are plain, and are read only after the join.
  std::atomic<bool> done{false};
  std::thread other([&] {
    captured = graphics->presenter()->CaptureGuestOutput(image);
    done = true;
  });
  // The capture waits for a paint of the UI thread, which this one is.
  const bool returned = tolva::testing::WaitUntil([&] {
    if (done) return true;
    graphics->presenter()->Paint(*window);
    return false;
  }, std::chrono::seconds(10), std::chrono::milliseconds(1));
  // Join before any ASSERT: returning from the test with a joinable thread would terminate the
  // process.
  other.join();
  ASSERT_TRUE(returned) << "waited for the capture to return while the window painted";
  ASSERT_TRUE(captured);
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  EXPECT_EQ(image.stride, 320u * 4);
  // Rows are packed at four bytes a pixel: 320 * 4 = 1280 bytes a row, times 200 rows is 256000
  // bytes.
  ASSERT_EQ(image.data.size(), image.stride * image.height);
  EXPECT_TRUE(std::any_of(image.data.begin(), image.data.end(), [](std::uint8_t b) { return b != 0; }))
      << "the dialog is in the picture";
  rex::ui::RawImage again;
  EXPECT_TRUE(graphics->presenter()->CaptureGuestOutput(again)) << "the UI thread gets the last frame";
  EXPECT_EQ(again.data, image.data);

  ASSERT_TRUE(rex::system::QueueNullShaderCompiles(3, std::chrono::milliseconds(0)));
  // The result is not checked here; a timeout shows up as a wrong total_done below.
  tolva::testing::WaitUntil([&] { return graphics->GetShaderCompilation().total_done >= 3; }, std::chrono::seconds(10),
                            std::chrono::milliseconds(1));
  const auto progress = graphics->GetShaderCompilation();
  EXPECT_EQ(progress.total_queued, 3u);
  EXPECT_EQ(progress.total_done, 3u);
  EXPECT_EQ(progress.queued, 0u) << "a finished batch leaves nothing queued";
  const rex::system::GpuMemoryStats stats = rex::system::GetGpuMemoryStats();
  EXPECT_TRUE(stats.published);
  EXPECT_EQ(stats.render_targets, 1u);
  // The one render target is the window's frame: 320 * 200 * 4 = 256000 bytes.
  EXPECT_EQ(stats.render_target_bytes, 320u * 200 * 4);
  EXPECT_EQ(stats.shaders, 3u);
  EXPECT_EQ(stats.pipelines, 3u);
  EXPECT_EQ(stats.shared_memory_bytes, 512u << 20);
  EXPECT_EQ(stats.edram_bytes, 10u << 20);
  window->SetPresenter(nullptr);
  drawer.SetPresenter(nullptr);
  delete dialog;
  // Released before the scope ends so that the withdrawal of the statistics can be seen. The
  // window and the drawer are still alive here, hence the detaching above.
  graphics.reset();
  EXPECT_FALSE(rex::system::GetGpuMemoryStats().published);
}

TEST_P(RealWindow, TheKeyboardDeviceMayOutliveItsWindow) {
  // The app closes its window before the runtime's input system goes.
  auto window = Window::Create(context, "keys", 320, 240);
  ASSERT_TRUE(window);
  auto keyboard = rex::input::CreateKeyboardMouseDriver(window.get());
  window.reset();
  // The driver was given a plain pointer to the window, so its destructor runs with that window
  // gone and must not reach through it.
  keyboard.reset();
}

// Two text fields and a button, recording what ImGui made of the input.
class FormDialog : public rex::ui::ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  // Position and size are fixed so that the test can aim: the button covers x 100 to 220 and y 200
  // to 240, and the tap at (160, 220) hits its centre.
  void OnDraw(ImGuiIO&) override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("Form", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::InputText("first", first, sizeof first);
    if (ImGui::IsItemActive()) active = 1;
    if (focus_second) {
      // Applies to the next widget, so it must stay directly before the second field. The flag is
      // cleared at once; otherwise each frame would pull the focus back and Shift+Tab could not
      // leave.
      ImGui::SetKeyboardFocusHere();
      focus_second = false;
    }
    ImGui::InputText("second", second, sizeof second);
    if (ImGui::IsItemActive()) active = 2;
    ImGui::SetCursorPos(ImVec2(100, 200));
    if (ImGui::Button("Press", ImVec2(120, 40))) ++clicks;
    ImGui::End();
  }
  char first[16] = "", second[16] = "";
  bool focus_second = false;
  // The field last seen active, 1 or 2. It is not reset when neither is, so the test makes it
  // change from 1 to 2 and back in every round.
  int active = 0;
  int clicks = 0;
};

// Events pushed into SDL's queue all reach the window before the next frame.
TEST_P(RealWindow, InputDeliveredWithinOneFrameIsTakenInOrder) {
  auto window = Window::Create(context, "input", 640, 360);
  ASSERT_TRUE(window);
  auto graphics = rex::system::LoadGpuPlugin("null", "any");
  ASSERT_TRUE(graphics);
  ASSERT_EQ(graphics->Setup(context), 0u);
  auto immediate = graphics->provider()->CreateImmediateDrawer();
  rex::ui::ImGuiDrawer drawer(window.get(), 64);
  drawer.SetPresenter(graphics->presenter());
  drawer.SetImmediateDrawer(immediate.get());
  auto* form = new FormDialog(&drawer);
  window->Open();
  window->SetPresenter(graphics->presenter());
  const std::uint32_t id = SDL_GetWindowID(window->sdl_window());
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) graphics->presenter()->Paint(*window);
  };
  // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out. The ASSERT
  // leaves only this lambda, not the test.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  auto key = [&](Uint32 type, SDL_Scancode code, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = id;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    push(e);
  };
  auto button = [&](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
  };
  // Lets the form be laid out before the first tap, as ImGui finds what is under the pointer from
  // windows it already knows.
  frames(2);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // A tap: the pointer arrives, the button goes down and up, all in one frame.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = id;
    move.motion.x = 160;
    move.motion.y = 220;
    push(move);
    button(SDL_MOUSEBUTTONDOWN, 160, 220);
    button(SDL_MOUSEBUTTONUP, 160, 220);
    context.PumpOnce();
    // ImGui can spread a press and release that arrive together over successive frames, so the
    // click may need more than one.
    frames(3);
    // The count runs on across rounds: round 3 expects 4, so a lost or doubled click fails.
    EXPECT_EQ(form->clicks, round + 1);

    // Shift+Tab from the second field goes back to the first.
    form->focus_second = true;
    frames(2);
    EXPECT_EQ(form->active, 2);
    // Shift goes down before Tab and up after it, and the Tab events carry the modifier too.
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_TAB, KMOD_LSHIFT);
    key(SDL_KEYUP, SDL_SCANCODE_TAB, KMOD_LSHIFT);
    key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_NONE);
    context.PumpOnce();
    frames(4);
    EXPECT_EQ(form->active, 1);
  }
  window->SetPresenter(nullptr);
  delete form;
}

// The second argument names the cases. GoogleTest needs a name that isn't empty, so the parameter
// without characters is called x11, the driver ExpectDriver then looks for.
INSTANTIATE_TEST_SUITE_P(Drivers, RealWindow, ::testing::Values("", "dummy"),
                         [](const auto& info) { return std::string(*info.param ? info.param : "x11"); });

}  // namespace
