/*
 * Runs pad states through the overlay's input filter and checks what the game sees, which actions
 * fire and what feeds the idle timer. The fixture puts a fake driver with four pads behind a real
 * input system and installs the filter; a test sets a pad, reads it through that system and
 * compares in host byte order. Chords depend on the previous reads, so the order of reads is part
 * of each test. Focus, overlay, notice and clock are shared by the whole program, which is why the
 * fixture sets them before and resets most of them after each test.
 */
#include "input/overlay_input.h"

#include <chrono>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <atomic>

#include "fake_driver.h"
#include "input/activity.h"
#include "input/clock.h"
#include "rex/input/keyboard_mouse.h"
#include "testing/input_clock.h"

namespace tolva::input {
namespace {

using namespace std::chrono_literals;
using rex::input::DeviceId;
using rex::input::DeviceInfo;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using rex::input::X_INPUT_GAMEPAD;

constexpr std::uint16_t kBack = rex::input::X_INPUT_GAMEPAD_BACK;
constexpr std::uint16_t kRb = rex::input::X_INPUT_GAMEPAD_RIGHT_SHOULDER;
constexpr std::uint16_t kStart = rex::input::X_INPUT_GAMEPAD_START;
constexpr std::uint16_t kA = rex::input::X_INPUT_GAMEPAD_A;

// Guest user i plays pad i + 1.
class PadPerUser final : public rex::input::DeviceAssignment {
 public:
  void OnDevicesChanged(const std::vector<DeviceInfo>&) override {}
  void DevicesForUser(std::uint32_t user, std::vector<DeviceId>& out) const override {
    out = {DeviceId{user + 1}};
  }
  void OnActive(std::uint32_t, DeviceId) override {}
};

// Identifiers run from 1 to 4 and must match the user + 1 that the assignment and Read use.
std::vector<DeviceInfo> FourPads() {
  std::vector<DeviceInfo> out;
  for (std::uint64_t i = 1; i <= 4; ++i) {
    out.push_back({{i}, static_cast<std::uint32_t>(i - 1), "Pad", "model", false, rex::input::ControllerSubtype::kXbox});
  }
  return out;
}

class OverlayInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::HoldClock();
    auto fake = std::make_unique<testing::FakeDriver>(FourPads());
    // The input system takes ownership on the next line; this plain pointer stays usable for
    // setting pads as long as that system keeps the driver.
    driver = fake.get();
    input.AddDriver(std::move(fake));
    input.SetDeviceAssignment(std::make_unique<PadPerUser>());
    InstallOverlayInput(&input, [this] { ++opened; }, [this] { ++accepted; });
    SetOverlayBlocking(false);
    SetNoticeAccepting(false);
    SetWindowFocused(true);
    Read(0, {});  // forget chords of earlier tests
    // Cleared after the neutral read, so nothing that read might trigger is counted in the test.
    opened = accepted = 0;
    // Needs the focus set above: activity noted without focus does not reset the idle time.
    NoteActivity();
  }
  void TearDown() override {
    // Releases the buttons while the filter is still installed, so that it sees the chord end.
    Read(0, {});
    InstallOverlayInput(&input, nullptr, nullptr);
    SetOverlayBlocking(false);
    SetNoticeAccepting(false);
    testing::ReleaseClock();
  }

  // What the game reads of the user's pad when it arrives as `pad`.
  X_INPUT_GAMEPAD Read(std::uint32_t user, X_INPUT_GAMEPAD pad) {
    driver->pads[DeviceId{user + 1}] = pad;
    rex::input::X_INPUT_STATE state;
    EXPECT_EQ(input.GetState(user, &state), 0u);
    return testing::HostPad(state);
  }
  // Each entry is one read by player 1, in order, and the filter carries its chord state from one
  // to the next.
  std::vector<std::uint16_t> Buttons(const std::vector<std::uint16_t>& frames) {
    std::vector<std::uint16_t> out;
    for (std::uint16_t buttons : frames) out.push_back(Read(0, {.buttons = buttons}).buttons);
    return out;
  }

  rex::input::InputSystem input;
  testing::FakeDriver* driver = nullptr;
  int opened = 0;
  int accepted = 0;
};

TEST(PadActivity, CountsUseBeyondTheDeadZonesOnly) {
  testing::HoldClock();
  SetWindowFocused(true);
  struct Case {
    X_INPUT_GAMEPAD pad;
    bool counts;
  };
  // The limits belong to the dead zone: 30 on a trigger, 7849 on the left stick and 8689 on the
  // right are still at rest, and one more counts. The row with -32768 matters because its positive
  // counterpart does not fit in 16 bits.
  const Case cases[] = {
      {{}, false},
      {{.buttons = kA}, true},
      {{.left_trigger = 30}, false},
      {{.left_trigger = 31}, true},
      {{.right_trigger = 31}, true},
      {{.thumb_lx = 7849}, false},
      {{.thumb_lx = 7850}, true},
      {{.thumb_ly = -7849}, false},
      {{.thumb_ly = -7850}, true},
      {{.thumb_rx = 8689}, false},
      {{.thumb_rx = 8690}, true},
      {{.thumb_ry = -32768}, true},
      {{.thumb_rx = 8000}, false},  // the right stick's dead zone is the larger
      {{.thumb_ly = 8000}, true},
  };
  for (const Case& c : cases) {
    // Sets the idle time to 0 before the five seconds pass, so each row ends at 0 if the pad
    // counted and at 5 if not.
    NoteActivity();
    testing::AdvanceClock(5s);
    rex::input::X_INPUT_STATE state;
    state.gamepad = {rex::memory::ByteSwap(c.pad.buttons), c.pad.left_trigger,     c.pad.right_trigger,
                     rex::memory::ByteSwap(c.pad.thumb_lx), rex::memory::ByteSwap(c.pad.thumb_ly),
                     rex::memory::ByteSwap(c.pad.thumb_rx), rex::memory::ByteSwap(c.pad.thumb_ry)};
    NotePadActivity(state);
    EXPECT_DOUBLE_EQ(SecondsSinceActivity(), c.counts ? 0.0 : 5.0)
        << c.pad.buttons << " " << int{c.pad.left_trigger} << " " << c.pad.thumb_lx << " " << c.pad.thumb_rx;
  }
  testing::ReleaseClock();
}

TEST(PadActivity, NothingCountsWhileTheWindowHasNoFocus) {
  testing::HoldClock();
  SetWindowFocused(true);
  NoteActivity();
  SetWindowFocused(false);
  rex::input::X_INPUT_STATE pressed;
  pressed.gamepad.buttons = rex::memory::ByteSwap(kA);
  // Both ways of noting activity are tried each second, and the idle time must still grow by one
  // each time.
  for (int second = 1; second <= 3; ++second) {
    testing::AdvanceClock(1s);
    NotePadActivity(pressed);
    NoteActivity();
    EXPECT_DOUBLE_EQ(SecondsSinceActivity(), second);
  }
  SetWindowFocused(true);
  NoteActivity();
  EXPECT_DOUBLE_EQ(SecondsSinceActivity(), 0.0);
  testing::ReleaseClock();
}

TEST_F(OverlayInputTest, PlayerOnesPadUseFeedsTheIdleTimer) {
  testing::AdvanceClock(2s);
  Read(1, {.buttons = kA});  // another user's pad does not count
  EXPECT_DOUBLE_EQ(SecondsSinceActivity(), 2.0);
  Read(0, {.buttons = kA});
  EXPECT_DOUBLE_EQ(SecondsSinceActivity(), 0.0);
}

TEST_F(OverlayInputTest, TheOverlayChordFiresOnceOnTheShoulderAndIsHiddenUntilReleased) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> arriving;
    std::vector<std::uint16_t> game_sees;
    int opens;
  };
  // In the first row Back alone reaches the game, then the shoulder fires the chord and both
  // vanish. A pressed meanwhile passes through, Back stays hidden while it is still down, and
  // after the release at 0 a new Back is visible again. The third row has the same buttons in the
  // other order, which neither fires nor hides anything.
  const Case cases[] = {
      {"Back held, then the shoulder",
       {kBack, kBack | kRb, kBack | kRb, kBack | kRb | kA, kBack, 0, kBack},
       {kBack, 0, 0, kA, 0, 0, kBack},
       1},
      {"both at once", {kBack | kRb, kRb, 0}, {0, 0, 0}, 1},
      {"the shoulder first, then Back", {kRb, kRb | kBack, kBack}, {kRb, kRb | kBack, kBack}, 0},
      {"only one of the two", {kBack, kRb, kA}, {kBack, kRb, kA}, 0},
      {"pressed twice", {kBack | kRb, 0, kBack | kRb, 0}, {0, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    // Some rows end with a button held; this release keeps the next row from starting inside an
    // old chord.
    Read(0, {});
    opened = 0;
    EXPECT_THAT(Buttons(c.arriving), ElementsAreArray(c.game_sees)) << c.what;
    EXPECT_EQ(opened, c.opens) << c.what;
  }
}

TEST_F(OverlayInputTest, TwoThreadsReadingThePadOpenTheOverlayOncePerChord) {
  // Atomic because the action may run on either reader thread.
  std::atomic<int> opens{0};
  InstallOverlayInput(&input, [&] { ++opens; }, nullptr);
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    // Pads change only while no reader runs: here before the threads start, and below after both
    // have joined. The entry exists by then, so the readers' lookups insert nothing into the map.
    driver->pads[DeviceId{1}] = {.buttons = kBack | kRb};
    std::atomic<int> ready{0};
    auto reader = [&] {
      ++ready;
      // Spins until both threads have arrived, so that their first reads of the new chord fall
      // close together.
      while (ready.load() < 2) {
      }
      for (int i = 0; i < 20; ++i) {
        rex::input::X_INPUT_STATE state;
        input.GetState(0, &state);
      }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    driver->pads[DeviceId{1}] = {};
    rex::input::X_INPUT_STATE state;
    // The filter has to see the release, or the next round would still belong to the old chord and
    // the count would fall short of 200.
    input.GetState(0, &state);
  }
  EXPECT_EQ(opens.load(), kRounds);
}

TEST_F(OverlayInputTest, AnOpenOverlayBlanksEveryPadAndIsNotOpenedAgain) {
  SetOverlayBlocking(true);
  const X_INPUT_GAMEPAD busy{.buttons = kA, .left_trigger = 200, .right_trigger = 90,
                             .thumb_lx = 20000, .thumb_ly = -20000, .thumb_rx = 9000, .thumb_ry = 1};
  for (std::uint32_t user = 0; user < 4; ++user) {
    const X_INPUT_GAMEPAD seen = Read(user, busy);
    EXPECT_EQ(seen.buttons, 0) << user;
    EXPECT_EQ(seen.left_trigger, 0) << user;
    EXPECT_EQ(seen.right_trigger, 0) << user;
    // The bitwise OR is 0 only if all four axes are 0, whatever their signs.
    EXPECT_EQ(seen.thumb_lx | seen.thumb_ly | seen.thumb_rx | seen.thumb_ry, 0) << user;
  }
  Buttons({0, kBack, kBack | kRb});
  EXPECT_EQ(opened, 0);
  SetOverlayBlocking(false);
  EXPECT_EQ(Read(1, busy).buttons, kA);
}

TEST_F(OverlayInputTest, AnOpenOverlayLetsTheCapturedPointerGo) {
  std::vector<bool> captures;
  auto keyboard = rex::input::CreateKeyboardMouseDriver(nullptr, [&](bool on) { captures.push_back(on); });
  rex::ui::UIEvent focus;
  // Must happen before the driver is moved into the input system, which leaves this pointer empty.
  // Gaining focus makes the first capture, the leading true expected below.
  dynamic_cast<rex::ui::WindowListener*>(keyboard.get())->OnGotFocus(focus);
  input.AddDriver(std::move(keyboard));
  SetOverlayBlocking(true);
  SetOverlayBlocking(true);  // said twice, still one overlay
  SetOverlayBlocking(false);
  EXPECT_THAT(captures, ElementsAre(true, false, true));
}

TEST_F(OverlayInputTest, TheAcceptChordTakesBackAndTheTriggerOnlyWhileANoticeCanBeAccepted) {
  // No notice: Back and the trigger reach the game unchanged.
  Read(0, {.buttons = kBack});
  X_INPUT_GAMEPAD seen = Read(0, {.buttons = kBack, .right_trigger = 200});
  EXPECT_EQ(seen.buttons, kBack);
  EXPECT_EQ(seen.right_trigger, 200);
  EXPECT_EQ(accepted, 0);
  Read(0, {});

  // The trigger counts as pressed from 31, so 30 with Back held passes through and 31 accepts. In
  // that frame Back and the trigger are hidden while A still reaches the game.
  SetNoticeAccepting(true);
  Read(0, {.buttons = kBack});
  EXPECT_EQ(Read(0, {.buttons = kBack, .right_trigger = 30}).right_trigger, 30);  // not past the press
  seen = Read(0, {.buttons = kBack | kA, .right_trigger = 31});
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(seen.buttons, kA);
  EXPECT_EQ(seen.right_trigger, 0);
  seen = Read(0, {.right_trigger = 255});  // still held: still hidden, not accepted again
  EXPECT_EQ(seen.right_trigger, 0);
  EXPECT_EQ(accepted, 1);
  Read(0, {});
  // After a full release Back is visible again, although the notice can still be accepted: Back
  // alone is no chord.
  EXPECT_EQ(Read(0, {.buttons = kBack}).buttons, kBack);

  // The trigger first, then Back: nothing fires.
  Read(0, {});
  Read(0, {.right_trigger = 100});
  EXPECT_EQ(Read(0, {.buttons = kBack, .right_trigger = 100}).buttons, kBack);
  EXPECT_EQ(accepted, 1);

  // Not while an overlay is open.
  Read(0, {});
  SetOverlayBlocking(true);
  Read(0, {.buttons = kBack});
  Read(0, {.buttons = kBack, .right_trigger = 100});
  // Still the one acceptance from the first chord; neither the wrong order nor the blocked chord
  // added to it.
  EXPECT_EQ(accepted, 1);
}

TEST_F(OverlayInputTest, AStartPressForTheGameLastsItsMomentForPlayerOneOnly) {
  // While the press lasts, the real pads are replaced: player 1 shows Start and nothing else, the
  // others show no buttons.
  PressStartForGame();
  const X_INPUT_GAMEPAD busy{.buttons = kA, .right_trigger = 90, .thumb_lx = 20000};
  X_INPUT_GAMEPAD seen = Read(0, busy);
  EXPECT_EQ(seen.buttons, kStart);
  EXPECT_EQ(seen.right_trigger, 0);
  EXPECT_EQ(seen.thumb_lx, 0);
  for (std::uint32_t user = 1; user < 4; ++user) EXPECT_EQ(Read(user, busy).buttons, 0) << user;
  testing::AdvanceClock(119ms);
  EXPECT_EQ(Read(0, busy).buttons, kStart);
  // The press covers 120 ms with the end excluded: at 119 it is still there, at 120 the real pad
  // is back.
  testing::AdvanceClock(1ms);
  EXPECT_EQ(Read(0, busy).buttons, kA);
  EXPECT_EQ(Read(2, busy).buttons, kA);
}

TEST_F(OverlayInputTest, WithoutAnOpenActionTheFilterIsRemoved) {
  SetOverlayBlocking(true);
  // The overlay is still blocking, yet A arrives: without an open action there is no filter to
  // blank it, and an accept action alone does not keep one.
  InstallOverlayInput(&input, nullptr, [this] { ++accepted; });
  EXPECT_EQ(Read(0, {.buttons = kA}).buttons, kA);
  InstallOverlayInput(nullptr, [this] { ++opened; }, nullptr);  // no input system: nothing
  EXPECT_EQ(Read(0, {.buttons = kBack | kRb}).buttons, kBack | kRb);
  EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace tolva::input
