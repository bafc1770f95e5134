#pragma once
// The debug-script commands that know the guest game: probes of where the
// game is (level, streamed levels, player 1's pawn, open screens), the model
// of the front-end menu a script walks, and the game actions. The hooks the
// dispatcher runs are in hooks.h; this is what those files share and what
// their tests reach (their state: debug_state.h).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "debug/debug_script.h"
#include "menu_patches/menu_patches.h"

namespace tolva::script {

using tolva::debug_script::Args;
using tolva::debug_script::DebugScriptFrame;
using tolva::debug_script::Error;

// --- Probes ----------------------------------------------------------------

struct DebugStreamedLevel {
  std::string name;
  bool loaded = false;
  bool visible = false;
  friend bool operator==(const DebugStreamedLevel&, const DebugStreamedLevel&) = default;
};

struct DebugPawn {
  std::uint32_t pawn = 0;  // 0: none
  std::int32_t health = 0;
  std::string cls;
};

struct DebugScene {
  std::string name;
  std::string cls;
  friend bool operator==(const DebugScene&, const DebugScene&) = default;
};

// Property `name` of `object` as a 32-bit word; 0 for object 0 or a class without it.
std::uint32_t DebugProperty(const std::uint8_t* base, std::uint32_t object, const char* name);
std::string DebugClassName(const std::uint8_t* base, std::uint32_t object);

std::uint32_t DebugFrameController(const std::uint8_t* base, std::uint32_t input);
std::uint32_t DebugFrameWorld(const std::uint8_t* base, std::uint32_t controller);
std::string DebugLevelName(const std::uint8_t* base, std::uint32_t world);
void NoteDebugScriptLevel(const std::uint8_t* base, std::uint32_t world);
std::optional<bool> DebugBool(const std::uint8_t* base, std::uint32_t object, const char* name);
std::vector<DebugStreamedLevel> DebugStreamedLevels(const std::uint8_t* base, std::uint32_t world);
DebugPawn DebugPlayerPawn(const std::uint8_t* base, std::uint32_t controller);
bool IsVehicleOrTurret(const std::string& cls);
bool IsMovie(const std::uint8_t* base, std::uint32_t object);
std::vector<DebugScene> DebugActiveScenes(const std::uint8_t* base, std::uint32_t controller);
bool DebugSceneMatches(const DebugScene& scene, const std::string& wanted);
std::string DebugScenesText(const std::vector<DebugScene>& scenes);
void NoteDebugScriptPlayer(const std::uint8_t* base, std::uint32_t controller, std::uint32_t world);

// --- The front-end menu a script walks -------------------------------------

struct DebugMenuStep {
  std::string screen;
  int option = -1;
  friend bool operator==(const DebugMenuStep&, const DebugMenuStep&) = default;
};

struct DebugMenuState {
  std::string screen = "MAINMENUOP_MainMenu";
  int cursor = 0;  // -1: not known
  int press = 0;   // +1 down, -1 up while "menu" steps
  int moves = 0;
  std::vector<DebugMenuStep> history;
  int selections = 0;
  int pops = 0;
  std::string last_screen;
  int last_option = -1;
  std::map<int, std::string> numbers;  // the guest's screen number -> identifier
};

using MenuScreens = std::vector<tolva::menu::MenuScreen>;

// What the menu commands wait by.
struct DebugMenuClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::duration)> sleep;
};

const tolva::menu::MenuScreen* DebugMenuScreen(const MenuScreens& screens, const std::string& identifier);
void DebugMenuAdvance(DebugMenuState& state, const MenuScreens& screens, int option);
std::string DebugMenuLabels(const tolva::menu::MenuScreen& screen);
std::string DebugMenuJson(const DebugMenuState& state, const MenuScreens& screens);
Error DebugPressPad(const char* button);
Error DebugMenuSelect(const Args& args);
Error DebugMenuBack(const Args& args);
Error DebugListMenu(const Args& args);
Error DebugExpectMenu(const Args& args);

// --- Game actions ------------------------------------------------------------

Error DebugServerTravel(const DebugScriptFrame& frame, const std::string& url);
Error DebugFromMainMenu(const DebugScriptFrame& frame, const char* what);
std::string DebugExtraOptions(const Args& args);
std::uint32_t DebugTarget(std::uint8_t* base, std::uint32_t input, const std::string& on);

struct DebugView {
  bool on = false;
  float location[3] = {0, 0, 0};
  std::int32_t rotation[3] = {0, 0, 0};  // pitch, yaw, roll; 65536 to a turn
  float fov = 0;
};

}  // namespace tolva::script
