// Rules for hosts and clients of online matches that the console network
// kept and Vastrel does not: an idle host leaves like any idle client, a
// stuck weapon switch clears, a client keeps asking a paused host, and the
// host repeats a client's restart until it has a character.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "input/input.h"
#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "rex/sdk_flags.h"
#include "script/calls.h"
#include "script/clock.h"
#include "script/hooks.h"
#include "script/match_state.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script/vastrel.h"

namespace tolva::script {

namespace detail {
// What the rules below remember between calls. The weapon-switch timers and the restart requests
// are maps keyed by controller address, each reached under its own mutex.
HostRulesState g_host_rules;
}  // namespace detail
using detail::g_host_rules;

namespace {

namespace vastrel = rex::system::xam::vastrel;
using namespace std::chrono_literals;

constexpr std::uint8_t kAuthorityRole = 3;  // the machine that owns the actor
// Seconds before the limit at which the host counts as warned: with a MaxIdleTime of 120, from 105
// s on.
constexpr double kIdleWarningLead = 15.0;
constexpr auto kKickAfterLeave = 1500ms;
constexpr auto kStuckSwitch = 2s;
constexpr auto kPauseAskInterval = 2s;
// How long a noted request keeps being repeated, not the gap between repeats; those come with each
// call of RepeatRestartRequests.
constexpr auto kRestartRepeat = 1500ms;

// A property of `object` read through the class cache; nullopt when its class lacks it.
std::optional<std::uint32_t> CachedAt(const std::uint8_t* base, std::uint32_t object, Slot slot,
                                      const char* name) {
  std::int32_t offset = CachedOffset(base, ClassOf(base, object), slot, name);
  if (offset < 0) return std::nullopt;
  return object + static_cast<std::uint32_t>(offset);
}
// The object word of property `name`, looked up afresh; nullopt when missing.
std::optional<std::uint32_t> FreshObject(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  if (offset < 0) return std::nullopt;
  // A property that exists but refers to nothing gives 0 rather than nullopt, so callers test for
  // both.
  return LoadU32(base, object + static_cast<std::uint32_t>(offset));
}

// --- Idle host ---------------------------------------------------------------

// The cleared block ClientWasKicked runs with.
LocalsArea g_kicked_locals{64};

// Ends the game's side of the match by running the controller's own ClientWasKicked. KickIdleHost
// has already moved to phase 2 by then, so the next call does not simply run it again.
void SendIdleHostBack(PPCContext& ctx, std::uint8_t* base, std::uint32_t controller) {
  std::uint32_t kicked = FindControllerFunction(base, controller, "ClientWasKicked");
  if (controller == 0 || kicked == 0) {
    Warn("[Tolva online] ClientWasKicked not found; the idle host's game is not removed from the match");
    return;
  }
  std::uint32_t locals = g_kicked_locals.Take(base);
  if (locals == 0) return;
  Info("[Tolva online] The idle host's game is removed from the match (ClientWasKicked)");
  // Set before the call, so that script run by ClientWasKicked already finds the departure marked
  // as chosen.
  g_left_lobby_by_choice.store(true);
  RunOnObject(ctx, base, controller, kicked, locals);
}

// The game object of a matchmade match this machine hosts, with the address
// of its MaxIdleTime; nullopt when the rule has nothing to watch.
std::optional<std::uint32_t> WatchedIdleTime(const std::uint8_t* base, std::uint32_t controller) {
  if (FLAGS_network_mode_storage_() != "online" || !FLAGS_vastrel_live_storage_()) return std::nullopt;
  vastrel::Status status = vastrel::GetStatus();
  if (!status.in_match || !status.host || controller == 0) return std::nullopt;
  std::string class_name = ObjectName(base, ClassOf(base, controller));
  // A nullopt makes KickIdleHost start over, so time spent with a controller whose class name
  // lacks _MP never adds to the idle count.
  if (class_name.size() < 3 || class_name.find("_MP") == std::string::npos) return std::nullopt;
  std::optional<std::uint32_t> world = FreshObject(base, controller, "WorldInfo");
  if (!world || *world == 0) return std::nullopt;
  std::optional<std::uint32_t> game = FreshObject(base, *world, "Game");
  if (!game || *game == 0) return std::nullopt;
  std::int32_t idle_at = ClassPropertyOffset(base, ClassOf(base, *game), "MaxIdleTime");
  if (idle_at < 0) return std::nullopt;
  return *game + static_cast<std::uint32_t>(idle_at);
}

// --- Stuck weapon switch -------------------------------------------------------

void ForgetSwitchTimer(std::uint32_t controller) {
  // Takes the mutex itself, so ClearStuckWeaponSwitch calls it only before taking the same lock
  // further down.
  std::lock_guard lock(g_host_rules.switch_mutex);
  g_host_rules.switch_since.erase(controller);
}

// --- Host pause ----------------------------------------------------------------

LocalsArea g_pause_locals{64};

// --- Restart requests ------------------------------------------------------------

LocalsArea g_restart_locals{64};

}  // namespace

bool IsClientController(const std::uint8_t* base, std::uint32_t controller) {
  // Turns away null and other small values before they are used as an address to read a class
  // from.
  if (controller <= 0xFFFF) return false;
  std::optional<std::uint32_t> role = CachedAt(base, controller, Slot::kRole, "Role");
  // Roles 0 to 2 make this machine a client for the controller; 3 means it owns it. A class
  // without a Role property also answers false.
  return role && LoadU8(base, *role) < kAuthorityRole;
}

// Steps through phases: 0 watches the idle time, 1 waits after leaving the match on Vastrel, 2
// means ClientWasKicked has had its turn. Leaving the watched state, or a limit of 0, returns it
// to 0.
void KickIdleHost(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t player_input = ctx.r3.u32;
  std::uint32_t controller = player_input == 0 ? 0 : LoadU32(base, player_input + kObjectOuter);
  Clock::time_point now = Now();
  detail::IdleHost& host = g_host_rules.idle;

  // Tested before WatchedIdleTime, because once the match is left that may answer nullopt, and the
  // reset at the end would drop the pending kick.
  if (host.phase == 1) {
    if (now - host.left_at < kKickAfterLeave) return;
    host.phase = 2;
    SendIdleHostBack(ctx, base, controller);
    return;
  }

  std::optional<std::uint32_t> idle_time = WatchedIdleTime(base, controller);
  if (idle_time) {
    // With the idle kick switched off, the game's own limit is zeroed as well. The value read back
    // is then 0, so the code falls through to the reset.
    if (!FLAGS_online_idle_kick_storage_()) StoreFloat(base, *idle_time, 0.0f);
    double max_idle = LoadF32(base, *idle_time);
    if (max_idle > 0.0) {
      if (!host.hosting_since) {
        host.hosting_since = now;
        Info("[Tolva online] Hosting a matchmade match: idle after {:.0f} s with nothing done",
             max_idle);
      }
      // The smaller of the two counts, so idling before the match is not held against the host:
      // 300 s without input but 10 s of hosting gives 10 s idle.
      double idle = std::min(SecondsBetween(*host.hosting_since, now), tolva::input::SecondsSinceActivity());
      // Activity at any point before the limit brings the idle time under this line and withdraws
      // the warning, so a later idle spell warns again.
      if (idle < max_idle - kIdleWarningLead) {
        if (host.warned) Info("[Tolva online] The idle host is back ({:.0f} s idle)", idle);
        host.warned = false;
        return;
      }
      if (!host.warned) {
        host.warned = true;
        Info("[Tolva online] The match's host has done nothing for {:.0f} s of {:.0f}: warned",
             idle, max_idle);
      }
      if (idle >= max_idle) {
        Info(
"[Tolva online] The match's host has done nothing for {:.0f} s: it leaves the match on Vastrel, "
"then the game",
idle);
        // The game is removed only in a later call, at least 1.5 s on, which gives the leave on
        // Vastrel a head start.
        host.phase = 1;
        host.left_at = now;
        vastrel::LeaveMatch();
      }
      return;
    }
  }
  host.phase = 0;
  host.warned = false;
  host.hosting_since.reset();
}

// Clears bSwitchingWeapons on a client's own copy of its pawn once it has been seen set for 2 s
// without a break. Pawns this machine has authority over are left alone.
void ClearStuckWeaponSwitch(std::uint8_t* base, std::uint32_t player_input) {
  if (player_input < kFirstObjectAddress) return;
  std::uint32_t controller = LoadU32(base, player_input + kObjectOuter);
  if (controller < kFirstObjectAddress) return;
  std::uint32_t pawn = ObjectField(base, controller, Slot::kMyDunPawn, "MyDunPawn");
  if (pawn < kFirstObjectAddress) return;
  std::optional<std::uint32_t> role = CachedAt(base, pawn, Slot::kRole, "Role");
  if (!role || LoadU8(base, *role) >= kAuthorityRole) return;

  std::uint32_t pawn_class = ClassOf(base, pawn);
  std::optional<std::uint32_t> move_at = CachedAt(base, pawn, Slot::kSpecialMove, "SpecialMove");
  std::optional<std::uint32_t> moves_at = CachedAt(base, pawn, Slot::kSpecialMoves, "SpecialMoves");
  // A switch may rightly last as long as a special move that forbids firing, so such a move
  // restarts the timer instead of counting towards the 2 s.
  if (move_at && moves_at) {
    std::uint8_t move = LoadU8(base, *move_at);
    if (move != 0) {
      std::uint32_t elements = LoadU32(base, *moves_at);
      std::uint32_t count = LoadU32(base, *moves_at + 4);
      // The move byte is an index into SpecialMoves, whose count follows its data pointer: move 5
      // needs at least 6 entries and is read at elements + 20.
      if (elements == 0 || count <= move) return;
      std::uint32_t special = LoadU32(base, elements + 4u * move);
      if (special < kFirstObjectAddress) return;
      BoolField can_fire = CachedBool(base, ClassOf(base, special), Slot::kCanFireWeapon, "bCanFireWeapon");
      if (can_fire.offset < 0 ||
          (LoadU32(base, special + static_cast<std::uint32_t>(can_fire.offset)) & can_fire.mask) == 0) {
        ForgetSwitchTimer(controller);
        return;
      }
    }
  }
  BoolField switching = CachedBool(base, pawn_class, Slot::kSwitchingWeapons, "bSwitchingWeapons");
  if (switching.offset < 0) {
    ForgetSwitchTimer(controller);
    return;
  }
  std::uint32_t at = pawn + static_cast<std::uint32_t>(switching.offset);
  std::lock_guard lock(g_host_rules.switch_mutex);
  std::uint32_t word = LoadU32(base, at);
  // A pause also drops the timer, so paused time does not count and the 2 s start afresh
  // afterwards.
  if (g_paused.load() || (word & switching.mask) == 0) {
    g_host_rules.switch_since.erase(controller);
    return;
  }
  Clock::time_point now = Now();
  // try_emplace keeps an existing start time. The first sighting only starts the timer; a switch
  // first seen at 10.0 s is cleared from 12.0 s on.
  auto [it, started] = g_host_rules.switch_since.try_emplace(controller, now);
  if (started || now - it->second < kStuckSwitch) return;
  // Only the one bit is cleared, since the other flags packed into this word must keep their
  // values.
  StoreU32(base, at, word & ~switching.mask);
  Info("[Tolva co-op] A weapon switch was stuck for {:.1f} s on this client's {}: cleared, it can "
       "fire again",
       SecondsBetween(it->second, now), ObjectName(base, pawn));
  g_host_rules.switch_since.erase(it);
}

// Runs on the host's pause notice to a client and turns on the asking done by AskHostAboutPause. A
// function without a bNowPaused parameter is ignored, as its argument would say nothing about a
// pause.
void NoteHostPause(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::uint32_t controller = ctx.r3.u32;
  if (!IsClientController(base, controller)) return;
  if (ParamOffset(base, function, "bNowPaused") < 0) return;
  bool paused = SmallParam(base, function, ctx.r4.u32, "bNowPaused") != 0;
  // The exchange hands back the former state, so repeated notices of the same state log nothing.
  if (g_host_rules.host_paused.exchange(paused) != paused) {
    Info("[Tolva co-op] The host {}",
         paused ? "paused: this client asks it every 2 s while the message is up"
                : "is no longer paused: the message goes");
  }
  if (paused) {
    // Each pause notice restarts the interval, so the first question goes out 2 s after the latest
    // one.
    g_host_rules.host_pause_asked = Now();
    g_host_rules.host_pause_asker = controller;
  }
}

void AskHostAboutPause(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t controller = ctx.r3.u32;
  if (!g_host_rules.host_paused.load() || controller < kFirstObjectAddress) return;
  if (!IsClientController(base, controller)) {
    // The message is forgotten only for a controller whose class name starts with Dun; with
    // another class the flag stays, and asking can resume with a later client controller.
    if (ObjectName(base, ClassOf(base, controller)).starts_with("Dun")) {
      g_host_rules.host_paused.store(false);
      Info("[Tolva co-op] No longer a client: the host pause message is forgotten");
    }
    return;
  }
  Clock::time_point now = Now();
  if (now - g_host_rules.host_pause_asked < kPauseAskInterval) return;
  // Stamped before the lookups below, so a missing function or locals block is tried again after 2
  // s and not on the next call.
  g_host_rules.host_pause_asked = now;
  if (controller != g_host_rules.host_pause_asker) {
    Info("[Tolva co-op] The host pause message is up with a new controller (a level change): it asks with this "
         "one");
    g_host_rules.host_pause_asker = controller;
  }
  std::uint32_t verify = FindInheritedFunction(base, ClassOf(base, controller), "ServerVerifyPausedState");
  if (verify == 0) return;
  std::uint32_t locals = g_pause_locals.Take(base);
  if (locals == 0) return;
  RunOnObject(ctx, base, controller, verify, locals);
}

void NoteRestartRequest(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::uint32_t controller = ctx.r3.u32;
  if (controller < kFirstObjectAddress) return;
  std::optional<std::uint32_t> role = CachedAt(base, controller, Slot::kRole, "Role");
  if (!role || LoadU8(base, *role) < kAuthorityRole) return;
  std::lock_guard lock(g_host_rules.restart_requests_mutex);
  // One entry per controller: a newer request replaces the older one and starts its 1.5 s again.
  g_host_rules.restart_requests[controller] = {function, Now()};
}

// Runs each noted request again on its controller until that has a Pawn or the request is more
// than 1.5 s old.
void RepeatRestartRequests(PPCContext& ctx, std::uint8_t* base) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pending;
  {
    std::lock_guard lock(g_host_rules.restart_requests_mutex);
    auto& requests = g_host_rules.restart_requests;
    if (requests.empty()) return;
    Clock::time_point now = Now();
    std::erase_if(requests, [&](const auto& entry) { return now - entry.second.at > kRestartRepeat; });
    // Copied so that the script calls below run without the mutex: they may lead back to
    // NoteRestartRequest, which takes it and changes the map.
    for (const auto& [controller, request] : requests) pending.emplace_back(controller, request.function);
  }
  for (auto [controller, function] : pending) {
    std::optional<std::uint32_t> pawn_at = CachedAt(base, controller, Slot::kPawn, "Pawn");
    if (!pawn_at) continue;
    if (LoadU32(base, *pawn_at) != 0) {
      bool removed = false;
      {
        std::lock_guard lock(g_host_rules.restart_requests_mutex);
        removed = g_host_rules.restart_requests.erase(controller) != 0;
      }
      // Logged only if this call took the entry out, as it may have gone since the copy was made.
      if (removed) Info("[Tolva co-op] A client's controller has its character: no more requests repeated for it");
      continue;
    }
    // A function without an outer object is not run; its entry stays until it expires or the
    // controller gets a Pawn.
    if (LoadU32(base, function + kObjectOuter) == 0) continue;
    std::uint32_t locals = g_restart_locals.Take(base);
    if (locals == 0) continue;
    RunOnObject(ctx, base, controller, function, locals);
  }
}


}  // namespace tolva::script
