/*
 * Checks how queued mouse movement becomes camera values in guest memory. The fixture installs a
 * fake input system, lays out three floats in a small byte array and resets the options; a test
 * then queues a movement and applies it in one call, and reads the floats back. Further tests
 * cover the idle timer, a blocking overlay, which device a player uses and the text forms of the
 * options. The installed input system, options, clock and overlay flag outlive a single test, so
 * each test has to put back what it changed.
 */
#include "input/mouse_look.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input/activity.h"
#include "input/clock.h"
#include "input/overlay_input.h"
#include "rex/memory/endian.h"
#include "rex/sdk_flags.h"
#include "rex/testing/fake_input.h"
#include "rex/testing/log_capture.h"
#include "testing/input_clock.h"

namespace tolva::input {
namespace {

using namespace std::chrono_literals;
using Look = rex::input::InputDriver::MouseLook;

// Byte offsets into the fixture's memory, one float each, so they must stay four bytes apart and
// below 64.
constexpr std::uint32_t kMouseX = 0x10;
constexpr std::uint32_t kMouseY = 0x14;
constexpr std::uint32_t kSensitivity = 0x18;
// A mouse at rest writes 0, so a value the code would not produce here is needed to tell "wrote
// zero" from "wrote nothing".
constexpr float kUntouched = 1234.5f;

// SetUp and TearDown can be run again within a test: the table tests call them by hand to give
// each row fresh memory and default options. An option that a new test sets must be in the
// TearDown list, or it leaks into later tests.
class MouseLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMouseLook(&input);
    memory.fill(0);
    Put(kMouseX, kUntouched);
    Put(kMouseY, kUntouched);
    Put(kSensitivity, 1.0f);
  }
  void TearDown() override {
    // Uninstalls before the fixture and its input member are destroyed, so no pointer to a dead
    // object stays behind.
    InstallMouseLook(nullptr);
    for (const char* flag : {"mnk_sensitivity", "mnk_aim_sensitivity", "mnk_zoom_sensitivity", "mnk_invert_y",
                             "mnk_mouse_acceleration", "mnk_run_sensitivity", "mnk_run_turn_limit"}) {
      rex::cvar::ResetToDefault(flag);
    }
  }
  void Put(std::uint32_t at, float value) { rex::memory::Store<float>(memory.data(), at, value); }
  float Get(std::uint32_t at) const { return rex::memory::Load<float>(memory.data(), at); }
  // Queues the movement first, because applying consumes what is queued for that user. The default
  // view of 0 means no view is known, which leaves the narrowing out.
  bool Apply(std::uint32_t user, Look look, float view_fov = 0.0f, float base_fov = 80.0f) {
    input.QueueMouseLook(user, look);
    return ApplyMouseLook(memory.data(), user, {kMouseX, kMouseY, kSensitivity, view_fov, base_fov});
  }

  rex::testing::FakeInputSystem input;
  std::array<std::uint8_t, 64> memory{};
};

// First in the file: the line is written once in the program's life.
TEST_F(MouseLookTest, ABrokenEngineSensitivityIsRepairedAndReportedOnce) {
  rex::testing::ScopedLogCapture capture;
  Put(kSensitivity, 0.0f);
  // User 1 is reported as player 2, since users count from 0 and players from 1. With the
  // sensitivity repaired to 1, 10 pixels give 10 * 8 = 80.
  ASSERT_TRUE(Apply(1, {.dx = 10}));
  EXPECT_FLOAT_EQ(Get(kSensitivity), 1.0f);
  EXPECT_FLOAT_EQ(Get(kMouseX), 80.0f);
  EXPECT_THAT(capture.texts(), ::testing::ElementsAre(
                                   "[Tolva mouse] Mouse look turns the camera directly (player 2, engine MouseSensitivity 1)"));
  // Negative and NaN values are repaired like zero, but add no second line to the log. NaN needs
  // its own row because it compares false with every number.
  for (float broken : {-2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Put(kSensitivity, broken);
    ASSERT_TRUE(Apply(0, {.dx = 10}));
    EXPECT_FLOAT_EQ(Get(kSensitivity), 1.0f);
    EXPECT_FLOAT_EQ(Get(kMouseX), 80.0f);
  }
  EXPECT_EQ(capture.texts().size(), 1u);
}

TEST_F(MouseLookTest, WithoutAMouseLookNothingIsWritten) {
  EXPECT_FALSE(ApplyMouseLook(memory.data(), 0, {kMouseX, kMouseY, kSensitivity, 0.0f, 80.0f}));  // nothing queued
  InstallMouseLook(nullptr);
  input.QueueMouseLook(0, {.dx = 5});
  // A broken value is put in on purpose: it shows that the call returns before the repair step as
  // well.
  Put(kSensitivity, 0.0f);
  EXPECT_FALSE(ApplyMouseLook(memory.data(), 0, {kMouseX, kMouseY, kSensitivity, 0.0f, 80.0f}));
  EXPECT_FLOAT_EQ(Get(kMouseX), kUntouched);
  EXPECT_FLOAT_EQ(Get(kMouseY), kUntouched);
  EXPECT_FLOAT_EQ(Get(kSensitivity), 0.0f);  // not even repaired
}

TEST_F(MouseLookTest, TurnsByTheSensitivityOptionsAccelerationAndViewNarrowing) {
  struct Case {
    const char* what;
    Look look;
    float engine = 1.0f;
    float view_fov = 0.0f;
    float base_fov = 80.0f;
    std::vector<std::pair<const char*, const char*>> flags;
    float want_x;
    float want_y;
  };
  // The expected values start from 8 per pixel, divided by the engine's sensitivity: 10 * 8 / 2 =
  // 40. Acceleration multiplies by 1 + option * speed / 40, so 40 pixels at 0.5 give 320 * 1.5 =
  // 480. At 200 pixels the ratio 5 counts as 2, giving 1600 * 2 = 3200. The diagonal row has speed
  // 50, hence 1 + 50 / 40 = 2.25 and 240 * 2.25 = 540. Aiming with a view of 40 against a base of
  // 80 doubles 80 to 160.
  const Case cases[] = {
      {"still", {}, 1.0f, 0.0f, 80.0f, {}, 0.0f, 0.0f},
      {"sideways", {.dx = 10}, 1.0f, 0.0f, 80.0f, {}, 80.0f, 0.0f},
      {"forward looks up", {.dy = -5}, 1.0f, 0.0f, 80.0f, {}, 0.0f, 40.0f},
      {"backward looks down", {.dy = 5}, 1.0f, 0.0f, 80.0f, {}, 0.0f, -40.0f},
      {"inverted, forward looks down", {.dy = -5}, 1.0f, 0.0f, 80.0f, {{"mnk_invert_y", "true"}}, 0.0f, -40.0f},
      {"the engine's own sensitivity divides", {.dx = 10}, 2.0f, 0.0f, 80.0f, {}, 40.0f, 0.0f},
      {"mnk_sensitivity", {.dx = 10}, 1.0f, 0.0f, 80.0f, {{"mnk_sensitivity", "0.5"}}, 40.0f, 0.0f},
      {"aiming", {.dx = 10, .aiming = true}, 1.0f, 0.0f, 80.0f, {{"mnk_aim_sensitivity", "2"}}, 160.0f, 0.0f},
      {"zoomed beats aiming",
       {.dx = 10, .aiming = true, .zoomed = true}, 1.0f, 0.0f, 80.0f,
       {{"mnk_aim_sensitivity", "2"}, {"mnk_zoom_sensitivity", "3"}}, 240.0f, 0.0f},
      {"acceleration 0.5 at 40 pixels", {.dx = 40}, 1.0f, 0.0f, 80.0f, {{"mnk_mouse_acceleration", "0.5"}}, 480.0f, 0.0f},
      {"acceleration 0.5 at 200 pixels", {.dx = 200}, 1.0f, 0.0f, 80.0f, {{"mnk_mouse_acceleration", "0.5"}}, 3200.0f, 0.0f},
      {"acceleration by the diagonal speed", {.dx = 30, .dy = 40}, 1.0f, 0.0f, 80.0f,
       {{"mnk_mouse_acceleration", "1"}}, 540.0f, -720.0f},
      {"aiming with a narrower view", {.dx = 10, .aiming = true}, 1.0f, 40.0f, 80.0f, {}, 160.0f, 0.0f},
      {"zoomed ignores the views", {.dx = 10, .aiming = true, .zoomed = true}, 1.0f, 40.0f, 80.0f, {}, 80.0f, 0.0f},
      {"aiming without a view", {.dx = 10, .aiming = true}, 1.0f, 0.0f, 80.0f, {}, 80.0f, 0.0f},
      {"aiming without a base view", {.dx = 10, .aiming = true}, 1.0f, 40.0f, 0.0f, {}, 80.0f, 0.0f},
      {"not aiming ignores the views", {.dx = 10}, 1.0f, 40.0f, 80.0f, {}, 80.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // Drops the options of the previous row; without this the inverted row would flip the vertical
    // direction of the rows after it.
    TearDown();
    SetUp();
    for (const auto& [flag, value] : c.flags) ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)) << flag;
    Put(kSensitivity, c.engine);
    ASSERT_TRUE(Apply(0, c.look, c.view_fov, c.base_fov)) << c.what;
    EXPECT_FLOAT_EQ(Get(kMouseX), c.want_x) << c.what;
    EXPECT_FLOAT_EQ(Get(kMouseY), c.want_y) << c.what;
    // A valid engine sensitivity is read but must not be rewritten.
    EXPECT_FLOAT_EQ(Get(kSensitivity), c.engine) << c.what;
  }
}

TEST_F(MouseLookTest, PlayerOnesMouseMovementCountsAsActivity) {
  testing::HoldClock();
  SetWindowFocused(true);
  NoteActivity();
  struct Case {
    std::uint32_t user;
    Look look;
    double want_idle;
  };
  // The rows build on each other: one second passes before each, so the idle time grows to 1 and 2
  // until the third row's single pixel resets it.
  const Case cases[] = {
      {0, {}, 1.0},          // no movement
      {1, {.dx = 50}, 2.0},  // another player's mouse
      {0, {.dy = 1}, 0.0},
  };
  for (const Case& c : cases) {
    testing::AdvanceClock(1s);
    ASSERT_TRUE(Apply(c.user, c.look));
    EXPECT_DOUBLE_EQ(SecondsSinceActivity(), c.want_idle) << c.user;
  }
  testing::ReleaseClock();
}

TEST_F(MouseLookTest, AnOverlayHoldingTheInputKeepsTheCameraStillButCountsTheMovement) {
  testing::HoldClock();
  SetWindowFocused(true);
  NoteActivity();
  testing::AdvanceClock(1s);
  SetOverlayBlocking(true);
  EXPECT_TRUE(Apply(0, {.dx = 30, .dy = -10}));
  // Zero, not the untouched marker: a blocked movement still writes a standstill to the camera.
  EXPECT_EQ(Get(kMouseX), 0.0f);
  EXPECT_EQ(Get(kMouseY), 0.0f);
  EXPECT_DOUBLE_EQ(SecondsSinceActivity(), 0.0) << "the person is there";
  SetOverlayBlocking(false);
  EXPECT_TRUE(Apply(0, {.dx = 30}));
  // 30 * 8 = 240 shows that the 30 pixels moved under the overlay were dropped; carried over, they
  // would make it 480.
  EXPECT_FLOAT_EQ(Get(kMouseX), 240.0f);
  testing::ReleaseClock();
}

TEST_F(MouseLookTest, PlaysWithMouseWhenTheKeyboardDeviceWasLastActive) {
  using Kind = rex::input::ActiveDeviceKind;
  input.SetActiveKind(0, Kind::kKeyboardMouse);
  input.SetActiveKind(1, Kind::kXbox);
  input.SetActiveKind(2, Kind::kNone);
  input.SetActiveKind(3, Kind::kKeyboardMouse);
  input.SetActiveKind(4, Kind::kKeyboardMouse);  // no such user
  const bool want[] = {true, false, false, true, false};
  for (std::uint32_t user = 0; user < 5; ++user) EXPECT_EQ(PlaysWithMouse(user), want[user]) << user;
  // With no input system installed the answer is false, even though user 0 was on the keyboard a
  // moment ago.
  InstallMouseLook(nullptr);
  EXPECT_FALSE(PlaysWithMouse(0));
}

TEST_F(MouseLookTest, TheOptionsKeepTheirRangesAndForms) {
  struct Case {
    const char* flag;
    const char* text;
    bool accepted;
    const char* then;
  };
  // Each row starts from the defaults, so a refused text must read back as the default. Accepted
  // numbers read back with six decimals, "0.5" as "0.500000".
  const Case cases[] = {
      {"mnk_aim_sensitivity", "1.000000", true, "1.000000"},
      {"mnk_aim_sensitivity", "0.5", true, "0.500000"},
      {"mnk_aim_sensitivity", "20", false, "1.000000"},
      {"mnk_aim_sensitivity", "0.001", false, "1.000000"},
      {"mnk_aim_sensitivity", "fast", false, "1.000000"},
      {"mnk_zoom_sensitivity", "10", true, "10.000000"},
      {"mnk_run_sensitivity", "0.1", true, "0.100000"},
      {"mnk_run_sensitivity", "1.5", false, "1.000000"},
      {"mnk_run_turn_limit", "2.000000", true, "2.000000"},
      {"mnk_run_turn_limit", "0.5", false, "2.000000"},
      {"mnk_mouse_acceleration", "0", true, "0.000000"},
      {"mnk_mouse_acceleration", "nan", false, "0.000000"},
      {"mnk_invert_y", "yes", true, "true"},
      {"mnk_invert_y", "on", true, "false"},
  };
  for (const Case& c : cases) {
    TearDown();
    const rex::cvar::FlagEntry* entry = rex::cvar::GetFlagInfo(c.flag);
    // Stops the test on an unknown option, because the next line goes through the pointer.
    ASSERT_NE(entry, nullptr) << c.flag;
    EXPECT_EQ(entry->category, "Input");
    EXPECT_EQ(rex::cvar::SetFlagByName(c.flag, c.text), c.accepted) << c.flag << " " << c.text;
    EXPECT_EQ(rex::cvar::GetFlagByName(c.flag), c.then) << c.flag << " " << c.text;
  }
  // Reads the typed value, not the text. The option is at its default here, since the TearDown of
  // the later rows reset it.
  EXPECT_EQ(FLAGS_mnk_run_turn_limit_storage_(), 2.0);
  EXPECT_EQ(rex::cvar::GetFlagInfo("mnk_invert_y")->description, "Moving the mouse forward looks down");
}

}  // namespace
}  // namespace tolva::input
