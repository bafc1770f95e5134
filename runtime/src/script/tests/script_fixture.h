#pragma once
// The fixture of the dispatcher's tests: a fresh guest, no names found yet,
// fakes and flags at their defaults, and every fake body recorded.
#include <string>
#include <vector>

#include "fakes.h"
#include "rex/cvar.h"
#include "rex/testing/log_capture.h"
#include "script/dispatcher.h"
#include "script/state.h"
#include "script/watched_names.h"
#include "testing/guest_test.h"

namespace tolva::testing {

class ScriptTest : public GuestTest {
 protected:
  ScriptTest() {
    Clean();
    // Every script body and script call the kit runs shows among the calls.
    bodies.On(kScriptBody, [](PPCContext&, std::uint8_t*) { Note("body"); });
    bodies.On(kCallFunction, [](PPCContext&, std::uint8_t*) { Note("call body"); });
  }
  ~ScriptTest() override { Clean(); }

  static void Clean() {
    script::testing::ResetNames();
    script::testing::ForgetPlayerInputs();
    fakes().Reset();
    vastrel().Reset();
    rex::cvar::testing::ResetRegistry();
    for (auto& controller : script::g_player_controllers) controller.store(0);
    script::g_guest_base.store(nullptr);
    script::g_front_end.store(false);
    script::g_paused.store(false);
    script::g_options_open.store(false);
    script::g_open_browser.store(false);
    script::g_map_list_gri.store(0);
    script::g_migration_world.store(0);
    script::g_perfect_ammo_game.store(0);
    script::g_lobby_playlist.store(-1);
    script::g_restart_dialog.store(false);
    script::g_manage_invite_scene.store(0);
  }

  // Runs the dispatcher on the call; the first run also finds the names.
  void Dispatch(ScriptCall& call) { sub_822DF9E0(call.ctx, base); }

  std::vector<std::string>& calls() { return fakes().calls; }

  rex::testing::ScopedLogCapture log;
};

}  // namespace tolva::testing
