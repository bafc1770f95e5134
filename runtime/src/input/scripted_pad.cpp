/*
 * Feeds the SDK a pad whose input comes from a list of timed presses, and writes recordings that
 * can be played back as such a list. ParsePadScript turns text into presses; the driver, asked for
 * its state, combines those active at that moment, measured from its construction.
 * QueueScriptedPadInput finds the installed driver through g_driver and adds presses that start at
 * once, so the list is guarded by the driver's mutex. The recorder works apart from this on its
 * own thread, polling player 1's pad and rewriting the whole text at each new press.
 */
#include "input/scripted_pad.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "common/files.h"
#include "input/overlay_input.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"

namespace tolva::input {
namespace {

using rex::memory::ByteSwap;
using namespace std::chrono_literals;

// Scripts and queued input may name these, but the recorder goes through kButtonNames alone, so
// they never appear in a recording.
constexpr ButtonName kMoreButtons[] = {{"lb", 0x0100}, {"rb", 0x0200}, {"l3", 0x0040}, {"r3", 0x0080}};
// A press that begins and ends between two readings is not recorded.
constexpr Clock::duration kRecorderPeriod = 10ms;
// Seconds beyond this are no script time anyone means; it keeps the
// nanosecond count well inside its range.
constexpr double kLongestSeconds = 1e9;

std::atomic<ScriptedPadDriver*> g_driver{nullptr};

// Seconds as the driver's duration, truncated; what is not a finite number is 0.
Clock::duration FromSeconds(double seconds) {
  // Tested before the clamp, which lets NaN through, and converting NaN to an integer is
  // undefined. Infinity becomes 0 too, not the longest time.
  if (!std::isfinite(seconds)) seconds = 0.0;
  seconds = std::clamp(seconds, -kLongestSeconds, kLongestSeconds);
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
}

// Truncates, and is symmetric: 1 gives 32767, -1 gives -32767, 0.5 gives 16383.
std::int16_t StickValue(float value) {
  if (!std::isfinite(value)) value = 0.0f;
  return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
}

bool Active(const Press& press, Clock::duration now) { return press.at <= now && now < press.at + press.hold; }

// A press at 3.27 s is written as 3.3, so a replay may be off by up to 0.05 s.
std::string PieceTime(Clock::duration since_start) {
  return fmt::format("{:.1f}", std::chrono::duration<double>(since_start).count());
}

}  // namespace

std::uint16_t ButtonFromName(std::string_view name) {
  for (const ButtonName& button : kButtonNames) {
    if (button.name == name) return button.bit;
  }
  for (const ButtonName& button : kMoreButtons) {
    if (button.name == name) return button.bit;
  }
  return 0;
}

std::vector<Press> ParsePadScript(std::string_view script) {
  std::vector<Press> presses;
  std::size_t start = 0;
  // With <= a script that ends in a comma, as recordings do, yields one last empty piece, which is
  // skipped. For "1.5:a,3:start," (14 characters) start goes 0, 6, 14, 15 and two presses come
  // out.
  while (start <= script.size()) {
    std::size_t end = script.find(',', start);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view piece = script.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = piece.find(':');
    if (piece.empty() || colon == std::string_view::npos) continue;
    // Nothing is trimmed: "1: a" is dropped, as " a" is no button name.
    const std::uint16_t button = ButtonFromName(piece.substr(colon + 1));
    if (button == 0) continue;
    // As strtod reads it: text that is not a number is 0 seconds.
    const std::string time(piece.substr(0, colon));
    Press press;
    press.at = FromSeconds(std::strtod(time.c_str(), nullptr));
    press.buttons = button;
    press.hold = kHold;
    presses.push_back(press);
  }
  return presses;
}

ScriptedPadDriver::ScriptedPadDriver(std::vector<Press> presses, rex::ui::Window* window)
    : InputDriver(window), presses_(std::move(presses)), start_(Now()) {}

ScriptedPadDriver::~ScriptedPadDriver() {
  // Queueing after the input system is gone finds no driver rather than a dead one.
  ScriptedPadDriver* self = this;
  // Clears the pointer only while it is still this driver's, so one installed later stays
  // reachable.
  g_driver.compare_exchange_strong(self, nullptr);
}

std::uint32_t ScriptedPadDriver::Setup() { return rex::input::X_ERROR_SUCCESS; }

void ScriptedPadDriver::EnumerateDevices(std::vector<rex::input::DeviceInfo>& out) {
  // Not marked synthetic, so the player assignment treats it as a real pad that can be owned and
  // moved.
  out.push_back({kScriptedPad, 0, "Scripted pad", "", false, rex::input::ControllerSubtype::kXbox});
}

std::uint32_t ScriptedPadDriver::GetDeviceState(rex::input::DeviceId id, rex::input::X_INPUT_STATE* out_state) {
  if (id != kScriptedPad) return rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
  if (!out_state) return rex::input::X_ERROR_SUCCESS;
  *out_state = {};
  const Clock::duration now = Now() - start_;
  Press out;
  {
    std::lock_guard lock(mutex_);
    // Overlapping presses add up: buttons are joined and the deeper trigger pull counts. Each
    // stick is taken whole from one press, so x and y of different presses never mix.
    for (const Press& press : presses_) {
      if (!Active(press, now)) continue;
      out.buttons |= press.buttons;
      out.left_trigger = std::max(out.left_trigger, press.left_trigger);
      out.right_trigger = std::max(out.right_trigger, press.right_trigger);
      // The last active press with a moved stick wins.
      if (press.left_x != 0 || press.left_y != 0) {
        out.left_x = press.left_x;
        out.left_y = press.left_y;
      }
      if (press.right_x != 0 || press.right_y != 0) {
        out.right_x = press.right_x;
        out.right_y = press.right_y;
      }
    }
  }
  // Fields wider than a byte go out byte-swapped; out itself stays in host order for the
  // comparison below.
  out_state->gamepad = {ByteSwap(out.buttons),  out.left_trigger,     out.right_trigger,
                        ByteSwap(out.left_x),   ByteSwap(out.left_y), ByteSwap(out.right_x),
                        ByteSwap(out.right_y)};
  // The casts to unsigned keep a negative stick value within its 16 bits: -1 becomes 0xFFFF there,
  // while a sign-extended one would overwrite the fields above it.
  const std::uint64_t state = std::uint64_t{out.buttons} | std::uint64_t{out.left_trigger} << 16 |
                              std::uint64_t{out.right_trigger} << 24 |
                              std::uint64_t{static_cast<std::uint16_t>(out.left_x)} << 32 |
                              std::uint64_t{static_cast<std::uint16_t>(out.left_y)} << 48;
  const std::uint32_t right = std::uint32_t{static_cast<std::uint16_t>(out.right_x)} |
                              std::uint32_t{static_cast<std::uint16_t>(out.right_y)} << 16;
  // The packet number moves only when the input differs from the previous read, which is how
  // XInput callers notice a change.
  if (state != last_state_ || right != last_right_) {
    last_state_ = state;
    last_right_ = right;
    ++packet_number_;
  }
  out_state->packet_number = ByteSwap(packet_number_);
  return rex::input::X_ERROR_SUCCESS;
}

std::uint32_t ScriptedPadDriver::GetDeviceCapabilities(rex::input::DeviceId id, std::uint32_t,
                                                       rex::input::X_INPUT_CAPABILITIES* out_caps) {
  if (id != kScriptedPad) return rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
  if (out_caps) {
    *out_caps = {};
    out_caps->type = 1;      // a gamepad
    out_caps->sub_type = 1;
    // Reads the same in either byte order, so it needs no swap.
    out_caps->gamepad.buttons = 0xFFFF;
  }
  return rex::input::X_ERROR_SUCCESS;
}

std::uint32_t ScriptedPadDriver::SetDeviceVibration(rex::input::DeviceId id, rex::input::X_INPUT_VIBRATION*) {
  return id == kScriptedPad ? rex::input::X_ERROR_SUCCESS : rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
}

std::uint32_t ScriptedPadDriver::GetDeviceKeystroke(rex::input::DeviceId id, std::uint32_t,
                                                    rex::input::X_INPUT_KEYSTROKE*) {
  return id == kScriptedPad ? rex::input::X_ERROR_EMPTY : rex::input::X_ERROR_DEVICE_NOT_CONNECTED;
}

// Replaces the caller's time with now on the driver's clock. Script presses still to come survive
// the clean-up, since their end lies ahead.
void ScriptedPadDriver::Queue(Press press) {
  const Clock::duration now = Now() - start_;
  press.at = now;
  std::lock_guard lock(mutex_);
  std::erase_if(presses_, [now](const Press& p) { return p.at + p.hold < now; });
  presses_.push_back(press);
}

PadRecorder::PadRecorder(rex::input::InputSystem* input, std::filesystem::path path, Clock::time_point start)
    : input_(input), path_(std::move(path)), start_(start) {}

bool PadRecorder::Open() { return Write(); }

void PadRecorder::Step(Clock::time_point now) {
  // The program's own Start press as the game starts is no input of the
  // player's: a replay would press Start twice. Before and after the read,
  // so a press that begins or ends meanwhile is seen.
  const bool own_start = PressingStartForGame();
  rex::input::X_INPUT_STATE state{};
  // An unreadable pad counts as no buttons down, so a button held across a dropout is recorded as
  // a new press.
  const std::uint16_t down =
      input_ && input_->GetState(0, &state) == rex::input::X_ERROR_SUCCESS ? ByteSwap(state.gamepad.buttons) : 0;
  // previous_ stays as it was, so a button pressed during the program's Start and still held
  // afterwards is recorded then.
  if (own_start || PressingStartForGame()) return;
  // Just the buttons that went down since the last reading: with 0x1000 before and 0x1010 now,
  // 0x0010 remains and "start" is written. Releases and the length of a press are not recorded.
  const std::uint16_t pressed = down & static_cast<std::uint16_t>(~previous_);
  previous_ = down;
  if (pressed == 0) return;
  const std::string time = PieceTime(now - start_);
  for (const ButtonName& button : kButtonNames) {
    if (pressed & button.bit) text_ += time + ":" + std::string(button.name) + ",";
  }
  Write();
}

bool PadRecorder::Write() {
  // The recording in place is always whole. Rewritten at every press: no
  // flush to disk, which would stall the frame.
  const bool ok = common::write_atomically(path_, text_, {.durable = false}).has_value();
  if (!ok) {
    // Logged once. text_ keeps everything, so the next write that succeeds holds the full
    // recording.
    if (!failed_) rex::log::core()->error("[Tolva input] Cannot write the pad recording to {}", path_.string());
    failed_ = true;
  }
  return ok;
}

void StartPadRecorder(rex::input::InputSystem* input, const std::filesystem::path& path) {
  auto recorder = std::make_shared<PadRecorder>(input, path, Now());
  if (!recorder->Open()) return;
  rex::log::core()->info("[Tolva input] Recording player 1's presses to {}", path.string());
  // The loop never ends, and the captured shared_ptr keeps the recorder alive for it after this
  // function returns.
  std::thread([recorder] {
    for (;;) {
      std::this_thread::sleep_for(kRecorderPeriod);
      recorder->Step(Now());
    }
  }).detach();
}

void InstallScriptedPad(rex::input::InputSystem* input, bool with_debug_script) {
  const char* record = std::getenv("TOLVA_RECORD_PAD");
  if (input && record && *record) StartPadRecorder(input, record);
  if (!input) return;
  const char* script = std::getenv("TOLVA_KITOBJ032");
  if ((!script || !*script) && !with_debug_script) return;
  std::vector<Press> presses = ParsePadScript(script ? script : "");
  rex::log::core()->info("[Tolva input] Scripted pad with {} presses", presses.size());
  auto driver = std::make_unique<ScriptedPadDriver>(std::move(presses), input->window());
  // Stored before the move, which leaves driver null.
  g_driver.store(driver.get());
  input->AddDriver(std::move(driver));
}

std::string QueueScriptedPadInput(const ScriptedPadInput& input) {
  ScriptedPadDriver* driver = g_driver.load();
  if (!driver) return "the scripted pad is not installed";
  Press press;
  for (const std::string& name : input.buttons) {
    if (name == "lt") {
      press.left_trigger = 255;
    } else if (name == "rt") {
      press.right_trigger = 255;
    } else if (std::uint16_t bit = ButtonFromName(name)) {
      press.buttons |= bit;
    } else {
      // Nothing has been queued yet, so one bad name rejects the whole input.
      return "unknown button '" + name + "'";
    }
  }
  press.left_x = StickValue(input.left_x);
  press.left_y = StickValue(input.left_y);
  press.right_x = StickValue(input.right_x);
  press.right_y = StickValue(input.right_y);
  // A negative hold becomes 0, and a press with no hold is never active.
  press.hold = FromSeconds(std::max(input.hold_seconds, 0.0));
  driver->Queue(press);
  return "";
}

}  // namespace tolva::input
