/*
 * Checks the installed player assignment together with a Runtime, its input system and kernel, and
 * a fake driver offering a keyboard and two pads. Kernel work that the assignment posts is
 * collected in tasks and runs when a test calls RunTasks, so the state before and after can be
 * compared. Results are read from the input system, the kernel's users, its notices and the
 * captured log.
 */
#include "input/assignment_install.h"

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/input/input_system.h"
#include "rex/runtime.h"
#include "rex/system/kernel_state.h"
#include "rex/testing/log_capture.h"
#include "testing/input_state.h"
#include "fake_driver.h"

namespace tolva::input {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using rex::input::ControllerSubtype;

// Synthetic and with the keyboard's id: the assignment needs both to treat it as the keyboard.
const DeviceInfo kKeyboard{kKeyboardDevice, 0, "Keyboard and mouse", "", true, ControllerSubtype::kUnknown};
// Both pads carry the same guid, as two pads of one model do.
const DeviceInfo kPadA{{1}, 0, "Pad A", "xbox-model", false, ControllerSubtype::kXbox};
const DeviceInfo kPadB{{2}, 1, "Pad B", "xbox-model", false, ControllerSubtype::kXbox};

class AssignmentInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rex::cvar::SetFlagByName("user_name", "Mira Oakenshield"));  // 16 bytes
    rex::RuntimeConfig config;
    // The factory adds no driver; the devices come from the fake one that Install adds.
    config.input_factory = [](bool) { return std::make_unique<rex::input::InputSystem>(); };
    ASSERT_EQ(runtime.Setup(std::move(config)), rex::X_STATUS_SUCCESS);
    ASSERT_NE(runtime.input_system(), nullptr);
    kernel = runtime.kernel_state();
    kernel->AddNotificationListener([this](std::uint32_t id, std::uint32_t param) {
      // The id is written in hexadecimal and the parameter in decimal, so "12/0" is id 0x12 with
      // parameter 0.
      notices.push_back(fmt::format("{:X}/{}", id, param));
    });
  }
  void TearDown() override {
    testing::SetInstalledPlayerAssignment(nullptr);  // the runtime owning it goes now
    rex::cvar::ResetToDefault("user_name");
  }

  void Install() {
    InstallPlayerAssignment(&runtime, [this](Task task) { tasks.push_back(std::move(task)); });
    ASSERT_NE(InstalledPlayerAssignment(), nullptr);
    auto fake = std::make_unique<testing::FakeDriver>(std::vector<DeviceInfo>{kKeyboard, kPadA, kPadB});
    driver = fake.get();
    runtime.input_system()->AddDriver(std::move(fake));  // the assignment hears of the devices
  }
  void RunTasks() {
    // Taken out of the member first, so a task that posts another adds to an empty list for the
    // next call instead of the one being walked.
    std::vector<Task> now = std::move(tasks);
    tasks.clear();
    for (Task& task : now) task();
  }
  std::vector<std::string> CoopLines() const {
    std::vector<std::string> out;
    for (const std::string& line : capture.texts()) {
      if (line.starts_with("[Tolva co-op] ")) out.push_back(line);
    }
    return out;
  }

  rex::Runtime runtime{""};
  rex::system::KernelState* kernel = nullptr;
  testing::FakeDriver* driver = nullptr;
  std::vector<Task> tasks;
  std::vector<std::string> notices;
  rex::testing::ScopedLogCapture capture;
};

TEST_F(AssignmentInstallTest, WithoutRuntimeOrInputSystemNothingIsInstalled) {
  InstallPlayerAssignment(nullptr, [](Task) {});
  EXPECT_EQ(InstalledPlayerAssignment(), nullptr);
  rex::Runtime bare{""};  // never set up: no input system
  InstallPlayerAssignment(&bare, [](Task) {});
  EXPECT_EQ(InstalledPlayerAssignment(), nullptr);
}

TEST_F(AssignmentInstallTest, TheInputSystemFeedsEachUserTheDevicesAssignedToIt) {
  Install();
  driver->pads[kPadA.id].buttons = rex::input::X_INPUT_GAMEPAD_A;
  rex::input::InputSystem& input = *runtime.input_system();
  rex::input::X_INPUT_STATE state;
  ASSERT_EQ(input.GetState(0, &state), 0u);  // pad A is player 1's last used now
  EXPECT_EQ(testing::HostPad(state).buttons, rex::input::X_INPUT_GAMEPAD_A);
  driver->pads[kPadB.id].buttons = rex::input::X_INPUT_GAMEPAD_B;
  ASSERT_EQ(input.GetState(0, &state), 0u);  // outside co-op every device plays player 1
  EXPECT_EQ(testing::HostPad(state).buttons, rex::input::X_INPUT_GAMEPAD_A | rex::input::X_INPUT_GAMEPAD_B);
  EXPECT_NE(input.GetState(1, &state), 0u);
  // Co-op starts with the last used pad kept by player 1. Were that B, the move below would take B
  // from player 1 and leave A with nobody, and user 0 would not read A's button.
  driver->pads[kPadB.id].buttons = 0;
  ASSERT_EQ(input.GetState(0, &state), 0u);  // A is the last used again

  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, +1));
  driver->pads[kPadB.id].buttons = rex::input::X_INPUT_GAMEPAD_B;
  ASSERT_EQ(input.GetState(0, &state), 0u);
  EXPECT_EQ(testing::HostPad(state).buttons, rex::input::X_INPUT_GAMEPAD_A);
  ASSERT_EQ(input.GetState(1, &state), 0u);
  EXPECT_EQ(testing::HostPad(state).buttons, rex::input::X_INPUT_GAMEPAD_B);
  EXPECT_EQ(input.ActiveKind(1), rex::input::ActiveDeviceKind::kXbox);

  // While a menu holds the input no real device reaches the game.
  InstalledPlayerAssignment()->SetBlocked(true);
  EXPECT_NE(input.GetState(0, &state), 0u);
  EXPECT_NE(input.GetState(1, &state), 0u);
}

TEST_F(AssignmentInstallTest, ASecondPlayerIsSignedInAndOutOnTheKernelsThread) {
  Install();
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, +1));
  // Nothing reaches the kernel from inside the assignment.
  EXPECT_EQ(kernel->signed_in_users(), 1u);
  EXPECT_THAT(notices, IsEmpty());
  // One task for each mask that changed: signed in and connected both went from 1 to 3.
  ASSERT_EQ(tasks.size(), 2u);
  RunTasks();
  EXPECT_EQ(kernel->signed_in_users(), 3u);
  EXPECT_EQ(kernel->local_user_name(1), "Mira Oakens (1)");
  EXPECT_THAT(notices, ElementsAre("12/0"));

  // Player 1 already has pad A, so B passes over them to nobody; with no second player left, both
  // masks return to 1.
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, -1));  // co-op ends
  RunTasks();
  EXPECT_EQ(kernel->signed_in_users(), 1u);
  EXPECT_EQ(kernel->local_user_name(1), "");
  EXPECT_THAT(notices, ElementsAre("12/0", "12/0"));
  const std::vector<std::string> lines = CoopLines();
  EXPECT_THAT(lines, ::testing::Contains("[Tolva co-op] Pad B -> player 2"));
  // The mask is in binary with player 1 rightmost: 11 is both players, 01 player 1 alone.
  EXPECT_THAT(lines, ::testing::Contains("[Tolva co-op] Connected players: 11"));
  EXPECT_EQ(lines.back(), "[Tolva co-op] Connected players: 01");
}

TEST_F(AssignmentInstallTest, ASecondPlayerWithoutAUserNameIsSignedInAsAGuest) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("user_name", ""));
  Install();
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, +1));
  RunTasks();
  EXPECT_EQ(kernel->signed_in_users(), 3u);
  EXPECT_EQ(kernel->local_user_name(1), "Guest (1)");
  EXPECT_THAT(capture.texts(), ::testing::Contains("Guest user 1 signed in as Guest (1)"));
}

TEST_F(AssignmentInstallTest, QueuedSignInTasksConvergeOnTheLatestMask) {
  Install();
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, +1));  // mask 3
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, -1));  // mask 1 again
  // By now the first move's mask of 3 is out of date, though its task still runs.
  RunTasks();
  // Neither task signs user 1 in: both read the latest mask.
  EXPECT_EQ(kernel->signed_in_users(), 1u);
  EXPECT_FALSE(capture.Contains("signed in"));

  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, +1));
  // Player 2 already holds pad B and player 1 keeps pad A, so both masks stay at 3 when the
  // keyboard changes hands.
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kKeyboard.id, +1));  // no mask change
  RunTasks();
  EXPECT_EQ(kernel->signed_in_users(), 3u);
}

TEST_F(AssignmentInstallTest, AnUnpluggedSecondPlayerStaysSignedInAndTheGuestHearsOfIt) {
  Install();
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, +1));
  RunTasks();
  // Drops the notice from the sign-in, so that only the one from unplugging is checked.
  notices.clear();
  // The list lacks pad B, which is how the assignment learns that it was unplugged. The loss is
  // remembered, so the signed-in mask stays 3 while the connected one falls from 3 to 1, and that
  // change brings the notice.
  InstalledPlayerAssignment()->OnDevicesChanged({kKeyboard, kPadA});
  RunTasks();
  EXPECT_EQ(kernel->signed_in_users(), 3u);
  EXPECT_THAT(notices, ElementsAre("12/0"));
  EXPECT_EQ(CoopLines().back(), "[Tolva co-op] Connected players: 01");
}

TEST_F(AssignmentInstallTest, WithoutPostOnlyTheLogHearsOfChanges) {
  // Install is not used here, because it passes a function that queues tasks.
  InstallPlayerAssignment(&runtime, nullptr);
  runtime.input_system()->AddDriver(
      std::make_unique<testing::FakeDriver>(std::vector<DeviceInfo>{kKeyboard, kPadA, kPadB}));
  ASSERT_TRUE(InstalledPlayerAssignment()->Move(kPadB.id, +1));
  // The move succeeded, but with no way to post, the kernel is not told and user 1 stays signed
  // out.
  EXPECT_EQ(kernel->signed_in_users(), 1u);
  EXPECT_THAT(notices, IsEmpty());
  EXPECT_THAT(CoopLines(), ::testing::Contains("[Tolva co-op] Local co-op starts"));
}

}  // namespace
}  // namespace tolva::input
