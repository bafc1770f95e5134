// The graphics menu over the real PC options: steps, wraps and the preset,
// the focus over hidden rows, the pad's repeat, defaults, the calibration
// way out, the mouse, and a settings file that cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <imgui.h>

#include "dialog_fixture.h"
#include "menu_dialogs/controls_menu.h"
#include "menu_dialogs/graphics_menu.h"
#include "menu_dialogs/menu_dialogs.h"

namespace tolva {
namespace {

using script::MenuSound;

int RowOf(const char* key) {
  for (int row = 1; row < GraphicsMenu::kRowCount; ++row) {
    if (std::string(GraphicsMenu::KeyOf(row)) == key) return row;
  }
  return -1;
}

class GraphicsMenuTest : public testing::DialogBench {
 protected:
  void SetUp() override {
    DialogBench::SetUp();
    rex::cvar::SetFlagByName("fullscreen", "false");
    rex::cvar::SetFlagByName("window_width", "1920");
    rex::cvar::SetFlagByName("window_height", "1080");
    rex::cvar::SetFlagByName("upscaling_preset", "custom");
    rex::cvar::SetFlagByName("render_resolution", "auto");
    rex::cvar::SetFlagByName("present_effect", "bilinear");
    rex::cvar::SetFlagByName("frame_rate_limit", "60");
    rex::cvar::SetFlagByName("motion_blur", "true");
  }
  GraphicsMenu* Open() {
    auto* menu = new GraphicsMenu(&drawer_, &input_, &assignment_, 1, nullptr, nullptr, &owner_);
    owner_ = menu;
    return menu;
  }
  int Vertices() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(drawer_.context());
    const int count = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
    ImGui::SetCurrentContext(previous);
    return count;
  }
  std::atomic<GraphicsMenu*> owner_{nullptr};
};

TEST_F(GraphicsMenuTest, ChangesStepWrapOrStopAsEachRowSays) {
  GraphicsMenu* menu = Open();
  struct Case {
    const char* key;
    const char* start;
    int direction;
    const char* after;
    bool sound;
  };
  const Case cases[] = {
      {"frame_rate_limit", "60", 1, "90", true},    // a choice of five steps
      {"frame_rate_limit", "150", 1, "150", false},  // and stops at its end
      {"frame_rate_limit", "30", -1, "30", false},
      {"frame_rate_limit", "150", 0, "30", true},     // accept wraps
      {"motion_blur", "false", -1, "true", true},     // two values wrap both ways
      {"motion_blur", "true", 1, "false", true},
      {"render_resolution", "auto", 1, "1280x720", true},
      {"upscaling_preset", "custom", 1, "native", true},
  };
  for (const Case& c : cases) {
    menu::testing::ResetOptionsState();
    menu::SetPcOptionsConfigPath(config_);
    rex::cvar::SetFlagByName(c.key, c.start);
    testing::Hooks().sounds.clear();
    menu->Change(RowOf(c.key), c.direction);
    EXPECT_EQ(Flag(c.key).rfind(c.after, 0), 0u) << c.key << " from " << c.start << ": " << Flag(c.key);
    EXPECT_EQ(!testing::Hooks().sounds.empty(), c.sound) << c.key << " from " << c.start;
    if (c.sound) EXPECT_NE(ConfigText().find(std::string(c.key) + " = "), std::string::npos) << ConfigText();
  }
  // A slider: right at its maximum does nothing; accept near it wraps to the minimum.
  rex::cvar::SetFlagByName("present_effect", "fsr");
  menu::testing::ResetOptionsState();
  const int sharpness = RowOf("upscaling_sharpness");
  ASSERT_TRUE(GraphicsMenu::RowShown(sharpness));
  rex::cvar::SetFlagByName("upscaling_sharpness", "1.0");
  testing::Hooks().sounds.clear();
  menu->Change(sharpness, 1);
  EXPECT_TRUE(testing::Hooks().sounds.empty());
  menu->Change(sharpness, 0);
  EXPECT_FLOAT_EQ(std::stof(Flag("upscaling_sharpness")), 0.0f);
  EXPECT_EQ(testing::Hooks().sounds.back(), MenuSound::kSliderLeft);
  menu->Change(sharpness, 0);
  EXPECT_NEAR(std::stof(Flag("upscaling_sharpness")), 0.1f, 1e-4);
  delete menu;
}

TEST_F(GraphicsMenuTest, ThePresetDecidesResolutionUntilTheyAreChanged) {
  GraphicsMenu* menu = Open();
  rex::cvar::SetFlagByName("upscaling_preset", "quality");
  const int resolution = RowOf("render_resolution");
  const int option = GraphicsMenu::OptionOf(resolution);
  float decided = 0;
  ASSERT_TRUE(menu::PcOptionDecidedByPreset(option, decided));
  // Changing a decided option leaves the preset first, keeping what it picked.
  menu->Change(resolution, 1);
  EXPECT_EQ(Flag("upscaling_preset"), "custom");
  EXPECT_NE(ConfigText().find("upscaling_preset = \"custom\""), std::string::npos) << ConfigText();
  EXPECT_NE(ConfigText().find("render_resolution = "), std::string::npos);
  // Picking the preset's first value (custom) leaves it rather than storing 0.
  rex::cvar::SetFlagByName("upscaling_preset", "native");
  menu::testing::ResetOptionsState();
  menu::SetPcOptionsConfigPath(config_);
  ASSERT_TRUE(menu::PcOptionDecidedByPreset(option, decided));
  const std::string picked = menu::ChoicesOf(menu::Options()[option]).at(static_cast<std::size_t>(decided));
  menu->Change(RowOf("upscaling_preset"), -1);
  EXPECT_EQ(Flag("upscaling_preset"), "custom");
  EXPECT_EQ(Flag("render_resolution"), picked);
  delete menu;
}

TEST_F(GraphicsMenuTest, FocusSkipsHiddenRowsAndTheMenuStartsOnTheFirstShown) {
  GraphicsMenu* menu = Open();
  EXPECT_EQ(menu->focus(), 0);
  const int sharpness = RowOf("upscaling_sharpness");
  EXPECT_FALSE(GraphicsMenu::RowShown(sharpness));  // bilinear scaling has no sharpness
  menu->FocusForTesting(sharpness - 1);
  menu->MoveFocus(1);
  EXPECT_EQ(menu->focus(), sharpness + 1);
  menu->MoveFocus(-1);
  EXPECT_EQ(menu->focus(), sharpness - 1);
  menu->FocusForTesting(0);
  menu->MoveFocus(-1);
  EXPECT_EQ(menu->focus(), GraphicsMenu::kRowCount - 1);
  delete menu;
}

TEST_F(GraphicsMenuTest, AHeldDirectionRepeatsAfterADelay) {
  GraphicsMenu* menu = Open();
  Frame();  // the pad's first read presses nothing
  pad_->buttons = rex::input::X_INPUT_GAMEPAD_DPAD_DOWN;
  Frame();
  EXPECT_EQ(menu->focus(), 1);
  Advance(std::chrono::milliseconds(300));
  Frame();
  EXPECT_EQ(menu->focus(), 1);
  Advance(std::chrono::milliseconds(100));
  Frame();
  EXPECT_EQ(menu->focus(), 2);
  Advance(std::chrono::milliseconds(90));
  Frame();
  EXPECT_EQ(menu->focus(), 3);
  // Another set of held directions starts the delay again.
  pad_->buttons = rex::input::X_INPUT_GAMEPAD_DPAD_DOWN | rex::input::X_INPUT_GAMEPAD_DPAD_RIGHT;
  Frame();
  Advance(std::chrono::milliseconds(200));
  Frame();
  EXPECT_EQ(menu->focus(), 3);
  pad_->buttons = 0;
  Frame();
  delete menu;
}

TEST_F(GraphicsMenuTest, DefaultsNeedASecondPressWithinThreeSeconds) {
  rex::cvar::SetFlagByName("frame_rate_limit", "120");
  std::ofstream(dir_ / "tolva.default.toml") << "frame_rate_limit = 60\n";
  GraphicsMenu* menu = Open();
  Frame();
  Tap(SDL_SCANCODE_R);
  EXPECT_TRUE(menu->defaults_armed());
  EXPECT_EQ(Flag("frame_rate_limit").rfind("120", 0), 0u);
  Advance(std::chrono::milliseconds(3100));
  EXPECT_FALSE(menu->defaults_armed());
  Tap(SDL_SCANCODE_R);  // too late: arms again
  EXPECT_TRUE(menu->defaults_armed());
  Tap(SDL_SCANCODE_R);
  EXPECT_FALSE(menu->defaults_armed());
  EXPECT_EQ(Flag("frame_rate_limit").rfind("60", 0), 0u) << Flag("frame_rate_limit");
  delete menu;
}

// The menu takes clicks, so a captured pointer comes back while it is open.
TEST_F(GraphicsMenuTest, ThePointerIsFreeWhileTheMenuIsOpen) {
  Open();
  EXPECT_TRUE(pad_->pointer_needed);
  Frame();
  Tap(SDL_SCANCODE_ESCAPE);
  Frame();
  EXPECT_EQ(owner_.load(), nullptr);
  EXPECT_FALSE(pad_->pointer_needed);
}

TEST_F(GraphicsMenuTest, CalibrationRowLeadsToTheBrightnessScreenAndBack) {
  GraphicsMenu* menu = Open();
  Frame();
  Tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(menu->focus(), 1);
  Tap(SDL_SCANCODE_UP);
  Key(SDL_SCANCODE_RETURN, true);
  Frame();
  EXPECT_TRUE(menu->to_calibration());
  Frame();  // Enter still held: the menu waits
  EXPECT_NE(owner_.load(), nullptr);
  Key(SDL_SCANCODE_RETURN, false);
  Frame();
  EXPECT_EQ(owner_.load(), nullptr);
  EXPECT_EQ(testing::Hooks().calibrations, 1);
  EXPECT_EQ(testing::Hooks().graphics_closed, 0);
  // Opened again, it starts on the brightness row; Escape closes it towards the game.
  menu = Open();
  EXPECT_EQ(menu->focus(), 0);
  Frame();
  Tap(SDL_SCANCODE_ESCAPE);
  Frame();
  EXPECT_EQ(owner_.load(), nullptr);
  EXPECT_EQ(testing::Hooks().graphics_closed, 1);
  EXPECT_EQ(testing::Hooks().sounds.back(), MenuSound::kClose);
}

TEST_F(GraphicsMenuTest, AClickOnTheValuesLeftEdgeStepsLeftAndElsewhereAccepts) {
  rex::cvar::SetFlagByName("frame_rate_limit", "90");
  GraphicsMenu* menu = Open();
  Frame();
  // 1280x720: unit 1, panel from (260, 40); list from x 290 to 990, top 114.
  // Rows: IMAGE title (30), calibrate, fullscreen, preset, resolution, effect;
  // then a gap of 6 and the PERFORMANCE title: frame rate's top is at
  // 30 + 5 * 32 + 6 + 30 = 226 in the list.
  const float row_top = 114 + 226;
  auto click = [&](float x) {
    rex::ui::MouseEvent e;
    e.button = rex::ui::MouseEvent::Button::kLeft;
    e.x = static_cast<int>(x);
    e.y = static_cast<int>(row_top + 14);
    drawer_.OnMouseDown(e);
    Frame();
    drawer_.OnMouseUp(e);
    Frame();
  };
  click(990 - 260 + 10);
  EXPECT_EQ(menu->focus(), RowOf("frame_rate_limit"));
  EXPECT_EQ(Flag("frame_rate_limit").rfind("60", 0), 0u) << Flag("frame_rate_limit");
  click(990 - 100);
  EXPECT_EQ(Flag("frame_rate_limit").rfind("90", 0), 0u) << Flag("frame_rate_limit");
  delete menu;
}

// As root the folder's mode does not stop writes; the store then runs as nobody.
class AsNobody {
 public:
  AsNobody() : root_(::geteuid() == 0) {
    if (root_) EXPECT_EQ(::seteuid(65534), 0);
  }
  ~AsNobody() {
    if (root_) EXPECT_EQ(::seteuid(0), 0);
  }

 private:
  bool root_;
};

TEST_F(GraphicsMenuTest, AnUnwritableSettingsFolderIsShownAndTheFileStaysWhole) {
  GraphicsMenu* menu = Open();
  menu->FocusForTesting(RowOf("frame_rate_limit"));
  Frame();
  const int plain = Vertices();
  const std::string before = ConfigText();
  ASSERT_EQ(::chmod(config_.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  {
    AsNobody nobody;
    menu->Change(RowOf("frame_rate_limit"), 1);
    menu::FlushSettings();  // the write runs on the settings writer's thread
  }
  EXPECT_TRUE(menu::LastSettingsWriteFailed());
  // Memory holds the change for this run; the file on disk is the old one, whole.
  EXPECT_EQ(Flag("frame_rate_limit").rfind("90", 0), 0u);
  EXPECT_EQ(ConfigText(), before);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "tolva.toml") << "left behind: " << entry.path();
  Frame();
  EXPECT_GT(Vertices(), plain);  // the note under the list
  // The controls menu says so too, and keeps the binding for this run.
  delete menu;
  auto* controls = new ControlsMenu(&drawer_, &input_, &assignment_, ControlsMenu::kKeyboardMouse, 1, nullptr,
                                    nullptr, nullptr);
  {
    AsNobody nobody;
    controls->SelectForTesting(0, 0, 0);
    controls->HandleKeyboardAssignment({.clear = true});
    menu::FlushSettings();
  }
  EXPECT_EQ(Flag("keybind_lstick_up"), "");
  EXPECT_EQ(ConfigText(), before);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // Once the folder can be written again the next change lands and the note goes.
  controls->HandleKeyboardAssignment({.defaults = true});
  menu::FlushSettings();
  EXPECT_FALSE(menu::LastSettingsWriteFailed());
  EXPECT_NE(ConfigText().find("keybind_lstick_up = \"W\""), std::string::npos);
  delete controls;
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

TEST_F(GraphicsMenuTest, TheOpenersMakeOneMenuOfEachKindOnTheUiThread) {
  std::vector<menu::MenuDialogs::Task> posted;
  auto dialogs = std::make_unique<menu::MenuDialogs>(
      &drawer_, &input_, [this] { return &assignment_; }, [&](menu::MenuDialogs::Task task) { posted.push_back(task); });
  dialogs->OpenGraphics();
  dialogs->OpenGraphics();
  dialogs->OpenControls(script::ControlsMenu::kController);
  EXPECT_EQ(drawer_.dialog_count(), 0u);  // nothing until the UI thread runs the tasks
  for (auto& task : posted) task();
  posted.clear();
  EXPECT_EQ(drawer_.dialog_count(), 2u);
  // Escape closes the top menu only (the controls, opened last), then the one under it.
  Frame();
  Tap(SDL_SCANCODE_ESCAPE);
  Frame();
  Frame();
  EXPECT_EQ(drawer_.dialog_count(), 1u);
  Tap(SDL_SCANCODE_ESCAPE);
  Frame();
  Frame();
  // Once the graphics menu has closed, it can be opened again.
  EXPECT_EQ(drawer_.dialog_count(), 0u);
  dialogs->OpenGraphics();
  for (auto& task : posted) task();
  EXPECT_EQ(drawer_.dialog_count(), 1u);
  dialogs.reset();  // closes what is open
  EXPECT_EQ(drawer_.dialog_count(), 0u);
}

}  // namespace
}  // namespace tolva
