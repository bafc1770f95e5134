// The fixture statements of the window and the player's devices: keys, mouse
// and pad, waits while the window paints, pictures and drawn texts, options,
// effects, shaders and achievements, as the game and its player make them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "debug/frame_capture.h"
#include "input/mouse_look.h"
#include "input/scripted_pad.h"
#include "menu/render_settings.h"
#include "rex/cvar.h"
#include "rex/input/input_system.h"
#include "rex/logging.h"
#include "rex/memory/memory.h"
#include "rex/system/graphics_system.h"
#include "rex/system/kernel_state.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/virtual_key.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "testing/fixture_statements.h"
#include "testing/deadline.h"
#include "testing/script_clock.h"

namespace tolva::testing::fixture {
namespace {

// The limits of the scripts' waits, stretched by the tests' time scale.
auto Limit(double seconds) {
  return std::chrono::steady_clock::now() + Scaled(std::chrono::duration<double>(seconds));
}

// Through the real window on its UI thread, as SDL hands the events over.
void ToWindow(std::vector<SDL_Event> events) {
  rex::input::InputSystem* input = input::MouseLookInput();
  rex::ui::Window* window = input ? input->window() : nullptr;
  if (!window) throw Failure{"no game window for the input"};
  auto handled = std::make_shared<std::promise<void>>();
  std::future<void> done = handled->get_future();
  window->app_context().CallInUIThread([window, alive = window->lifetime(), events = std::move(events), handled]() mutable {
    if (auto live = alive.lock(); live && *live) {
      for (SDL_Event& event : events) {
        event.key.windowID = event.motion.windowID = SDL_GetWindowID(window->sdl_window());
        window->HandleEvent(event);
      }
    }
    handled->set_value();
  });
  if (done.wait_for(Scaled(std::chrono::seconds(30))) != std::future_status::ready)
    throw Failure{"the window took no input"};
}

}  // namespace


void MoveMouse(std::int32_t dx, std::int32_t dy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.xrel = dx;
  event.motion.yrel = dy;
  ToWindow({event});
}

void Click(std::int32_t x, std::int32_t y) {
  std::vector<SDL_Event> events;
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = x;
  move.motion.y = y;
  events.push_back(move);
  for (Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    events.push_back(event);
  }
  ToWindow(std::move(events));
}

// "window W H": the game window resized, as a player drags it (the frames
// and captures then have that size).
void ResizeWindow(std::uint32_t width, std::uint32_t height) {
  if (width < 320 || height < 200 || width > 7680 || height > 4320) throw Failure{"a window is 320x200 to 7680x4320"};
  rex::input::InputSystem* input = input::MouseLookInput();
  rex::ui::Window* window = input ? input->window() : nullptr;
  if (!window) throw Failure{"no game window to resize"};
  auto resized = std::make_shared<std::promise<void>>();
  std::future<void> done = resized->get_future();
  window->app_context().CallInUIThread([window, alive = window->lifetime(), width, height, resized] {
    if (auto live = alive.lock(); live && *live) {
      SDL_SetWindowSize(window->sdl_window(), static_cast<int>(width), static_cast<int>(height));
      window->RequestPaint();
    }
    resized->set_value();
  });
  if (done.wait_for(Scaled(std::chrono::seconds(30))) != std::future_status::ready)
    throw Failure{"the window was not resized"};
  Info(fmt::format("Window {}x{}", width, height));
}

// The game reads player 1's pad, as its input code does every frame.
void ReadPad() {
  rex::input::InputSystem* input = input::MouseLookInput();
  if (!input) throw Failure{"no input system for the pad"};
  rex::input::X_INPUT_STATE state{};
  const std::uint32_t status = input->GetState(0, &state);
  Info(fmt::format("Player 1's pad: status {}, buttons 0x{:04X}", status,
                   rex::memory::ByteSwap(state.gamepad.buttons)));
}

void PadFrames(const std::string& seconds) {
  const double s = std::stod(seconds);
  if (!(s >= 0 && s <= 60)) throw Failure{"frames last 0 to 60 seconds"};
  rex::input::InputSystem* input = input::MouseLookInput();
  if (!input) throw Failure{"no input system for the pad"};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(s);
  for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
    rex::input::X_INPUT_STATE state{};
    input->GetState(0, &state);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  script::testing::AdvanceClock(std::chrono::duration_cast<script::Clock::duration>(std::chrono::duration<double>(s)));
}

// A key of the binds' name table: pressed and let go, or only one of them.
void Key(const std::string& name, const std::string& how) {
  std::optional<rex::ui::VirtualKey> key = rex::ui::KeyFromName(name);
  const auto scancode = key ? static_cast<int>(*key) : 0;
  if (scancode <= 0 || scancode >= 0x200) throw Failure{fmt::format("no keyboard key {}", name)};
  if (how != "press" && how != "down" && how != "up") throw Failure{fmt::format("a key is press, down or up, not {}", how)};
  std::vector<SDL_Event> events;
  for (Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
    if ((how == "down" && type == SDL_KEYUP) || (how == "up" && type == SDL_KEYDOWN)) continue;
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    events.push_back(event);
  }
  ToWindow(std::move(events));
}

// "press BUTTON... [hold=SECONDS]": the scripted pad presses the buttons together for 0.2 s, or that long.
void Press(const std::vector<std::string>& w) {
  if (w.size() < 2) throw Failure{"press takes a button"};
  input::ScriptedPadInput input;
  auto end = w.end();
  if (w.back().starts_with("hold=")) {
    input.hold_seconds = std::stod(w.back().substr(5));
    if (!(input.hold_seconds > 0 && input.hold_seconds <= 60)) throw Failure{"a press is held 0 to 60 seconds"};
    --end;
  }
  if (end == w.begin() + 1) throw Failure{"press takes a button"};
  input.buttons.assign(w.begin() + 1, end);
  if (std::string error = input::QueueScriptedPadInput(input); !error.empty()) throw Failure{fmt::format("press: {}", error)};
}

// The game's thread waits, while the window goes on painting.
void Wait(const std::string& seconds) {
  const double s = std::stod(seconds);
  if (!(s >= 0 && s <= 60)) throw Failure{"a wait lasts 0 to 60 seconds"};
  const std::chrono::duration<double> wait(s);
  std::this_thread::sleep_for(wait);
  script::testing::AdvanceClock(std::chrono::duration_cast<script::Clock::duration>(wait));
}

void HoldClock(const std::string& how) {
  if (how != "hold") throw Failure{fmt::format("the clock takes hold, not {}", how)};
  script::testing::HoldClock();
}

void Shaders(std::uint32_t count, std::uint32_t each_ms) {
  if (!rex::system::QueueNullShaderCompiles(count, std::chrono::milliseconds(each_ms)))
    throw Failure{"no null graphics system compiles shaders"};
  Info(fmt::format("{} shader compiles queued", count));
}

// "capture [SECONDS] FILE": the game's output, waiting up to SECONDS for its
// first frame (a software renderer on a loaded machine presents it late).
void Capture(const std::string& seconds, const std::string& file) {
  const double s = seconds.empty() ? 0 : std::stod(seconds);
  if (!(s >= 0 && s <= 300)) throw Failure{"capture waits 0 to 300 seconds"};
  const auto end = Limit(s);
  std::string error = hle_gfx::CaptureGuestOutputTo(file);
  while (error == "the game has no output to capture yet" && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    error = hle_gfx::CaptureGuestOutputTo(file);
  }
  if (!error.empty()) throw Failure{fmt::format("capture: {}", error)};
  Info(fmt::format("Captured {}", file));
}

// What the player reads on screen: the texts the ImGui layer's frames draw.
void Drawn(const std::string& seconds, const std::string& text, bool shown) {
  const double s = std::stod(seconds);
  if (!(s >= 0 && s <= 60)) throw Failure{"drawn waits 0 to 60 seconds"};
  const auto end = Limit(s);
  std::vector<rex::ui::DrawnText> frame;
  bool found = false;
  do {
    // The limit only stops a window that draws nothing: a software renderer
    // on a loaded machine takes seconds a frame at a large size.
    std::optional<std::vector<rex::ui::DrawnText>> texts = rex::ui::NextFrameTexts(Scaled(std::chrono::seconds(15)));
    if (!texts) throw Failure{"the window drew no frame"};
    frame = std::move(*texts);
    found = std::ranges::any_of(frame, [&](const rex::ui::DrawnText& t) { return t.text.find(text) != std::string::npos; });
  } while (found != shown && std::chrono::steady_clock::now() < end);
  std::string all;
  for (const auto& t : frame) all += fmt::format("{}\"{}\"", all.empty() ? "" : " | ", t.text);
  const char* what = shown ? (found ? "Drawn" : "Not drawn") : (found ? "Still drawn" : "No longer drawn");
  Info(fmt::format("{} \"{}\": the frame drew {}", what, text, all.empty() ? "nothing" : all));
}

// "effects NAME...": a graphics system that scales the picture with these
// effects, in place of the null one's bilinear only.
void Effects(const std::vector<std::string>& w) {
  if (w.size() < 2) throw Failure{"effects takes an effect"};
  std::vector<std::string> effects(w.begin() + 1, w.end());
  Info(fmt::format("The graphics system scales the picture with {}", fmt::join(effects, ", ")));
  menu::SetUpscalingSupport(
      [effects](const std::string& effect) { return std::ranges::find(effects, effect) != effects.end(); });
}

// As the game's settings change an option while it runs.
void SetOption(const std::string& name, const std::string& value) {
  if (auto set = rex::cvar::SetFlag(name, value); !set) throw Failure{fmt::format("flag {}: {}", name, set.error())};
  Info(fmt::format("Option {} = {}", name, value));
}

// As the game's write of an achievement reaches the SDK's title data.
void Unlock(std::uint32_t id) {
  rex::system::KernelState* kernel = rex::system::kernel_state();
  rex::system::AchievementManager* achievements = kernel ? kernel->achievement_manager() : nullptr;
  if (!achievements) throw Failure{"no achievements to unlock"};
  Info(fmt::format("Achievement {} {}", id, achievements->Unlock(id, true) ? "unlocked" : "not unlocked"));
}

}  // namespace tolva::testing::fixture
