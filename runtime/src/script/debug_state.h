#pragma once
// The debug-script commands' own state, shared by their sources and read or
// put back by their tests (runtime/testing/script_debug_state.h).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "script/debug.h"

namespace tolva::script::detail {

// The debug camera the "view" command set.
extern std::mutex g_view_mutex;
extern DebugView g_view;

// The front-end menu a script walks, and the clock its commands wait by.
extern std::mutex g_menu_mutex;
extern DebugMenuState g_menu;
DebugMenuClock& MenuClock();
DebugMenuClock RealMenuClock();

// The level note: worlds counted for the whole run.
struct LevelNote {
  std::uint32_t world = 0;
  float time = 0;
  std::uint64_t id = 0;
  std::uint32_t time_class = 0;
  std::int32_t time_offset = -1;
};

// The player note: starts over on every travel and world change.
struct PlayerNote {
  std::uint32_t alive_pawn = 0;
  std::string alive_cls;
  std::uint32_t alive_world = 0;
  bool died_reported = false;
};

// The game thread's notes of where the game is.
struct ProbeNotes {
  LevelNote level;
  PlayerNote player;
};
extern ProbeNotes g_probe_notes;

// The movie screens seen opening, oldest first.
extern std::mutex g_movies_mutex;
extern std::vector<std::uint32_t> g_open_movies;

}  // namespace tolva::script::detail
