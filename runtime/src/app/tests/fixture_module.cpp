// The fixture module: what the code generator would write for a one-function
// image whose entry point is 0x82000100. TOLVA_FIXTURE_MODULE=exit makes the
// entry return at once; otherwise it runs until the title is terminated,
// reading player 1's pad as a game does (TOLVA_FIXTURE_MODULE=present
// presenting frames).
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "game_app.h"
#include "input/mouse_look.h"
#include "rex/input/input_system.h"
#include "rex/logging.h"
#include "rex/system/kernel_state.h"
#include "perf_overlay.h"

REX_GUEST_FUNCTION(sub_82000100) {
  (void)ctx;
  (void)base;
  rex::system::KernelState* kernel = rex::system::kernel_state();
  rex::log::core()->info("Fixture module running (title {:08X})", kernel ? kernel->title_id() : 0);
  const char* mode = std::getenv("TOLVA_FIXTURE_MODULE");
  if (mode && std::string_view(mode) == "exit") return;
  // "present" presents a frame every 16 ms through the present hook, as the stand-in's loop does.
  const bool present = mode && std::string_view(mode) == "present";
  while (kernel && !kernel->title_terminated()) {
    if (present) tolva::RunPresentHook(ctx, base, [](PPCContext&, std::uint8_t*) {});
    // As the game's frames read player 1's pad: the overlay's chords act on what they read.
    if (rex::input::InputSystem* input = tolva::input::MouseLookInput()) {
      rex::input::X_INPUT_STATE state{};
      input->GetState(0, &state);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(present ? 16 : 10));
  }
}

// The generated bodies the kit's objects call: this image has none of them.
#define FIXTURE_EMPTY_BODY(name) \
  REX_GUEST_IMPORT(name) {       \
    (void)ctx;                   \
    (void)base;                  \
  }
FIXTURE_EMPTY_BODY(sub_822B0E30)
FIXTURE_EMPTY_BODY(sub_822DF4D0)
FIXTURE_EMPTY_BODY(sub_822DF9E0)
FIXTURE_EMPTY_BODY(sub_822DFBC8)
FIXTURE_EMPTY_BODY(sub_822ED198)
FIXTURE_EMPTY_BODY(sub_82319958)
FIXTURE_EMPTY_BODY(sub_8243CB08)

namespace {
const rex::PPCFuncMapping kFuncMappings[] = {{0x82000100, sub_82000100}, {0, nullptr}};
const rex::PPCImageInfo kImageInfo = [] {
  rex::PPCImageInfo info;
  info.code_base = 0x82000000;
  info.code_size = 0x200;
  info.image_base = 0x82000000;
  info.image_size = 0x200;
  info.func_mappings = kFuncMappings;
  return info;
}();
}  // namespace

const rex::PPCImageInfo& tolva::GeneratedImageInfo() { return kImageInfo; }
