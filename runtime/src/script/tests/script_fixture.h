/*
 * Gives each test of the script dispatcher a known starting state and a recorded list of what the
 * dispatcher sets off. Script bodies, script calls and the embedding program's menu handlers all
 * append a text to one shared list, so a test can compare both what ran and in which order. Much
 * of the state lives in globals that outlast a fixture, which is why they are cleaned before a
 * test as well as after it. A test builds a call with the guest helpers, passes it to Dispatch,
 * and then reads the recorded calls, the captured log and the globals.
 */
#pragma once
// The fixture of the dispatcher's tests: a fresh guest, no names found yet,
// fakes and flags at their defaults, and every fake body recorded.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fakes.h"
#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"
#include "script/dispatcher.h"
#include "script/script.h"
#include "script/match.h"
#include "script/state.h"
#include "script/watched_names.h"
#include "testing/guest_test.h"
#include "testing/online_state.h"
#include "testing/script_clock.h"
#include "testing/script_menus.h"
#include "testing/script_state.h"

namespace tolva::testing {

class ScriptTest : public GuestTest {
 protected:
  ScriptTest() {
    // Must come before the handlers below are set, because Clean replaces them with empty ones.
    Clean();
    // Every script body and script call the kit runs shows among the calls.
    bodies.On(kScriptBody, [](PPCContext&, std::uint8_t*) { Note("body"); });
    bodies.On(kCallFunction, [](PPCContext&, std::uint8_t*) { Note("call body"); });
    // The embedding program's menus show among the calls.
    script::SetGraphicsMenuHandler([] { Note("GraphicsMenu"); });
    script::SetConnectionHandler([] { Note("ConnectionMenu"); });
    script::SetLocalCoopHandler([] { Note("LocalCoopMenu"); });
    // The menu is recorded as the number of its enum value, so tests compare against texts such as
    // ControlsMenu(0).
    script::SetControlsMenuHandler(
        [](script::ControlsMenu which) { Note(fmt::format("ControlsMenu({})", static_cast<int>(which))); });
    script::SetVersusOnlineHandler([](int game) { Note(fmt::format("VersusOnlineMenu({})", game)); });
    script::SetJoinByCodeHandler([] { Note("JoinByCodeMenu"); });
    script::SetQuitHandler([] { Note("Quit"); });
    script::SetRestartHandler([] { Note("Restart"); });
  }
  // The handlers and globals would otherwise carry over into whichever test runs next in the
  // process.
  ~ScriptTest() override { Clean(); }

  static void Clean() {
    // Names found in one test's guest mean nothing in the next one's fresh guest, so the
    // dispatcher has to look them up again.
    script::testing::ResetNames();
    script::testing::ForgetPlayerInputs();
    script::testing::ForgetMatchState();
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
    // -1 stands for no playlist here; a value such as 3 makes the perfect ammo step treat the
    // match as matchmade. Zero would not do as the neutral value.
    script::g_lobby_playlist.store(-1);
    script::g_restart_dialog.store(false);
    script::g_manage_invite_scene.store(0);
    script::SetGraphicsMenuHandler({});
    script::SetConnectionHandler({});
    script::SetLocalCoopHandler({});
    script::SetControlsMenuHandler({});
    script::SetVersusOnlineHandler({});
    script::SetJoinByCodeHandler({});
    script::SetQuitHandler({});
    script::SetRestartHandler({});
    script::g_calibration_request.store(false);
    script::g_graphics_closed.store(false);
    script::g_menu_lobby_request.store(-1);
    script::g_menu_invite_request.store(false);
    script::g_menu_journal_request.store(false);
    script::g_online_menu_notice.store(script::OnlineMenuNotice::kNoNotice);
    script::g_join_searches.store(0);
    script::testing::ForgetMenuSounds();
    // An empty function takes away a clock that a test may have put in.
    script::testing::SetSteadyClock({});
    script::g_sound_theme.store(0);
    script::g_graphics_scene.store(0);
    script::g_calibration_from_graphics.store(false);
    script::g_front_end_scene.store(0);
    script::g_front_end_controller.store(0);
    script::g_journal_from_versus.store(false);
    script::g_invite_retry_at.store(0);
    script::g_invite_retries.store(0);
    script::testing::ForgetFrontEndMenus();
    script::testing::ForgetOptionsValues();
    script::testing::ForgetCampaignMenu();
    script::g_calibration_open.store(false);
    script::g_selected_row.store(0);
  }

  // The network mode of the Vastrel live service.
  static void PlayLive() {
    // Both flags are set by name through the registry, which Clean resets, so a test that calls
    // this needs no undo of its own.
    EXPECT_TRUE(rex::cvar::SetFlagByName("network_mode", "online"));
    EXPECT_TRUE(rex::cvar::SetFlagByName("vastrel_live", "true"));
  }

  // Runs the dispatcher on the call; the first run also finds the names.
  void Dispatch(ScriptCall& call) { sub_822DF9E0(call.ctx, base); }

  std::vector<std::string>& calls() { return fakes().calls; }

  // As a member it is built before the constructor's body and destroyed after the destructor's, so
  // it is in place for the whole test.
  rex::testing::ScopedLogCapture log;
};

}  // namespace tolva::testing
