#pragma once
// The fixture of the debug-script commands' tests: player 1's input object,
// controller, pawn, camera and world in a level package, the menu
// definition and scripted pad the commands see, and the kit's debug state
// back at its start.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "debug/debug_script.h"
#include "input/input.h"
#include "menu_patches/menu_patches.h"
#include "rex/testing/log_capture.h"
#include "script/debug.h"
#include "testing/debug_state.h"
#include "testing/guest_test.h"
#include "testing/script_debug_state.h"

namespace tolva::testing {

struct DebugFakes {
  std::vector<menu::MenuScreen> screens;
  std::vector<input::ScriptedPadInput> presses;
  std::string pad_reply;
  // Runs after each press is recorded: the game's reaction.
  std::function<void(const std::string& button)> on_press;
};
DebugFakes& debug_fakes();

class DebugTest : public GuestTest {
 protected:
  DebugTest();
  ~DebugTest() override;

  // A world of the level package `level`, with a clock.
  std::uint32_t World(const std::string& level, float time = 10.0f);
  void SetPawn(std::uint32_t pawn) { g.Put<std::uint32_t>(controller + pawn_at, pawn); }
  std::uint32_t Pawn(const std::string& cls_name, std::int32_t health);

  std::uint32_t world_class = 0, controller_class = 0, input_class = 0;
  std::uint32_t controller = 0, input = 0, world = 0;
  std::uint32_t world_at = 0, pawn_at = 0, camera_at = 0, hud_at = 0, player_at = 0;
  std::uint32_t time_at = 0, levels_at = 0, game_at = 0;
  std::uint32_t travel = 0;  // WorldInfo.ServerTravel
  ScriptCall call;           // the PlayerInput call that game actions run in
  std::map<std::string, std::uint32_t> pawn_classes;
  rex::testing::ScopedLogCapture log;
};

}  // namespace tolva::testing
