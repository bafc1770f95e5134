// A Vastrel room through its life as the game sees it: hosting it under the
// game's System Link party, turning the party into a matchmade lobby,
// finding the host's party after a join, and bringing the player back to a
// sound main menu when the room ends or fails.
#include <algorithm>
#include <vector>

#include <spdlog/spdlog.h>

#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/party.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script/vastrel.h"

namespace tolva::script {

namespace vastrel = rex::system::xam::vastrel;

namespace {

// JoinFoundParty treats the word at this offset as the number of parties found.
constexpr std::uint32_t kSearchResults = 0x424;  // UIScene_SystemLink
constexpr std::uint32_t kButtonsData = 0x380;    // UIScene_WhatsUp's button list
constexpr std::uint32_t kButtonsCount = 0x384;
// A larger count is taken as not being a real button list, and the list is left alone.
constexpr std::uint32_t kMaxButtons = 64;
constexpr std::uint8_t kInviteDunmereButton = 3;
constexpr std::uint8_t kInviteLiveButton = 4;
// A byte offset into the locals block, not a value: ReturnToMainMenu stores 1 there.
constexpr std::uint32_t kReturnToMenuFlag = 4;  // word of ReturnToMainMenu's locals
constexpr int kSurvivalPlaylist = 16;
constexpr int kHuntPlaylist = 17;
constexpr std::uint8_t kMatchmadeMode = 2;
constexpr std::uint8_t kCustomMatchMode = 0;
constexpr std::uint32_t kPrivateOption = 1;

// Take gives the guest address of the block, or 0 when there is none, so each use checks for 0
// before writing arguments or running a function. This area serves both the return to the menu and
// the room's message box.
LocalsArea g_return_to_menu_locals{64};
LocalsArea g_system_link_party_locals{64};
LocalsArea g_panel_title_locals{256};
LocalsArea g_lobby_locals{1024};

// Relies on r3 holding an object whose outer is the player controller, so it must be called while
// r3 still has its entry value.
std::uint32_t ControllerOf(const std::uint8_t* base, const PPCContext& ctx) {
  return LoadU32(base, ctx.r3.u32 + kObjectOuter);
}

// The main menu's party becomes Local; false when not in the main menu or
// the front end lacks the functions (then ReturnToMainMenu serves instead).
bool DestroyPartyInFrontEnd(PPCContext& ctx, std::uint8_t* base, bool failed) {
  std::uint32_t front_end_class = g_front_end_class.load();
  if (!InMainMenu(base) || front_end_class == 0) return false;
  std::uint32_t destroy = FindClassFunction(base, front_end_class, "DestroyPartyForLocal");
  std::uint32_t create = FindClassFunction(base, front_end_class, "CreateLocalParty");
  // Both functions are needed, and both are looked up before anything is changed: destroying the
  // party without being able to create the local one would leave the menu without a party.
  if (destroy == 0 || create == 0) {
    Warn("[Tolva online] DestroyPartyForLocal or CreateLocalParty not found; back to the main menu instead");
    return false;
  }
  g_startup_party_type.store(kGuestLocal);
  Info("[Tolva online] {}: the party in the main menu becomes Local", failed ? "The room failed" : "The room ended");
  std::uint32_t scene = g_front_end_scene.load();
  std::uint32_t locals = g_return_to_menu_locals.Take(base);
  if (locals == 0) return false;
  RunOnObject(ctx, base, scene, destroy, locals);
  locals = g_return_to_menu_locals.Take(base);
  // The old party has already been destroyed here, so the answer is true: false would make the
  // caller run ReturnToMainMenu on top of it.
  if (locals == 0) return true;
  RunOnObject(ctx, base, scene, create, locals);
  return true;
}

void RecreateOnlinePartyAfterFailedMatch() {
  g_online_menu_notice.store(OnlineMenuNotice::kJoinFailedNotice);
  g_pending_startup_party.store(1);
  Info("[Tolva online] The matchmade match could not be joined: an online party is created again");
}

// Runs the controller's ReturnToMainMenu as the game's own leave would.
void ReturnToMainMenu(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::uint32_t locals = g_return_to_menu_locals.Take(base);
  if (locals == 0) return;
  // The argument goes in after Take and before the run, because the function reads its parameters
  // from this block.
  StoreU32(base, locals + kReturnToMenuFlag, 1);
  RunOnObject(ctx, base, ControllerOf(base, ctx), function, locals);
}

}  // namespace

bool RunSystemLinkParty(PPCContext& ctx, std::uint8_t* base, std::uint32_t front_end_function, bool host_room) {
  // The outer of a function is the class that declares it, so the replacement is looked up beside
  // the function that was called.
  std::uint32_t create =
      FindClassFunction(base, LoadU32(base, front_end_function + kObjectOuter), "CreateSystemLinkParty");
  if (create == 0) {
    Warn("[Tolva online] CreateSystemLinkParty not found; the party is left to the game");
    return false;
  }
  std::uint32_t locals = g_system_link_party_locals.Take(base);
  if (locals == 0) return false;
  // Hosting starts only once the party function and its locals are at hand, so a false result
  // never leaves a room hosted without a party.
  if (host_room) {
    bool invite_only = g_online_party_type.load() == kGuestInviteOnly;
    Info("[Tolva online] Hosting an {} party on Vastrel", invite_only ? "Invite only" : "Joinable");
    vastrel::HostGame(vastrel::TitleId(), 10, invite_only ? vastrel::PartyType::kInviteOnly : vastrel::PartyType::kJoinable);
  }
  RunInstead(ctx, base, create, locals);
  return true;
}

bool CreateOnlineParty(PPCContext& ctx, std::uint8_t* base, std::uint32_t create_live_party) {
  // Outside online mode the second call is not made at all, and false tells the caller that
  // nothing was replaced.
  return OnlineMode() && RunSystemLinkParty(ctx, base, create_live_party, true);
}

bool LaunchMatchmadeLobby(PPCContext& ctx, std::uint8_t* base, std::uint32_t party_game, int playlist,
                          std::uint32_t cancel) {
  // Each lookup turns into 0 or -1 when the one it depends on failed, so the single check below
  // covers the scene, the party game and all the functions. Nothing has been changed up to that
  // check.
  std::uint32_t scene = g_front_end_scene.load();
  std::uint32_t scene_class = scene == 0 ? 0 : ClassOf(base, scene);
  std::int32_t mode_at = party_game == 0 ? -1 : ClassPropertyOffset(base, ClassOf(base, party_game), "CurrMatchMode");
  std::uint32_t select = scene_class == 0 ? 0 : FindInheritedFunction(base, scene_class, "HandleCustomMatchSelection");
  std::uint32_t launch = scene_class == 0 ? 0 : FindInheritedFunction(base, scene_class, "LaunchCustomMatch");
  std::int32_t selected_at = select == 0 ? -1 : ParamOffset(base, select, "SelectedGameMode");
  if (mode_at < 0 || playlist < 0 || selected_at < 0 || launch == 0) {
    Warn("[Tolva online] The matchmade lobby cannot be opened (the party game or front end is not as expected)");
    return false;
  }
  g_lobby_playlist.store(playlist);
  vastrel::HoldNextMatch();

  // r4 carries the script frame's address. It is put back after the cancel function has run, so
  // that the steps after it start from the same frame.
  std::uint32_t entry_r4 = ctx.r4.u32;
  if (cancel != 0) {
    std::uint32_t locals = g_lobby_locals.Take(base);
    if (locals == 0) return false;
    RunInsteadWithResult(ctx, base, cancel, locals);
    ctx.r4.u64 = entry_r4;
  }
  // CurrMatchMode is one byte, so a byte store is used: a word store would overwrite the three
  // bytes after it.
  rex::memory::Store<std::uint8_t>(base, party_game + static_cast<std::uint32_t>(mode_at), kMatchmadeMode);

  bool mode_selected = false;
  // Playlists 16 and 17 have their own selection functions; every other playlist goes through
  // HandleCustomMatchSelection below.
  if (playlist == kSurvivalPlaylist || playlist == kHuntPlaylist) {
    std::uint32_t own = FindInheritedFunction(
        base, scene_class, playlist == kSurvivalPlaylist ? "HandleSurvivalSelection" : "HandleRaidSelection");
    std::uint32_t both = FindInheritedFunction(base, scene_class, "HandleSurvivalAndRaidMatchModeSelection");
    std::int32_t option_at = both == 0 ? -1 : ParamOffset(base, both, "SelectedOption");
    std::int32_t simulating_at = both == 0 ? -1 : ParamOffset(base, both, "bIsSimulating");
    // All parts are checked before the first one runs, so the fallback to the Versus setup never
    // follows a half-made selection.
    if (own != 0 && option_at >= 0 && simulating_at >= 0) {
      std::uint32_t locals = g_lobby_locals.Take(base);
      if (locals == 0) return false;
      RunOnObject(ctx, base, scene, own, locals);
      // The locals are taken again for the second function, and its two arguments are written only
      // after that.
      locals = g_lobby_locals.Take(base);
      if (locals == 0) return false;
      StoreU32(base, locals + static_cast<std::uint32_t>(option_at), kPrivateOption);
      StoreU32(base, locals + static_cast<std::uint32_t>(simulating_at), 1);
      RunOnObject(ctx, base, scene, both, locals);
      mode_selected = true;
    } else {
      Warn("[Tolva online] Survival's and Hunt's selection functions were not found: the lobby is set up as Versus'");
    }
  }
  // Reached for ordinary playlists and when the special functions are missing. The function
  // `select` cannot be 0 here, since its parameter offset was found above.
  if (!mode_selected) {
    std::uint32_t locals = g_lobby_locals.Take(base);
    if (locals == 0) return false;
    rex::memory::Store<std::uint8_t>(base, locals + static_cast<std::uint32_t>(selected_at), kCustomMatchMode);
    RunOnObject(ctx, base, scene, select, locals);
  }
  std::uint32_t locals = g_lobby_locals.Take(base);
  if (locals == 0) return false;
  // Set before the launch, so code that reads the flag while LaunchCustomMatch runs already finds
  // it true.
  g_matchmade_match.store(true);
  RunOnObject(ctx, base, scene, launch, locals);
  Info("[Tolva online] The party opens a matchmade lobby of playlist {}", playlist);
  return true;
}

void JoinFoundParty(PPCContext& ctx, std::uint8_t* base, std::uint32_t find_complete) {
  // The counter holds the searches still allowed; at 0 no join is under way and the game's own
  // search result is left alone.
  if (g_join_searches.load() <= 0) return;
  std::uint32_t results = LoadU32(base, ctx.r3.u32 + kSearchResults);
  std::uint32_t cls = LoadU32(base, find_complete + kObjectOuter);
  if (results > 0) {
    // Cleared before joining, so another completed search returns at the top and does not join a
    // second time.
    g_join_searches.store(0);
    std::uint32_t join = FindClassFunction(base, cls, "Callback_OnJoinSelected");
    if (join == 0) return;
    std::uint32_t locals = JoinLocals(base);
    if (locals == 0) return;
    Info("[Tolva online] Joining the room's party ({} found)", results);
    RunInstead(ctx, base, join, locals);
    return;
  }
  // fetch_sub returns the value before the subtraction, hence the extra -1. Starting from 3, the
  // first two empty searches leave 2 and 1 and search again; the third leaves 0 and the room is
  // left.
  if (g_join_searches.fetch_sub(1) - 1 <= 0) {
    Warn("[Tolva online] No party found in the room; leaving it");
    vastrel::Leave();
    return;
  }
  std::uint32_t refresh = FindClassFunction(base, cls, "RefreshSearch");
  if (refresh == 0) return;
  std::uint32_t locals = JoinLocals(base);
  if (locals == 0) return;
  Info("[Tolva online] No party in the room yet; searching again");
  RunInstead(ctx, base, refresh, locals);
}

// Removes the two invite buttons by packing the others toward the front in their old order. The
// list 1, 3, 2, 4 becomes 1, 2 with a count of 2.
void TrimManageInviteButtons(std::uint8_t* base, std::uint32_t scene) {
  std::uint32_t data = LoadU32(base, scene + kButtonsData);
  std::uint32_t count = LoadU32(base, scene + kButtonsCount);
  if (data == 0 || count == 0 || count > kMaxButtons) return;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t button = base[data + i];
    if (button == kInviteDunmereButton || button == kInviteLiveButton) continue;
    // `kept` never runs ahead of `i`, so no button is overwritten before it has been read.
    base[data + kept++] = button;
  }
  // Only the count shrinks; the bytes behind the new end keep their old values.
  if (kept != count) StoreU32(base, scene + kButtonsCount, kept);
}

void ReturnToMainMenuWhenRoomLost(PPCContext& ctx, std::uint8_t* base) {
  // With the live service an ended room does not bring the player back by itself.
  if (LiveMode()) (void)vastrel::TakeLostRoom();

  // Outside the main menu the flag stays set, so the failed join is handled by a later call once
  // the menu is there.
  if (g_live_join_failed.load() && InMainMenu(base)) {
    g_live_join_failed.store(false);
    DestroyPartyInFrontEnd(ctx, base, true);
    // The exchange reads and clears the flag in one step, so one failed match asks for a new
    // online party only once.
    if (g_match_join_failed.exchange(false)) RecreateOnlinePartyAfterFailedMatch();
    return;
  }
  // A failure is asked for first, and a lost room only when there was none. With neither, the
  // function ends without touching any state.
  bool failed = vastrel::TakeFailedRoom();
  if (failed) {
    g_room_failed.store(true);
  } else if (!vastrel::TakeLostRoom()) {
    return;
  }
  // Set before the way back is chosen, so ShowRoomMessage has its message whichever path is taken.
  g_room_message_pending.store(true);
  std::uint32_t back = FindControllerFunction(base, ControllerOf(base, ctx), "ReturnToMainMenu");
  if (back == 0) {
    Warn("[Tolva online] The room ended, but ReturnToMainMenu was not found on the player controller");
    return;
  }
  // In the main menu, replacing the party is enough. False means the player is elsewhere or the
  // party could not be replaced, and the controller's ReturnToMainMenu takes over.
  if (DestroyPartyInFrontEnd(ctx, base, failed)) return;
  Info("[Tolva online] {}: back to the main menu", failed ? "The room failed" : "The room ended");
  ReturnToMainMenu(ctx, base, back);
}

void ShowRoomMessage(PPCContext& ctx, std::uint8_t* base) {
  if (!g_room_message_pending.load() || !InMainMenu(base)) return;
  // Taken before the flag is cleared, so with no locals the message stays pending for a later
  // call. A missing NotifyInviteFailed, in contrast, drops the message, and the warning is not
  // repeated on each call.
  std::uint32_t locals = g_return_to_menu_locals.Take(base);
  if (locals == 0) return;
  g_room_message_pending.store(false);
  std::uint32_t controller = ControllerOf(base, ctx);
  std::uint32_t notify = FindControllerFunction(base, controller, "NotifyInviteFailed");
  if (notify == 0) {
    Warn("[Tolva online] NotifyInviteFailed not found; the room's message box is not shown");
    return;
  }
  Info("[Tolva online] Showing the room's message box");
  RunOnObject(ctx, base, controller, notify, locals);
}

void HandleMatchmadeLobbyLost(std::uint8_t* base) {
  if (!g_matchmade_lobby_lost.load() || !InMainMenu(base)) return;
  // Cleared before the leader check, so members use up the event too and are not asked again.
  g_matchmade_lobby_lost.store(false);
  vastrel::Status status = vastrel::GetStatus();
  // Only the leader of a party still in a match ends it, and this comes before the menu opens for
  // a new search.
  if (status.in_match && status.party_leader) vastrel::EndMatch();
  if (!status.party_leader) return;  // members get no menu
  Info("[Tolva online] Back in the main menu after the matchmade lobby closed: the online menu opens to search again");
  g_online_menu_notice.store(OnlineMenuNotice::kRoomClosedNotice);
  // Opens the menu for the game it was last opened with, which OpenOnlineMenu keeps in this
  // variable.
  OpenOnlineMenu(g_online_menu_game.load());
}

void HostLeaveMatchmadeLobby(PPCContext& ctx, std::uint8_t* base) {
  // The request is used up even when ReturnToMainMenu is missing below, so the warning comes once
  // per request.
  if (!g_host_leave_requested.exchange(false)) return;
  std::uint32_t back = FindControllerFunction(base, ControllerOf(base, ctx), "ReturnToMainMenu");
  if (back == 0) {
    Warn("[Tolva online] The lobby's host leaves, but ReturnToMainMenu was not found on its controller");
    return;
  }
  Info("[Tolva online] The matchmade lobby's host leaves it: back to the main menu by itself");
  // The leave the player chose is this one: the dispatcher never sees this call of
  // ReturnToMainMenu, which would take the choice, so a later return the game
  // makes on its own would count as chosen too.
  g_left_lobby_by_choice.store(false);
  ReturnToMainMenu(ctx, base, back);
}

void OpenOnlineMenu(int game) {
  // Stored even when no handler is set, so that a later reopening knows the game.
  g_online_menu_game.store(game);
  std::function<void(int)> handler = VersusOnlineHandler();
  if (handler) handler(game);
}

void RefreshPartyPanelTitle(PPCContext& ctx, std::uint8_t* base) {
  int shown = ShownOnlinePartyType();
  // A negative type means there is none to show. An unchanged type ends the call before any guest
  // memory is read.
  if (shown < 0 || shown == g_party_panel_title_type.load()) return;
  std::uint32_t panel = g_party_panel.load();
  if (!InMainMenu(base) || panel == 0) return;
  std::uint32_t cls = ClassOf(base, panel);
  // The stored address may by now belong to another object, so the class name is checked before
  // the panel is used. On a mismatch the address is forgotten and later calls stop at the zero
  // check.
  if (cls == 0 || ObjectName(base, cls) != "UIWidget_SmallPartyPanel") {
    g_party_panel.store(0);
    return;
  }
  std::uint32_t title = FindClassFunction(base, cls, "UpdatePanelTitle");
  if (title == 0) return;
  std::uint32_t locals = g_panel_title_locals.Take(base);
  if (locals == 0) return;

  // The title code runs on the panel, in the borrowed frame.
  std::uint32_t frame = ctx.r4.u32;
  std::uint64_t saved_r3 = ctx.r3.u64;
  // The frame belongs to the script function that is running, so its four changed words are saved
  // here and written back at the end. Without that, the function would go on with the panel's
  // code, object and locals.
  std::uint32_t saved[4] = {LoadU32(base, frame + kFrameFunction), LoadU32(base, frame + kFrameObject),
                            LoadU32(base, frame + kFrameCode), LoadU32(base, frame + kFrameLocals)};
  StoreU32(base, frame + kFrameFunction, title);
  StoreU32(base, frame + kFrameObject, panel);
  // Execution starts at the first byte of the title function's bytecode.
  StoreU32(base, frame + kFrameCode, LoadU32(base, title + kStructBytecode));
  StoreU32(base, frame + kFrameLocals, locals);
  ctx.r3.u64 = panel;
  // The type is remembered only when the call returns false. After true the old value stays, so
  // the next call tries the title again.
  if (!RunWithOnlinePartyType(ctx, base, title)) g_party_panel_title_type.store(shown);
  ctx.r3.u64 = saved_r3;
  // r4 is set again from the saved address, in case the run changed it.
  ctx.r4.u64 = frame;
  StoreU32(base, frame + kFrameFunction, saved[0]);
  StoreU32(base, frame + kFrameObject, saved[1]);
  StoreU32(base, frame + kFrameCode, saved[2]);
  StoreU32(base, frame + kFrameLocals, saved[3]);
}

}  // namespace tolva::script
