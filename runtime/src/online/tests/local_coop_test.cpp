/*
 * Runs the local co-op menu and its notices frame by frame in a real ImGui context, with scripted
 * pads in place of hardware. A test changes a pad, the device list or the clock, draws one frame
 * and looks at what the dialog made of it. The dialogs react while drawing, so a change has no
 * effect until the next frame. The player assignment is shared: the menu edits it and the notices
 * read it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "graphics/tests/test_imgui.h"
#include "input/tests/fake_driver.h"
#include "online/local_coop_menu.h"
#include "online/local_coop_notices.h"
#include "rex/input/controller_devices.h"
#include "rex/testing/controller_devices.h"

namespace tolva {
namespace {

using rex::input::ControllerSubtype;
using rex::input::DeviceId;
using rex::input::DeviceInfo;

// The ids are also the keys of the fake driver's pads, so a test presses a button on Pad B through
// pads_->pads[kPadB.id].
const DeviceInfo kKeyboard{input::kKeyboardDevice, 0, "Keyboard and mouse", "", true, ControllerSubtype::kUnknown};
const DeviceInfo kPadA{{1}, 0, "Pad A", "xbox-model", false, ControllerSubtype::kXbox};
const DeviceInfo kPadB{{2}, 1, "Pad B", "xbox-model", false, ControllerSubtype::kXbox};
const DeviceInfo kPadC{{3}, 2, "Pad C", "ps-model", false, ControllerSubtype::kPlayStation};

// An ImGui context, an input system with scripted pads and a player assignment.
class CoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto driver = std::make_unique<input::testing::FakeDriver>(std::vector<DeviceInfo>{kPadA, kPadB, kPadC});
    // Taken before the move, because input_ owns the driver from then on; the pointer is good for
    // as long as input_ lives.
    pads_ = driver.get();
    input_.AddDriver(std::move(driver));
  }

  // One call is one look at the pads for the dialog. The frame is ended but not rendered, as the
  // tests read state and not pixels.
  void Frame(rex::ui::ImGuiDialog& dialog) {
    ImGui::NewFrame();
    dialog.OnDraw(ImGui::GetIO());
    ImGui::EndFrame();
  }
  std::vector<std::pair<std::string, int>> Owners() const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& slot : players_.Slots()) out.emplace_back(slot.device.name, slot.player);
    return out;
  }

  // Declared first so that the context exists before the other members and is destroyed after
  // them.
  TestImGui imgui_;
  rex::input::InputSystem input_;
  input::testing::FakeDriver* pads_ = nullptr;
  input::PlayerAssignment players_{nullptr, nullptr, nullptr};
  // Moves only when a test adds to it, so the display times are checked without waiting.
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(std::chrono::hours(1));
};

TEST_F(CoopTest, DevicesMoveOnePressAtATimeAndTheMenuClosesOnRelease) {
  players_.OnDevicesChanged({kKeyboard, kPadA, kPadB});
  LocalCoopMenu* owner = nullptr;
  auto* menu = new LocalCoopMenu(nullptr, &input_, &players_, 1, "Nimbus", nullptr, nullptr, &owner);
  owner = menu;
  EXPECT_TRUE(players_.Editing());
  pads_->pads[kPadB.id].buttons = 0x0008;  // held while the menu opens
  Frame(*menu);
  // A button that was down before the menu's first frame is no press; it has to be seen released
  // before that pad can move.
  EXPECT_EQ(menu->moved(), DeviceId::kInvalid);
  pads_->pads[kPadB.id].buttons = 0;
  Frame(*menu);
  pads_->pads[kPadB.id].thumb_lx = 25000;  // the stick counts as the d-pad
  Frame(*menu);
  EXPECT_EQ(menu->moved(), kPadB.id);
  // Holding the stick over is one press, so the owners must be the same after another frame with
  // it still held.
  const auto after_one = Owners();
  Frame(*menu);  // still held: no second move
  EXPECT_EQ(Owners(), after_one);
  pads_->pads[kPadB.id].thumb_lx = 0;
  pads_->pads[kPadA.id].buttons = 0x1000;  // A closes, once released
  Frame(*menu);
  Frame(*menu);
  EXPECT_TRUE(menu->closing());
  Frame(*menu);
  // The menu is closing but stays while A is down, otherwise the held button would reach whatever
  // takes the input next.
  EXPECT_FALSE(menu->close_requested());
  pads_->pads[kPadA.id].buttons = 0;
  Frame(*menu);
  EXPECT_TRUE(menu->close_requested());
  menu->OnClose();
  // Editing lasts from the menu's construction to OnClose, which therefore has to run before the
  // delete.
  EXPECT_FALSE(players_.Editing());
  EXPECT_EQ(owner, nullptr);
  delete menu;
}

TEST_F(CoopTest, NoticesOfConnectedAndUnreadableControllers) {
  // A list for the whole process, replaced so that the controllers of the machine running the test
  // play no part; the nullptr at the end undoes it.
  rex::input::sdl::testing::SetControllerDevices([] {
    return std::vector<rex::input::sdl::ControllerDevice>{{"/dev/input/event7", "Pad A", "045e", "028e", true}};
  });
  players_.OnDevicesChanged({kKeyboard, kPadA});
  LocalCoopNotices notices(nullptr, &input_, &players_, 1, "Nimbus", nullptr, nullptr);
  notices.SetClock([this] { return now_; });
  Frame(notices);
  EXPECT_FALSE(notices.connected_shown());  // the pads of the first frame are known silently
  EXPECT_FALSE(notices.NeedsContinuousPaint());
  ASSERT_TRUE(players_.Move(kPadA.id, +1));  // co-op: a new pad belongs to nobody
  players_.OnDevicesChanged({kKeyboard, kPadA, kPadC});
  // Checks the setup: the notice below is about a pad without a player, so Pad C must really have
  // none.
  ASSERT_EQ(players_.Slots().back().player, -1);
  Frame(notices);
  EXPECT_TRUE(notices.connected_shown());
  // The notice came up at 0 s; it is still there at 3 s and gone at 5 s, on either side of its 4
  // s.
  now_ += std::chrono::seconds(3);
  Frame(notices);
  EXPECT_TRUE(notices.connected_shown());
  now_ += std::chrono::seconds(2);
  Frame(notices);
  EXPECT_FALSE(notices.connected_shown());  // 4 s

  FLAGS_debug_unreadable_controller_notice_storage_() = "Testing Pad";
  now_ += std::chrono::seconds(5);
  Frame(notices);
  EXPECT_EQ(notices.unreadable_shown(), "Testing Pad");
  EXPECT_TRUE(notices.NeedsContinuousPaint());
  now_ += std::chrono::seconds(11);
  Frame(notices);
  EXPECT_EQ(notices.unreadable_shown(), "");
  FLAGS_debug_unreadable_controller_notice_storage_() = "";
  // The flag is cleared for a drawn frame and then set again, so the dialog sees the controller go
  // and come back. It still stays quiet, because it remembers what it has shown and not just what
  // is present.
  now_ += std::chrono::seconds(6);
  Frame(notices);
  FLAGS_debug_unreadable_controller_notice_storage_() = "Testing Pad";
  now_ += std::chrono::seconds(6);
  Frame(notices);
  EXPECT_EQ(notices.unreadable_shown(), "");  // once per path for the dialog's life
  FLAGS_debug_unreadable_controller_notice_storage_() = "";

  // While the assignment is being edited the menu is in front, and the notices must not keep the
  // screen repainting.
  players_.BeginEditing();
  Frame(notices);
  EXPECT_FALSE(notices.NeedsContinuousPaint());
  players_.EndEditing();
  rex::input::sdl::testing::SetControllerDevices(nullptr);
}

}  // namespace
}  // namespace tolva
