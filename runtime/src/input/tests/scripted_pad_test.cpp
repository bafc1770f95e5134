/*
 * Drives the scripted pad and the pad recorder over a held clock, so a press's start and end can
 * be checked to the millisecond without waiting. ScriptedPadTest holds the clock in SetUp and
 * releases it in TearDown; its Poll reads a driver and turns the big-endian state into host order.
 * QueuedPadTest adds an input system with the pad already installed, and queued requests are then
 * read back through that system. PadRecorderTest feeds chosen button states from a fake input
 * system to the recorder, and one test plays the recorded text back through ParsePadScript and a
 * new driver. Script times are seconds, while the fixtures advance in milliseconds.
 */
#include "input/scripted_pad.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_driver.h"
#include "input/overlay_input.h"
#include "rex/memory/endian.h"
#include "rex/testing/fake_input.h"
#include "rex/testing/log_capture.h"
#include "testing/input_clock.h"

namespace tolva::input {
namespace {

using namespace std::chrono_literals;
using rex::input::DeviceId;
using rex::input::DeviceInfo;
using ::testing::ElementsAre;
using rex::input::X_INPUT_GAMEPAD;
using rex::input::X_INPUT_STATE;
using rex::memory::ByteSwap;

constexpr std::uint16_t kA = 0x1000, kB = 0x2000, kStart = 0x0010, kRb = 0x0200;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before setenv or unsetenv runs, since either call may invalidate the
  // pointer from getenv. A null value removes the variable for the scope. Only the name's pointer
  // is kept, so it must outlive the object, as a string literal does.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Two objects for the same variable may nest: they are destroyed in reverse order, so the inner
  // one puts back the outer one's value and the outer one then restores the original.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScriptedPadTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::HoldClock(); }
  void TearDown() override { testing::ReleaseClock(); }

  // The pad's own state, in host byte order, and its packet number.
  static std::pair<X_INPUT_GAMEPAD, std::uint32_t> Poll(rex::input::InputDriver& driver) {
    // The state arrives in big-endian order, so the packet number is swapped here and the pad by
    // HostPad; comparing raw fields with the k constants would fail.
    X_INPUT_STATE state;
    EXPECT_EQ(driver.GetDeviceState(kScriptedPad, &state), 0u);
    return {testing::HostPad(state), ByteSwap(state.packet_number)};
  }
  // Takes a time since the start, not a step: the clock moves by the difference from the previous
  // call. Polling at 999 ms and then at 1000 ms advances it by 1 ms, so calls must come in rising
  // order.
  static std::uint16_t ButtonsAt(ScriptedPadDriver& driver, Clock::duration since_start) {
    testing::AdvanceClock(since_start - elapsed_);
    elapsed_ = since_start;
    return Poll(driver).first.buttons;
  }
  // Static, so it outlives a test. Any test using ButtonsAt must reset it once its driver exists,
  // or the first advance would be measured from where an earlier test stopped.
  static inline Clock::duration elapsed_{};
};

TEST(ButtonFromName, KnowsTheScriptsButtonsExactly) {
  struct Case {
    const char* name;
    std::uint16_t bit;
  };
  const Case cases[] = {
      {"a", 0x1000},     {"b", 0x2000},    {"x", 0x4000},    {"y", 0x8000},     {"start", 0x0010},
      {"back", 0x0020},  {"up", 0x0001},   {"down", 0x0002}, {"left", 0x0004},  {"right", 0x0008},
      {"lb", 0x0100},    {"rb", 0x0200},   {"l3", 0x0040},   {"r3", 0x0080},    {"A", 0},
      {"Start", 0},      {"lt", 0},        {"rt", 0},        {"", 0},           {"a ", 0},
  };
  // Names match exactly and in lower case. The triggers give 0 like unknown names, because they
  // are analogue values without a button bit.
  for (const Case& c : cases) EXPECT_EQ(ButtonFromName(c.name), c.bit) << c.name;
}

TEST(ParsePadScript, SkipsWhatItCannotUnderstand) {
  struct Case {
    const char* script;
    std::vector<std::pair<double, std::uint16_t>> want;  // seconds, button
  };
  const Case cases[] = {
      {"", {}},
      {"1:a,1:b", {{1.0, kA}, {1.0, kB}}},
      {"2.5:start", {{2.5, kStart}}},
      {"nocolon,,2:A,3:lt,4:a:b", {}},
      {":x,abc:y,nan:a,1e400:b", {{0, 0x4000}, {0, 0x8000}, {0, kA}, {0, kB}}},
      {"0.5:a,", {{0.5, kA}}},
      {"-1:rb", {{-1.0, kRb}}},
  };
  // Entries without a known button are dropped, but a bad time does not drop its entry: an absent,
  // unreadable, NaN or overflowing time becomes 0. A negative time is kept as it is, and entries
  // stay in script order.
  for (const Case& c : cases) {
    std::vector<std::pair<double, std::uint16_t>> got;
    for (const Press& press : ParsePadScript(c.script)) {
      got.emplace_back(std::chrono::duration<double>(press.at).count(), press.buttons);
      EXPECT_EQ(press.hold, kHold);
      EXPECT_EQ(press.left_trigger | press.right_trigger, 0);
      EXPECT_EQ(press.left_x | press.left_y | press.right_x | press.right_y, 0);
    }
    EXPECT_EQ(got, c.want) << c.script;
  }
}

TEST_F(ScriptedPadTest, StartUpPressesHoldTogetherForTheirMoment) {
  // The hold is 200 ms and excludes its end: A and B cover 1000 to 1199 ms and Start covers 1100
  // to 1299 ms. Overlapping presses are merged, so Start alone remains at 1200 ms.
  ScriptedPadDriver driver(ParsePadScript("1:a,1:b,1.1:start"), nullptr);
  elapsed_ = {};
  EXPECT_EQ(ButtonsAt(driver, 999ms), 0);
  EXPECT_EQ(ButtonsAt(driver, 1000ms), kA | kB);
  EXPECT_EQ(ButtonsAt(driver, 1150ms), kA | kB | kStart);
  EXPECT_EQ(ButtonsAt(driver, 1199ms), kA | kB | kStart);
  EXPECT_EQ(ButtonsAt(driver, 1200ms), kStart);
  EXPECT_EQ(ButtonsAt(driver, 1300ms), 0);
}

TEST_F(ScriptedPadTest, ThePacketNumberRisesOnlyWhenTheOutputChanges) {
  ScriptedPadDriver driver(ParsePadScript("1:a"), nullptr);
  std::vector<std::uint32_t> packets;
  // The polls fall at 0, 500, 1000, 1100, 1200 and 1300 ms. The press at 1000 ms raises the number
  // to 1 and its release at 1200 ms raises it to 2; polling an unchanged pad leaves it alone.
  for (Clock::duration step : {0ms, 500ms, 500ms, 100ms, 100ms, 100ms}) {
    testing::AdvanceClock(step);
    packets.push_back(Poll(driver).second);
  }
  EXPECT_THAT(packets, ElementsAre(0u, 0u, 1u, 1u, 2u, 2u));
}

TEST_F(ScriptedPadTest, TheDriverAnswersOnlyForItsOwnPad) {
  ScriptedPadDriver driver({}, nullptr);
  EXPECT_EQ(driver.Setup(), 0u);
  std::vector<DeviceInfo> devices;
  driver.EnumerateDevices(devices);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0], (DeviceInfo{kScriptedPad, 0, "Scripted pad", "", false, rex::input::ControllerSubtype::kXbox}));

  const DeviceId other{kScriptedPad.value + 1};
  X_INPUT_STATE state;
  rex::input::X_INPUT_CAPABILITIES caps;
  // A value other than 0, so that the later check for 0 proves the driver wrote the field.
  caps.flags = 7;
  rex::input::X_INPUT_VIBRATION vibration;
  rex::input::X_INPUT_KEYSTROKE keystroke;
  EXPECT_EQ(driver.GetDeviceState(other, &state), 0x48Fu);
  // A null state is accepted for the pad's own id, so a caller can ask whether the pad is there
  // without reading it.
  EXPECT_EQ(driver.GetDeviceState(kScriptedPad, nullptr), 0u);
  EXPECT_EQ(driver.GetDeviceCapabilities(other, 0, &caps), 0x48Fu);
  EXPECT_EQ(driver.GetDeviceCapabilities(kScriptedPad, 0, nullptr), 0u);
  EXPECT_EQ(driver.GetDeviceCapabilities(kScriptedPad, 0, &caps), 0u);
  EXPECT_EQ(caps.type, 1);
  EXPECT_EQ(caps.sub_type, 1);
  EXPECT_EQ(caps.flags, 0);
  EXPECT_EQ(caps.gamepad.buttons, 0xFFFF);
  EXPECT_EQ(driver.SetDeviceVibration(kScriptedPad, &vibration), 0u);
  EXPECT_EQ(driver.SetDeviceVibration(other, &vibration), 0x48Fu);
  EXPECT_EQ(driver.GetDeviceKeystroke(kScriptedPad, 0, &keystroke), 0x10D2u);
  EXPECT_EQ(driver.GetDeviceKeystroke(other, 0, &keystroke), 0x48Fu);
}

TEST_F(ScriptedPadTest, WithoutAScriptOrADebugScriptThereIsNoPad) {
  ScopedEnv script("TOLVA_KITOBJ032", nullptr);
  ScopedEnv record("TOLVA_RECORD_PAD", nullptr);
  rex::input::InputSystem input;
  InstallScriptedPad(&input, false);
  EXPECT_TRUE(input.devices().empty());
  EXPECT_EQ(QueueScriptedPadInput({.buttons = {"a"}}), "the scripted pad is not installed");
  ScopedEnv empty("TOLVA_KITOBJ032", "");
  InstallScriptedPad(&input, false);
  // A null input system is tolerated: nothing is installed even though a debug script is
  // announced, and queueing is still refused below.
  InstallScriptedPad(nullptr, true);
  EXPECT_TRUE(input.devices().empty());
  EXPECT_EQ(QueueScriptedPadInput({.buttons = {"a"}}), "the scripted pad is not installed");
}

TEST_F(ScriptedPadTest, TheStartUpScriptComesFromTheEnvironment) {
  ScopedEnv script("TOLVA_KITOBJ032", "0.5:start,bad,1:x");
  ScopedEnv record("TOLVA_RECORD_PAD", "");
  rex::testing::ScopedLogCapture capture;
  rex::input::InputSystem input;
  InstallScriptedPad(&input, false);
  // The entry "bad" has no colon and is skipped before the count, which leaves two presses.
  EXPECT_THAT(capture.texts(), ElementsAre("[Tolva input] Scripted pad with 2 presses"));
  ASSERT_EQ(input.devices().size(), 1u);
  testing::AdvanceClock(500ms);
  X_INPUT_STATE state;
  ASSERT_EQ(input.GetState(0, &state), 0u);  // the system's first user plays it
  EXPECT_EQ(testing::HostPad(state).buttons, kStart);
}

class QueuedPadTest : public ScriptedPadTest {
 protected:
  void SetUp() override {
    ScriptedPadTest::SetUp();
    // These two last only until SetUp returns, which is enough because the installation happens
    // inside their scope. The test bodies run with the caller's environment restored.
    ScopedEnv script("TOLVA_KITOBJ032", nullptr);
    ScopedEnv record("TOLVA_RECORD_PAD", nullptr);
    InstallScriptedPad(&input, true);  // a debug script runs: the pad exists without presses
    ASSERT_EQ(input.devices().size(), 1u);
  }
  X_INPUT_GAMEPAD Pad() {
    X_INPUT_STATE state;
    EXPECT_EQ(input.GetDeviceState(kScriptedPad, &state), 0u);
    return testing::HostPad(state);
  }

  rex::input::InputSystem input;
};

TEST_F(QueuedPadTest, AQueuedPressHoldsButtonsTriggersAndSticksForItsTime) {
  // "lt" sets the trigger to full and adds no button bit. Stick values are clamped to the range -1
  // to 1 and scaled by 32767 with the fraction cut off: 2.0 gives 32767, and -0.5 gives -16383.5,
  // hence -16383.
  ASSERT_EQ(QueueScriptedPadInput({.buttons = {"a", "lt"}, .left_x = 2.0f, .left_y = -0.5f, .hold_seconds = 1.5}), "");
  X_INPUT_GAMEPAD pad = Pad();
  EXPECT_EQ(pad.buttons, kA);
  EXPECT_EQ(pad.left_trigger, 255);
  EXPECT_EQ(pad.right_trigger, 0);
  EXPECT_EQ(pad.thumb_lx, 32767);
  EXPECT_EQ(pad.thumb_ly, -16383);
  testing::AdvanceClock(1499ms);
  EXPECT_EQ(Pad().buttons, kA);
  testing::AdvanceClock(1ms);
  pad = Pad();
  EXPECT_EQ(pad.buttons, 0);
  EXPECT_EQ(pad.left_trigger, 0);
  EXPECT_EQ(pad.thumb_lx, 0);
}

TEST_F(QueuedPadTest, AnUnknownButtonRefusesTheWholeRequest) {
  struct Case {
    std::vector<std::string> buttons;
    std::string want;
  };
  const Case cases[] = {
      {{"A"}, "unknown button 'A'"},
      {{"a", "jump"}, "unknown button 'jump'"},
      {{"rt", ""}, "unknown button ''"},
  };
  for (const Case& c : cases) {
    // The names are checked before anything is queued, so valid names ahead of the bad one and the
    // stick value have no effect. The clock stands still between cases, so a leftover press would
    // still show in the next one.
    EXPECT_EQ(QueueScriptedPadInput({.buttons = c.buttons, .left_x = 1.0f}), c.want);
    X_INPUT_GAMEPAD pad = Pad();
    EXPECT_EQ(pad.buttons | pad.right_trigger | pad.thumb_lx, 0) << c.want;
  }
}

TEST_F(QueuedPadTest, TheLaterOfTwoOverlappingRequestsSetsTheStick) {
  ASSERT_EQ(QueueScriptedPadInput({.buttons = {"rt"}, .left_x = 0.5f, .right_y = 1.0f, .hold_seconds = 1.0}), "");
  testing::AdvanceClock(200ms);
  // The first request runs from 0 to 1000 ms and this one from 200 to 1200 ms. Buttons and
  // triggers of both are combined, while each stick axis takes the latest value that is not at
  // rest.
  ASSERT_EQ(QueueScriptedPadInput({.buttons = {"b"}, .left_x = -1.0f, .hold_seconds = 1.0}), "");
  X_INPUT_GAMEPAD pad = Pad();
  EXPECT_EQ(pad.thumb_lx, -32767);
  EXPECT_EQ(pad.thumb_ry, 32767);  // the later one leaves the right stick at rest
  EXPECT_EQ(pad.right_trigger, 255);
  EXPECT_EQ(pad.buttons, kB);
  testing::AdvanceClock(800ms);  // the first has ended
  pad = Pad();
  EXPECT_EQ(pad.thumb_lx, -32767);
  EXPECT_EQ(pad.thumb_ry, 0);
  EXPECT_EQ(pad.right_trigger, 0);
}

TEST_F(QueuedPadTest, ValuesThatAreNoNumbersCountAsRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Infinity counts as rest too; it is not clamped to the end of the range as 2.0 is.
  ASSERT_EQ(QueueScriptedPadInput({.buttons = {"a"}, .left_x = nan, .right_x = -INFINITY, .hold_seconds = 1.0}), "");
  X_INPUT_GAMEPAD pad = Pad();
  EXPECT_EQ(pad.buttons, kA);
  EXPECT_EQ(pad.thumb_lx, 0);
  EXPECT_EQ(pad.thumb_rx, 0);
  // A hold that is no number, or negative, holds nothing.
  ASSERT_EQ(QueueScriptedPadInput({.buttons = {"b"}, .hold_seconds = std::numeric_limits<double>::quiet_NaN()}), "");
  ASSERT_EQ(QueueScriptedPadInput({.buttons = {"x"}, .hold_seconds = -3.0}), "");
  // No time has passed since the first request, so A is still held, and B or X would show here if
  // either had been given any hold.
  EXPECT_EQ(Pad().buttons, kA);
}

class PadRecorderTest : public ScriptedPadTest {
 protected:
  void SetUp() override {
    ScriptedPadTest::SetUp();
    // The process id and the test name keep tests running at the same time out of each other's
    // directory. Removing it first clears what an earlier process with the same id may have left.
    dir = std::filesystem::temp_directory_path() /
          ("tolva-pad-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    ScriptedPadTest::TearDown();
  }
  // Changes only what the fake system answers for user 0; the recorder notices at its next Step. A
  // result other than 0 stands for a failed read, whatever buttons are passed.
  void Hold(std::uint16_t buttons, std::uint32_t result = 0) {
    X_INPUT_STATE state;
    state.gamepad.buttons = ByteSwap(buttons);
    input.SetUserState(0, state, result);
  }

  std::filesystem::path dir;
  rex::testing::FakeInputSystem input;
};

TEST_F(PadRecorderTest, ARecordingReplaysThePressesItRecorded) {
  const std::filesystem::path path = dir / "run.txt";
  {
    // The inner scope closes this stream, so the old text is on disk before the recorder opens the
    // same path.
    std::ofstream old(path);
    old << "an older recording";
  }
  const Clock::time_point start = Now();
  PadRecorder recorder(&input, path, start);
  ASSERT_TRUE(recorder.Open());
  EXPECT_EQ(ReadFile(path), "");  // a new recording starts empty

  struct Step {
    Clock::duration at;
    std::uint16_t held;
    std::uint32_t result;
  };
  const Step steps[] = {
      {100ms, 0, 0},
      {500ms, kA, 0},
      {600ms, kA, 0},                  // still held: nothing new
      {1260ms, kA | kB | kRb, 0},      // B is new; shoulders are not recorded
      {1400ms, kA | kB, 0x48F},        // no state reads as nothing held
      {2040ms, kA, 0},                 // A again, pressed anew
      {3000ms, kStart | 0x0008, 0},    // table order: start before right
  };
  // Only buttons that were up at the previous step are written, with the time rounded to a tenth
  // of a second: 1260 ms becomes 1.3 and 2040 ms becomes 2.0. The failed read at 1400 ms clears
  // what counts as held, which is why A is written again.
  for (const Step& s : steps) {
    Hold(s.held, s.result);
    recorder.Step(start + s.at);
  }
  const std::string want = "0.5:a,1.3:b,2.0:a,3.0:start,3.0:right,";
  EXPECT_EQ(recorder.text(), want);
  // Read while the recorder is still alive, so the file must be kept up to date as presses arrive,
  // not just on destruction.
  EXPECT_EQ(ReadFile(path), want);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "nothing temporary is left beside it";

  // Replayed as the start-up script, each press is held for its moment.
  ScriptedPadDriver replay(ParsePadScript(ReadFile(path)), nullptr);
  elapsed_ = {};
  struct Want {
    Clock::duration at;
    std::uint16_t buttons;
  };
  // Replay follows the rounded times and the fixed hold, not the original durations: A was held
  // past 600 ms in the recording but is released at 700 ms here, and B starts at 1300 ms instead
  // of 1260 ms.
  const Want wants[] = {{400ms, 0},    {500ms, kA},   {699ms, kA},     {700ms, 0},
                        {1300ms, kB},  {2000ms, kA},  {3100ms, kStart | 0x0008}, {3200ms, 0}};
  for (const Want& w : wants) {
    EXPECT_EQ(ButtonsAt(replay, w.at), w.buttons) << std::chrono::duration<double>(w.at).count();
  }
}

// The program's own Start press as the game starts is left out: the
// recording begins with the player's first input, and Start held on from the
// program's press counts only once it is pressed anew.
TEST_F(PadRecorderTest, TheProgramsOwnStartPressIsLeftOut) {
  const std::filesystem::path path = dir / "run.txt";
  const Clock::time_point start = Now();
  PadRecorder recorder(&input, path, start);
  ASSERT_TRUE(recorder.Open());
  PressStartForGame();
  Hold(kStart);  // what the filter shows meanwhile
  recorder.Step(start);
  testing::AdvanceClock(100ms);
  recorder.Step(start + 100ms);
  testing::AdvanceClock(100ms);
  Hold(0);
  recorder.Step(start + 200ms);
  Hold(kA);
  testing::AdvanceClock(300ms);
  recorder.Step(start + 500ms);
  Hold(kA | kStart);
  testing::AdvanceClock(500ms);
  recorder.Step(start + 1000ms);
  // Leaving out the first Start does not shift the times: A is still stamped 0.5 from the start
  // passed to the constructor. Start is written at 1.0 because it was seen released at 200 ms.
  EXPECT_EQ(recorder.text(), "0.5:a,1.0:start,");
  EXPECT_EQ(ReadFile(path), "0.5:a,1.0:start,");
}

TEST_F(PadRecorderTest, AnUnwritablePathIsReportedAndThePadStillComes) {
  // The parent directory does not exist and Open does not create it, so opening fails.
  const std::filesystem::path path = dir / "missing" / "run.txt";
  PadRecorder recorder(&input, path, Now());
  rex::testing::ScopedLogCapture capture;
  EXPECT_FALSE(recorder.Open());
  EXPECT_FALSE(std::filesystem::exists(path));

  ScopedEnv script("TOLVA_KITOBJ032", "1:a");
  ScopedEnv record("TOLVA_RECORD_PAD", path.c_str());
  rex::input::InputSystem system;
  InstallScriptedPad(&system, false);
  EXPECT_EQ(system.devices().size(), 1u);
  // The first line comes from the direct Open and the second from the installation, which goes on
  // to install the pad after its recorder fails.
  EXPECT_THAT(capture.texts(),
              ElementsAre("[Tolva input] Cannot write the pad recording to " + path.string(),
                          "[Tolva input] Cannot write the pad recording to " + path.string(),
                          "[Tolva input] Scripted pad with 1 presses"));
}

}  // namespace
}  // namespace tolva::input
