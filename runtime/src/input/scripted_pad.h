#pragma once
// A pad that no person holds, for automated runs and debugging: an SDK
// input driver presenting "Scripted pad", pressed by a timed script given at
// start-up and by presses queued at run time. Player 1's presses can also be
// recorded in the script's own format, so that a recorded run replays.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "input/clock.h"
#include "rex/input/input_system.h"

namespace tolva::input {

// "SCRP" read big-endian.
inline constexpr rex::input::DeviceId kScriptedPad{0x53435250};
// How long a press of the start-up script is held.
inline constexpr Clock::duration kHold = std::chrono::milliseconds(200);

struct ButtonName {
  std::string_view name;
  std::uint16_t bit;
};
// The buttons a script names and a recording writes, in the recording's order.
inline constexpr ButtonName kButtonNames[] = {
    {"a", 0x1000},     {"b", 0x2000},    {"x", 0x4000},  {"y", 0x8000},    {"start", 0x0010},
    {"back", 0x0020},  {"up", 0x0001},   {"down", 0x0002}, {"left", 0x0004}, {"right", 0x0008},
};
// Also "lb", "rb", "l3" and "r3"; exact, case matters; 0 for any other text.
std::uint16_t ButtonFromName(std::string_view name);

// One timed input; times are measured from the driver's start.
struct Press {
  Clock::duration at{};
  std::uint16_t buttons = 0;
  Clock::duration hold{};
  std::uint8_t left_trigger = 0;
  std::uint8_t right_trigger = 0;
  std::int16_t left_x = 0;
  std::int16_t left_y = 0;
  std::int16_t right_x = 0;
  std::int16_t right_y = 0;
};

// Pieces "<seconds>:<button>" separated by commas; pieces it cannot
// understand are skipped.
std::vector<Press> ParsePadScript(std::string_view script);

struct ScriptedPadInput {
  std::vector<std::string> buttons;  // names of ButtonFromName, "lt" and "rt"
  float left_x = 0.0f;               // -1 to 1
  float left_y = 0.0f;
  float right_x = 0.0f;
  float right_y = 0.0f;
  double hold_seconds = 0.2;
};

class ScriptedPadDriver final : public rex::input::InputDriver {
 public:
  ScriptedPadDriver(std::vector<Press> presses, rex::ui::Window* window);
  ~ScriptedPadDriver() override;

  std::uint32_t Setup() override;
  void EnumerateDevices(std::vector<rex::input::DeviceInfo>& out) override;
  std::uint32_t GetDeviceState(rex::input::DeviceId id, rex::input::X_INPUT_STATE* out_state) override;
  std::uint32_t GetDeviceCapabilities(rex::input::DeviceId id, std::uint32_t flags,
                                      rex::input::X_INPUT_CAPABILITIES* out_caps) override;
  std::uint32_t SetDeviceVibration(rex::input::DeviceId id, rex::input::X_INPUT_VIBRATION* vibration) override;
  std::uint32_t GetDeviceKeystroke(rex::input::DeviceId id, std::uint32_t flags,
                                   rex::input::X_INPUT_KEYSTROKE* out) override;

  // Queued now; presses that have ended are dropped first.
  void Queue(Press press);

 private:
  std::mutex mutex_;
  std::vector<Press> presses_;
  Clock::time_point start_;
  // Only GetDeviceState touches these.
  std::uint64_t last_state_ = 0;
  std::uint32_t last_right_ = 0;
  std::uint32_t packet_number_ = 0;
};

// Writes player 1's newly pressed buttons to a recording, replacing the file
// whole on every change so that it always holds a complete script.
class PadRecorder {
 public:
  PadRecorder(rex::input::InputSystem* input, std::filesystem::path path, Clock::time_point start);
  // Starts an empty recording; false when the file cannot be written.
  bool Open();
  // One reading of player 1's pad.
  void Step(Clock::time_point now);
  const std::string& text() const { return text_; }

 private:
  bool Write();

  rex::input::InputSystem* input_;
  std::filesystem::path path_;
  Clock::time_point start_;
  std::uint16_t previous_ = 0;
  std::string text_;
  bool failed_ = false;
};

// Once at start-up. `input` may be null; `with_debug_script` makes the pad
// exist even without a start-up script. Reads TOLVA_RECORD_PAD and
// TOLVA_KITOBJ032.
void InstallScriptedPad(rex::input::InputSystem* input, bool with_debug_script);
// Records on a thread of its own for the rest of the program.
void StartPadRecorder(rex::input::InputSystem* input, const std::filesystem::path& path);
// Empty when queued, else why not.
std::string QueueScriptedPadInput(const ScriptedPadInput& input);

}  // namespace tolva::input
