// The dispatcher's online steps for lobbies, matchmade matches, the map vote,
// host migration and lost connections, and the per-tick checks of a waiting
// invite, a silent host and a saved round.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/clock.h"
#include "script/hooks.h"
#include "script/match.h"
#include "script/match_state.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script/vastrel.h"

namespace tolva::script {

namespace detail {
// Carries state from one step to a later one: the restored-match flag, the pending return to the
// lobby, the count of maps left out, and the times the per-tick checks measure from.
MatchStepState g_match_steps;
}  // namespace detail
using detail::g_match_steps;

namespace {

namespace vastrel = rex::system::xam::vastrel;
using namespace std::chrono_literals;

constexpr std::uint32_t kCurrentWorld = 0x83429828;  // the engine's world (not its world info)
// Two places in the world that may hold a net driver, and two in a driver that may hold the server
// connection. CloseSilentHost tries each pair and checks the class names before it trusts one.
constexpr std::uint32_t kWorldNetDrivers[] = {0xD8, 0x124};
constexpr std::uint32_t kDriverServerConnections[] = {0x50, 0x4};
constexpr std::uint32_t kDriverTime = 0x140;
constexpr std::uint32_t kConnectionLastReceive = 0x114;
// Seconds since the connection last received anything, within which a report of a silent host is
// believed. Outside this window the clocks and the report do not agree, and the connection is left
// open.
constexpr double kSilentAtLeast = 6.0;
constexpr double kSilentAtMost = 60.0;
constexpr double kCloseNow = 1000.0;
constexpr int kNoConnectionWarnings = 3;
// How long a report that the host moved out stays pending while no connection to it is found.
constexpr auto kMovedOutForgotten = 5s;
constexpr std::uint32_t kMigrationSwitch = 0x6E0;  // byte of the world info
constexpr std::uint8_t kMigrationBit = 0x80;
constexpr int kRoundInProgress = 3;
constexpr auto kRoundSettles = 1s;
constexpr auto kLateInvite = 2s;
constexpr auto kInviteRetryDelay = 2s;
constexpr int kInviteRetries = 2;
constexpr std::uint8_t kPlaylistMatch = 4;
constexpr std::uint32_t kPlaylistIdProperty = 0x1000000B;
// Each settings entry is 20 bytes, with its id first and its value 8 bytes in. Entry 2 thus starts
// at byte 40 and its value is at byte 48.
constexpr std::uint32_t kSettingEntrySize = 20;
constexpr std::uint32_t kSettingValue = 8;
constexpr std::uint32_t kMaxSettings = 1024;
constexpr std::uint32_t kMaxErrorUnits = 200;
// Bounds the walk up an object's owners, so a damaged chain that loops still ends.
constexpr int kMaxOuters = 64;
// A guest string record is its characters' address, its length and its capacity, 4 bytes each.
constexpr std::uint32_t kStringRecordSize = 12;

// The address of property `name` of `object`; nullopt when its class lacks it.
std::optional<std::uint32_t> PropertyAt(const std::uint8_t* base, std::uint32_t object, const char* name) {
  if (object == 0) return std::nullopt;
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  if (offset < 0) return std::nullopt;
  return object + static_cast<std::uint32_t>(offset);
}
// A null object gives 0, so lookups can be chained, as from world to GRI, with one check at the
// end.
std::uint32_t ObjectOf(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::optional<std::uint32_t> at = PropertyAt(base, object, name);
  return at ? LoadU32(base, *at) : 0;
}
std::int64_t NowNs() { return SteadyNanos(); }

// The running call as a step sees it: r3, r4 and r5 on entry.
struct Step {
  // The registers are copied on entry because running script code changes them. Steps use these
  // copies, which stay valid after Body.
  Step(PPCContext& ctx, std::uint8_t* base, std::uint32_t function)
      : ctx(ctx), base(base), function(function), object(ctx.r3.u32), frame(ctx.r4.u32), result(ctx.r5.u32) {}

  std::uint32_t FrameObject() const { return LoadU32(base, frame + kFrameObject); }
  std::uint32_t Locals() const { return LoadU32(base, frame + kFrameLocals); }
  std::string Owner() const { return ObjectName(base, LoadU32(base, function + kObjectOuter)); }
  std::string Name() const { return ObjectName(base, function); }
  // The address of the parameter inside the frame's locals, so a step can read it or change it
  // before the body runs.
  std::optional<std::uint32_t> ParamAt(const char* name) const {
    std::int32_t offset = ParamOffset(base, function, name);
    if (offset < 0) return std::nullopt;
    return Locals() + static_cast<std::uint32_t>(offset);
  }
  // The name text of a Name parameter; empty without one.
  std::string ParamName(const char* name) const {
    std::optional<std::uint32_t> at = ParamAt(name);
    return at ? NameText(base, LoadU32(base, *at)) : std::string();
  }
  // Runs the function's own code, then puts the entry registers back so that what follows finds
  // them as on entry. A step that calls this must return true; otherwise the function would run a
  // second time.
  void Body() {
    __imp__sub_822DF9E0(ctx, base);
    ctx.r3.u64 = object;
    ctx.r4.u64 = frame;
    ctx.r5.u64 = result;
  }
  // Gives 0 both for a zero result and for a caller that passed no result address. Steps that must
  // tell these apart test `result` first.
  std::uint32_t ResultWord() const { return result == 0 ? 0 : LoadU32(base, result); }
  void WriteResult(std::uint32_t value) {
    if (result != 0) StoreU32(base, result, value);
  }

  PPCContext& ctx;
  std::uint8_t* const base;
  const std::uint32_t function;
  const std::uint32_t object;
  const std::uint32_t frame;
  const std::uint32_t result;
};

// Parameter areas for the functions that steps start. Each is taken right before its call, and a
// Take of 0 means that call is left out.
LocalsArea g_cancel_locals{64};
LocalsArea g_change_team_locals{128};
LocalsArea g_set_rules_locals{512};
LocalsArea g_match_mode_locals{256};

// --- Invites and matchmaking ------------------------------------------------------

bool InviteFailed() {
  // A guest of a matchmade match gets its invite again after a delay, and true keeps the game from
  // handling the failure. Once the retries are used up, or outside such a match, the counter
  // restarts, a guest leaves the room, and false lets the game go on with its own handling.
  vastrel::Status status = vastrel::GetStatus();
  if (status.in_match && !status.host && g_invite_retries.fetch_add(1) <= kInviteRetries) {
    g_invite_retry_at.store(NowNs() + std::chrono::nanoseconds(kInviteRetryDelay).count());
    Info("[Tolva online] The game dropped the match's invite: it is taken again in a moment");
    return true;
  }
  g_invite_retries.store(0);
  if (vastrel::InRoom() && !vastrel::GetStatus().host) {
    Info("[Tolva online] The host's Live party could not be joined: leaving its room{}",
         status.in_match ? " (a matchmade match: an online party follows, and the menu to search again)"
                         : "");
    vastrel::Leave();
    g_live_join_failed.store(true);
    // `status` was read before Leave, so it still tells whether this was a matchmade match; asking
    // again here could answer for a room already left.
    g_match_join_failed.store(status.in_match);
  }
  return false;
}

// Replaces a party's matchmaking call once the room has been sent into a match. The host opens the
// matchmade lobby. A guest with a pending invite cancels the party's search and waits for its
// session cleanup. In other cases the game's own call goes ahead.
bool NoPartialParty(Step& s) {
  vastrel::Status status = vastrel::GetStatus();
  bool create = s.Name() == "CreatePlayerVersusMatch";
  if (status.in_match && status.host && OpenMatchmadeLobby(s.ctx, s.base)) {
    // Only CreatePlayerVersusMatch has its result written here; for the other function the result
    // address is left untouched.
    if (create) s.WriteResult(1);
    return true;
  }
  if (status.in_match && !status.host && vastrel::HasPendingMatchInvite()) {
    std::uint32_t cancel =
        FindInheritedFunction(s.base, ClassOf(s.base, s.FrameObject()), "CancelPartyMatchmaking");
    if (cancel != 0) {
      if (std::uint32_t locals = g_cancel_locals.Take(s.base)) {
        RunInsteadWithResult(s.ctx, s.base, cancel, locals);
        s.ctx.r4.u64 = s.frame;
      }
    }
    // A nonzero time marks an invite as waiting. SessionDeleted delivers it once the cleanup has
    // run, and DeliverLateInvite does so if no cleanup comes within 2 s.
    g_invite_waits_since.store(NowNs());
    Info("[Tolva online] Sent into a match: the party left its matchmaking; the invite follows its session cleanup");
    if (create) s.WriteResult(1);
    return true;
  }
  return false;
}

// The body runs first because the invite must find the old session gone. Without a waiting invite,
// the deletion is left to the game.
bool SessionDeleted(Step& s) {
  if (g_invite_waits_since.load() == 0) return false;
  s.Body();
  DeliverWaitingInvite("its session cleanup has run");
  return true;
}

// --- Host migration -------------------------------------------------------------------

bool PlaceMigratedPlayer(Step& s) {
  // Puts a player back on the team saved under their name, by calling the game's ChangeTeam. True
  // skips the game's own placement; false, as for a name that was not saved, leaves the choice of
  // team to it.
  if (!HostMigration() || g_saved_round.player_teams.empty()) return false;
  std::uint32_t game = s.FrameObject();
  std::uint32_t change_team = game == 0 ? 0 : FindInheritedFunction(s.base, ClassOf(s.base, game), "ChangeTeam");
  std::optional<std::uint32_t> new_player_at = s.ParamAt("NewPlayer");
  std::int32_t other = ParamOffset(s.base, change_team, "Other");
  std::int32_t number = ParamOffset(s.base, change_team, "N");
  std::uint32_t new_player = new_player_at ? LoadU32(s.base, *new_player_at) : 0;
  std::uint32_t pri = ObjectOf(s.base, new_player, "PlayerReplicationInfo");
  std::optional<std::uint32_t> name_at = PropertyAt(s.base, pri, "PlayerName");
  std::string name = name_at ? FStringText(s.base, *name_at) : std::string();
  auto team = g_saved_round.player_teams.find(name);
  std::uint32_t locals = 0;
  // The parameter area is taken last in the condition, so it is claimed only once everything else
  // has been found.
  if (change_team == 0 || !new_player_at || other < 0 || number < 0 || new_player == 0 || !name_at ||
      team == g_saved_round.player_teams.end() || (locals = g_change_team_locals.Take(s.base)) == 0) {
    Info("[Tolva online] Host migration: no saved team for '{}': the smallest team", name);
    return false;
  }
  StoreU32(s.base, locals + static_cast<std::uint32_t>(other), new_player);
  std::uint32_t team_at = locals + static_cast<std::uint32_t>(number);
  // The team is stored as wide as the parameter is: in big-endian memory, a word's first byte
  // would read as 0 for small team numbers.
  if (ParamSize(s.base, change_team, "N") == 1) {
    rex::memory::Store<std::uint8_t>(s.base, team_at, static_cast<std::uint8_t>(team->second));
  } else {
    StoreU32(s.base, team_at, static_cast<std::uint32_t>(team->second));
  }
  RunOnObject(s.ctx, s.base, game, change_team, locals);
  Info("[Tolva online] Host migration: {} goes back to team {}", name, team->second);
  return true;
}

// The outermost object of `object` (a map's package).
std::uint32_t Outermost(const std::uint8_t* base, std::uint32_t object) {
  for (int i = 0; i < kMaxOuters; ++i) {
    std::uint32_t outer = LoadU32(base, object + kObjectOuter);
    if (outer == 0) break;
    object = outer;
  }
  return object;
}

// After the body has run, sets the migration bit in the world info of a map whose package name
// starts with MP_. The world is remembered as well, since ApplySavedRound looks for the running
// round there.
bool MigrationForWorld(Step& s) {
  if (!HostMigration()) return false;
  std::uint32_t gri = s.FrameObject();
  s.Body();
  std::uint32_t world = ObjectOf(s.base, gri, "WorldInfo");
  if (world != 0 && ObjectName(s.base, ClassOf(s.base, world)) == "WorldInfo") {
    std::string map = ObjectName(s.base, Outermost(s.base, world));
    if (map.starts_with("MP_")) {
      std::uint32_t at = world + kMigrationSwitch;
      // Only the one bit is added; the byte's other bits belong to other settings and are kept.
      rex::memory::Store<std::uint8_t>(s.base, at, LoadU8(s.base, at) | kMigrationBit);
      Info("[Tolva online] Host migration turned on for {}", map);
      g_match_steps.match_world.store(world);
    }
  }
  g_migration_world.store(0);
  return true;
}

// Tells a restored match from a fresh one by whether the kUpdateGRI step ran during the body. A
// fresh match drops any saved round. A restored one has its game rules set again, with its numbers
// kept across that call.
bool InitGameReplicationInfo(Step& s) {
  std::uint32_t game = s.FrameObject();
  // Cleared before the body so that a flag left from an earlier match cannot make this one look
  // restored.
  g_match_steps.migration_restored.store(false);
  s.Body();
  if (!g_match_steps.migration_restored.exchange(false)) {
    // A round saved from an earlier match must not reach this one, neither its teams in
    // PlaceMigratedPlayer nor its numbers in ApplySavedRound.
    g_saved_round = SavedRound{};
    return true;
  }
  std::uint32_t set_rules = FindInheritedFunction(s.base, ClassOf(s.base, game), "SetGameRules");
  if (set_rules == 0) {
    Warn("[Tolva online] Host migration: no SetGameRules, the match goes on without bots");
    return true;
  }
  std::uint32_t gri = ObjectOf(s.base, game, "GameReplicationInfo");
  // SetGameRules can overwrite numbers the migration has just restored. They are therefore
  // recorded before the call and handed to RestoreNumbers after it.
  std::vector<NumberSlot> before_game = SnapshotNumbers(s.base, game, "Info", false);
  std::vector<NumberSlot> before_gri =
      gri >= kFirstObjectAddress ? SnapshotNumbers(s.base, gri, "Info", false) : std::vector<NumberSlot>{};
  std::uint32_t locals = g_set_rules_locals.Take(s.base);
  if (locals == 0) return true;
  RunOnObject(s.ctx, s.base, game, set_rules, locals);
  RestoreNumbers(s.base, before_game, {"RequestedBots", "NumBots", "PlaylistTeamSize", "PlaylistTeamCount"},
                 "SetGameRules (game)");
  RestoreNumbers(s.base, before_gri, {}, "SetGameRules (GRI)");
  // The saved round is not written yet: ApplySavedRound does that from the tick, once the round is
  // under way.
  g_match_steps.apply_saved_round = true;
  return true;
}

// --- The lobby's maps and vote ------------------------------------------------------

bool LastLobbyMaps(Step& s) {
  // Watches the URL of each travel and leaves the travel itself to the game. Leaving the lobby for
  // a map records that map; going to a party game clears the list, so the next lobby starts
  // without exclusions.
  std::optional<std::uint32_t> at = s.ParamAt("URL");
  std::string url = at ? FStringText(s.base, *at) : std::string();
  std::string lower = Lower(url);
  // URLs that begin with dunstart lead to the lobby, not to a map, and would push a real map out
  // of the short list.
  if (s.Owner() == "DunPreGameLobbyGame_Base" && !url.empty() && !lower.starts_with("dunstart")) {
    // Keeps what stands before the options: "mp_a?listen" gives "mp_a". Without a question mark,
    // find gives npos and substr keeps the whole URL.
    RememberLobbyMap(url.substr(0, url.find('?')));
    Info("[Tolva online] The lobby's last maps: {}", RecentLobbyMaps());
  } else if (lower.find("dunpartygame") != std::string::npos) {
    ForgetLobbyMaps();
  }
  return false;
}

bool PlaylistLacksDLC(Step& s) {
  s.Body();
  // A nonzero answer is only noted for others to act on; the result itself stays as the game gave
  // it.
  if (s.ResultWord() != 0) g_submitted_map_lacked.store(true);
  return true;
}

bool ServerSetDLCFlag(Step& s) {
  std::uint32_t pc = s.FrameObject();
  // The body stores the player's pack flags, and the check after it reads them, so the order
  // matters.
  s.Body();
  RedrawVoteForMapPacks(s.ctx, s.base, pc);
  return true;
}

// Counts the maps open to the vote. The map checks that run inside the body add to maps_left_out,
// so that counter must be zero beforehand and is read afterwards.
bool SupportedMaps(Step& s) {
  g_match_steps.maps_left_out.store(0);
  s.Body();
  if (s.result == 0) return true;
  int left = g_match_steps.maps_left_out.load();
  auto count = static_cast<std::int32_t>(s.ResultWord());
  // With at most 3 maps left, the recent ones are let back in. For a count of 2 with 2 left out,
  // the answer becomes 4; a count of 5 stays as it is. The exchange comes last in the condition,
  // so the flag is cleared only when a recent map was left out and the count is too low, and later
  // checks then accept recent maps.
  if (left != 0 && count <= 3 && g_vote_leaves_out_maps.exchange(false)) {
    s.WriteResult(static_cast<std::uint32_t>(count + left));
    Info("[Tolva online] The playlist has {} maps for the vote", count + left);
  }
  return true;
}

// Adds two reasons for refusing a map to the game's own check: a player lacks its pack, or it was
// played recently. A refusal is written as 0xFFFFFFFF, which is -1 to the script.
bool CheckMapAgainstPlaylist(Step& s) {
  std::uint32_t provider = s.FrameObject();
  std::uint32_t locals = s.Locals();
  s.Body();
  std::int32_t map_at = LocalOffset(s.base, s.function, "MapData");
  std::uint32_t map = map_at < 0 ? 0 : LoadU32(s.base, locals + static_cast<std::uint32_t>(map_at));
  if (map == 0) return true;
  // Done even for a map the game refuses, so that its name can be looked up later.
  NoteMapSummary(s.base, map);
  if (s.result == 0 || s.ResultWord() == 0xFFFFFFFFu) return true;
  // The pack check comes first, and its refusals are not counted in maps_left_out. SupportedMaps
  // therefore adds back recent maps but never one a player cannot load.
  if (MapPackLackedInLobby(s.base, provider, map)) {
    s.WriteResult(0xFFFFFFFFu);
    if (spdlog::logger* log = rex::log::core()) {
      log->debug("[Tolva online] The vote leaves out {}: a player lacks its map pack", MapSummaryName(s.base, map));
    }
  } else if (g_vote_leaves_out_maps.load() && IsRecentLobbyMap(MapSummaryName(s.base, map))) {
    s.WriteResult(0xFFFFFFFFu);
    g_match_steps.maps_left_out.fetch_add(1);
  }
  return true;
}

// --- Matchmade matches ------------------------------------------------------------

bool SetNumBots(Step& s) {
  // Asks for bots to fill the empty places when a playlist match begins with none requested. It
  // works after the body, so a number the game itself chose is seen and kept.
  s.Body();
  std::uint32_t game = s.FrameObject();
  std::optional<std::uint32_t> type = PropertyAt(s.base, game, "MatchType");
  std::optional<std::uint32_t> bots = PropertyAt(s.base, game, "RequestedBots");
  std::optional<std::uint32_t> size = PropertyAt(s.base, game, "PlaylistTeamSize");
  std::optional<std::uint32_t> teams = PropertyAt(s.base, game, "PlaylistTeamCount");
  std::optional<std::uint32_t> players = PropertyAt(s.base, game, "NumPlayers");
  if (!type || !bots || !size || !teams || !players) return true;
  if (LoadU8(s.base, *type) != kPlaylistMatch || LoadU32(s.base, *bots) != 0) return true;
  auto word = [&](std::uint32_t at) { return static_cast<std::int64_t>(static_cast<std::int32_t>(LoadU32(s.base, at))); };
  // Computed in signed 64 bits so that neither the product nor the difference overflows. Teams of
  // 5, 2 teams and 3 players give 10 - 3 = 7 bots; with 12 players the result is -2, and 0 is
  // stored.
  std::int64_t wanted = word(*size) * word(*teams) - word(*players);
  StoreU32(s.base, *bots, static_cast<std::uint32_t>(std::max<std::int64_t>(wanted, 0)));
  Info("[Tolva online] A playlist match from the lobby asks for {} bots", wanted);
  return true;
}

bool EndOfGameTransition(Step& s) {
  // A map cycle with at least one entry marks the match for the way back to the lobby. The flag is
  // used up by GetNextMap, which the game asks where to go.
  std::optional<std::uint32_t> cycle = PropertyAt(s.base, s.FrameObject(), "MapCycle");
  if (cycle && LoadU32(s.base, *cycle + 4) != 0) {
    g_match_steps.lobby_return_pending.store(true);
    Info("[Tolva online] A playlist match from the lobby goes back to the lobby when it ends");
  }
  return false;
}

// Makes the function return the lobby's URL by running other bytecode in its frame. This happens
// once for each pending return; without one, or without the bytecode, the game picks its own next
// map.
bool GetNextMap(Step& s) {
  if (!g_match_steps.lobby_return_pending.exchange(false)) return false;
  std::uint32_t code = LobbyNextMapCode(s.base);
  if (code == 0) return false;
  // Cleared before the body, so the journey to the lobby is a full load and not a seamless one.
  SetBoolField(s.base, s.FrameObject(), "bUseSeamlessTravel", false);
  std::uint32_t saved = LoadU32(s.base, s.frame + kFrameCode);
  StoreU32(s.base, s.frame + kFrameCode, code);
  s.Body();
  // The frame belongs to the caller, so its code pointer is put back as soon as the body returns.
  StoreU32(s.base, s.frame + kFrameCode, saved);
  Info("[Tolva online] The match travels back to the pre-game lobby");
  return true;
}

// A guest string's text, at most `limit` units; units above 0x7F become "?".
std::string StringText(const std::uint8_t* base, std::uint32_t at, std::uint32_t limit) {
  std::uint32_t chars = LoadU32(base, at);
  std::uint32_t count = LoadU32(base, at + 4);
  std::string text;
  // The length counts the closing zero, so an empty string has a length of 0 or 1, and a length of
  // 5 gives 4 characters.
  if (chars == 0 || count < 2) return text;
  for (std::uint32_t i = 0; i < std::min(count - 1, limit); ++i) {
    std::uint16_t unit = rex::memory::Load<std::uint16_t>(base, chars + 2 * i);
    text.push_back(unit <= 0x7F ? static_cast<char>(unit) : '?');
  }
  return text;
}

// Lets a player join a lobby that has already formed. The flags for a complete lobby and for
// arbitration are cleared while the body decides, and set again afterwards.
bool PreLogin(Step& s) {
  std::uint32_t game = s.FrameObject();
  std::uint32_t gri = ObjectOf(s.base, game, "GameReplicationInfo");
  bool presence = gri != 0 && SetBoolField(s.base, gri, "bAllPlayerArePresentForDisplay", false) == 1;
  LetInvitesIntoLobby(s.base, s.function);
  int arbitration = SetBoolField(s.base, game, "bUsingArbitration", false);
  int handshake = SetBoolField(s.base, game, "bHasArbitratedHandshakeBegun", false);
  s.Body();
  // Only a flag that was set before is set again, so a lobby without arbitration does not gain it
  // here.
  if (arbitration == 1) SetBoolField(s.base, game, "bUsingArbitration", true);
  if (handshake == 1) SetBoolField(s.base, game, "bHasArbitratedHandshakeBegun", true);
  if (presence) {
    SetBoolField(s.base, gri, "bAllPlayerArePresentForDisplay", true);
    Info("[Tolva online] A player joins the lobby after it formed (arbitration {}, handshake {})",
         arbitration, handshake);
  }
  if (std::optional<std::uint32_t> error = s.ParamAt("ErrorMessage")) {
    Info("[Tolva online] The lobby's PreLogin answered \"{}\"", StringText(s.base, *error, kMaxErrorUnits));
  }
  return true;
}

bool CanBackUpToMapSelect(Step& s) {
  // The body still runs for its other effects; only its answer is replaced, so that backing up to
  // the map selection is refused.
  s.Body();
  s.WriteResult(0);
  return true;
}

// The match room's host can always leave, whatever the game answers; a guest gets the game's own
// answer.
bool CanLeaveGame(Step& s) {
  s.Body();
  int answer = s.ResultWord() != 0 ? 1 : 0;
  bool host = vastrel::GetStatus().host;
  // The last answer is kept so that only a change is logged, since the menu may ask over and over.
  if (g_match_steps.last_can_leave.exchange(answer) != answer) {
    Info("[Tolva online] CanLeaveGame answered {} in the matchmade lobby{}", answer != 0,
         host ? " (the match room's host): yes" : "");
  }
  if (host) s.WriteResult(1);
  return true;
}

// Writes the lobby's playlist id into the session settings before the game's own BeginMatch reads
// them. It returns false in all cases, so that function still runs.
bool BeginMatch(Step& s) {
  std::uint32_t settings = ObjectOf(s.base, s.FrameObject(), "PreGameGameSettings");
  std::optional<std::uint32_t> properties = PropertyAt(s.base, settings, "Properties");
  bool found = false;
  if (properties) {
    std::uint32_t entries = LoadU32(s.base, *properties);
    std::uint32_t count = LoadU32(s.base, *properties + 4);
    // The address and the count come from guest memory. Both are checked against plausible limits
    // before the loop reads or writes through them.
    if (entries >= kGuestPointerFirst && entries <= kGuestPointerLast && count >= 1 && count <= kMaxSettings) {
      int playlist = g_lobby_playlist.load();
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t entry = entries + i * kSettingEntrySize;
        // There is no early exit on a match: if the id occurs more than once, each entry gets the
        // same playlist.
        if (LoadU32(s.base, entry) != kPlaylistIdProperty) continue;
        StoreU32(s.base, entry + kSettingValue, static_cast<std::uint32_t>(playlist));
        found = true;
      }
      if (found) Info("[Tolva online] The match is one of playlist {}", playlist);
    }
  }
  if (!found) Warn("[Tolva online] The lobby's session settings have no PlaylistId property");
  return false;
}

// Changes the match mode parameter to a playlist match before the game's code reads it, so the
// matchmade lobby takes its names from the playlist. Outside a matchmade lobby or match, the
// parameter stays as it is.
bool GameSummary(Step& s) {
  if (g_lobby_playlist.load() < 0 && !vastrel::GetStatus().in_match) return false;
  std::optional<std::uint32_t> mode = s.ParamAt("MatchMode");
  if (!mode) return false;
  std::uint8_t value = LoadU8(s.base, *mode);
  if (value == 1 || value == kPlaylistMatch) return false;
  if (!g_match_steps.said_game_types.exchange(true)) {
    Info("[Tolva online] The matchmade lobby names its games from the playlist's game types (match "
         "mode was {})",
         value);
  }
  rex::memory::Store<std::uint8_t>(s.base, *mode, kPlaylistMatch);
  return false;
}

bool GameSelection(Step& s) {
  // A playlist id of 0 means none was passed. It is filled in before the body, which counts the
  // playlist's game types.
  if (std::optional<std::uint32_t> current = s.ParamAt("CurrPlaylistId"); current && LoadU32(s.base, *current) == 0) {
    StoreU32(s.base, *current, static_cast<std::uint32_t>(g_lobby_playlist.load()));
    Info("[Tolva online] The lobby's playlist is {}", g_lobby_playlist.load());
  }
  std::uint32_t locals = s.Locals();
  std::uint32_t scene = s.FrameObject();
  s.Body();
  std::int32_t count_at = LocalOffset(s.base, s.function, "GameCount");
  std::string count = count_at < 0 ? "?"
                                   : fmt::format("{}", static_cast<std::int32_t>(
                                                           LoadU32(s.base, locals + static_cast<std::uint32_t>(count_at))));
  std::string items;
  if (scene != 0) {
    // These indexes are read after the body has drawn them, and serve only the log line. Each is a
    // single byte in the scene.
    for (const char* field : {"FirstGameIndex", "SecondGameIndex", "ThirdGameIndex", "RandomGameIndex"}) {
      std::optional<std::uint32_t> at = PropertyAt(s.base, scene, field);
      items += fmt::format(" {}={}", field, at ? fmt::format("{}", LoadU8(s.base, *at)) : "?");
    }
  }
  Info("[Tolva online] The lobby's game vote: {} game types in the playlist;{}", count, items);
  return true;
}

bool ContinueCreateMatch(Step& s) {
  // The flag is used up here, so one matchmade match marks one session. Any other match resets the
  // playlist to -1, which GameSummary takes as no matchmade lobby.
  if (!g_matchmade_match.exchange(false)) {
    g_lobby_playlist.store(-1);
    return false;
  }
  std::uint32_t update = FindClassFunction(s.base, LoadU32(s.base, s.function + kObjectOuter), "UpdateMatchMode");
  std::int32_t mode = ParamOffset(s.base, update, "MatchMode");
  s.Body();
  // The body has already run, so even without the parameter the answer is true; false would create
  // the match a second time.
  if (mode < 0) return true;
  std::uint32_t locals = g_match_mode_locals.Take(s.base);
  if (locals == 0) return true;
  rex::memory::Store<std::uint8_t>(s.base, locals + static_cast<std::uint32_t>(mode), kPlaylistMatch);
  // Runs after the body, so this mode is the last one written to the session.
  RunInstead(s.ctx, s.base, update, locals);
  Info("[Tolva online] The matchmade match's session is a playlist match's");
  return true;
}

bool SetHostIcon(Step& s) {
  // The parameter is cleared before the game's code reads it, so no player is shown as host.
  if (std::optional<std::uint32_t> host = s.ParamAt("bIsHost")) StoreU32(s.base, *host, 0);
  return false;
}

// Empties three strings or lists for the length of the body by setting their counts to 0, so the
// widget has nothing to show for them.
bool UpdateNatType(Step& s) {
  std::uint32_t widget = s.FrameObject();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> counts;
  for (const char* field : {"NATTypeString", "HostNATTypeString", "NATTypeNames"}) {
    if (std::optional<std::uint32_t> at = PropertyAt(s.base, widget, field)) {
      counts.emplace_back(*at + 4, LoadU32(s.base, *at + 4));
      StoreU32(s.base, *at + 4, 0);
    }
  }
  s.Body();
  // Only the counts were changed, not the addresses, so putting them back restores the contents
  // and the memory stays with its owner.
  for (auto [at, count] : counts) StoreU32(s.base, at, count);
  if (!g_match_steps.said_no_nat_type.exchange(true)) {
    Info("[Tolva online] The menus show no NAT type nor playlist counts");
  }
  return true;
}

// --- Leaving a match and lost connections ------------------------------------------------

bool LeaveLobbyConfirmed(Step& s) {
  // Acts only on the accepting button of the leave dialog. The choice is noted first, because
  // ShowUIMessage and ReturnToMainMenu must not report a lost match after it. For a matchmade
  // match's host, true holds back the game's own leave and g_host_leave_requested passes the
  // request on.
  if (s.ParamName("SelectedInputAlias") != "AcceptLeave") return false;
  g_left_lobby_by_choice.store(true);
  Info("[Tolva online] The player chose to leave the lobby");
  vastrel::Status status = vastrel::GetStatus();
  if (!status.in_match || !status.host) return false;  // the game's own leave
  g_host_leave_requested.store(true);
  return true;
}

bool ClientWasKicked(Step&) {
  vastrel::Status status = vastrel::GetStatus();
  Info("[Tolva online] ClientWasKicked: the player is removed from the match (in a match: {}, hosting: {})",
       status.in_match, status.host);
  // Being removed is treated like leaving by choice, so that the return to the menu is not
  // reported as a lost match.
  if (status.in_match) g_left_lobby_by_choice.store(true);
  return false;
}

// Puts the engine's own reason into the "connection lost" box in place of the general text. A
// length below 2 means the reason is empty, and the box then keeps its text.
bool ShowConnectionError(Step& s) {
  std::uint32_t message = g_connection_error_message.load();
  std::optional<std::uint32_t> body = s.ParamAt("Body");
  if (message == 0 || LoadU32(s.base, message + 4) < 2 || s.ParamName("SceneTag") != "ConfirmNetworkLost" || !body) {
    return false;
  }
  std::uint8_t a[kStringRecordSize], b[kStringRecordSize];
  rex::memory::LoadBytes(s.base, *body, a, sizeof a);
  rex::memory::LoadBytes(s.base, message, b, sizeof b);
  // The two records are swapped, not copied. Each character buffer thus keeps exactly one owner;
  // with a copy, two strings would share one buffer and both could free it.
  rex::memory::StoreBytes(s.base, *body, b, sizeof b);
  rex::memory::StoreBytes(s.base, message, a, sizeof a);
  Info("[Tolva online] The \"connection lost\" box gives the engine's reason: {}", FStringText(s.base, *body));
  return false;
}

bool ShowUIMessage(Step& s) {
  if (s.ParamName("SceneTag") != "ConfirmNetworkLost") return false;
  vastrel::Status status = vastrel::GetStatus();
  // The box is left out only for the party leader of a matchmade match who did not choose to
  // leave; other players still see it.
  if (!status.in_match || !status.party_leader || g_left_lobby_by_choice.load()) return false;
  Info("[Tolva online] The game's \"connection lost\" box is left out: the online menu says the room closed");
  return true;
}

bool ReturnToMainMenu(Step& s) {
  std::string cls = ObjectName(s.base, ClassOf(s.base, s.FrameObject()));
  // Only a lobby or multiplayer game is of interest; a return to the menu from elsewhere leaves
  // the flags as they are.
  if (cls.find("PreGame") == std::string::npos && cls.find("_MP") == std::string::npos) return false;
  // Used up on this return, so that an earlier choice to leave does not hide the loss of a later
  // match.
  bool left = g_left_lobby_by_choice.exchange(false);
  // The exchange stands last, so the loss is marked only when the other conditions hold, and
  // MatchLost is called once until the flag is cleared.
  if (!left && vastrel::GetStatus().in_match && !g_room_message_pending.load() &&
      !g_matchmade_lobby_lost.exchange(true)) {
    Info("[Tolva online] The game sends the player back to the main menu from a matchmade lobby or match");
    vastrel::MatchLost();
  }
  return false;
}

}  // namespace

// True means the step has dealt with the call, either by running the body itself or by replacing
// it. False means the function's own code is still to run, with any parameter the step changed.
bool RunLobbyStep(LobbyStep step, PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  Step s(ctx, base, function);
  switch (step) {
    case LobbyStep::kLastLobbyMaps: return LastLobbyMaps(s);
    case LobbyStep::kInviteFailed: return InviteFailed();
    case LobbyStep::kNoPartialParty: return NoPartialParty(s);
    case LobbyStep::kPlaceMigratedPlayer: return PlaceMigratedPlayer(s);
    case LobbyStep::kSessionDeleted: return SessionDeleted(s);
    case LobbyStep::kMigrationForWorld: return MigrationForWorld(s);
    case LobbyStep::kCancelMatchmaking:
      Info("[Tolva online] Matchmaking cancelled: stopping Vastrel's search");
      vastrel::StopMatchmaking();
      return false;
    case LobbyStep::kPlaylistLacksDLC: return PlaylistLacksDLC(s);
    case LobbyStep::kServerSetDLCFlag: return ServerSetDLCFlag(s);
    case LobbyStep::kSupportedMaps: return SupportedMaps(s);
    case LobbyStep::kCheckMapAgainstPlaylist: return CheckMapAgainstPlaylist(s);
    case LobbyStep::kUpdateGRI:
      // Runs inside the body that InitGameReplicationInfo started, which reads this flag right
      // afterwards.
      g_match_steps.migration_restored.store(true);
      Info("[Tolva online] Host migration: the new host restores the match");
      return false;
    case LobbyStep::kInitGameReplicationInfo: return InitGameReplicationInfo(s);
    case LobbyStep::kSetNumBots: return SetNumBots(s);
    case LobbyStep::kEndOfGameTransition: return EndOfGameTransition(s);
    case LobbyStep::kGetNextMap: return GetNextMap(s);
    case LobbyStep::kPreLogin: return PreLogin(s);
    case LobbyStep::kCanBackUpToMapSelect: return CanBackUpToMapSelect(s);
    case LobbyStep::kCanLeaveGame: return CanLeaveGame(s);
    case LobbyStep::kLeaveLobbyConfirmed: return LeaveLobbyConfirmed(s);
    case LobbyStep::kClientWasKicked: return ClientWasKicked(s);
    case LobbyStep::kShowConnectionError: return ShowConnectionError(s);
    case LobbyStep::kShowUIMessage: return ShowUIMessage(s);
    case LobbyStep::kReturnToMainMenu: return ReturnToMainMenu(s);
    case LobbyStep::kBeginMatch: return BeginMatch(s);
    case LobbyStep::kGameSummary: return GameSummary(s);
    case LobbyStep::kGameSelection: return GameSelection(s);
    case LobbyStep::kContinueCreateMatch: return ContinueCreateMatch(s);
    case LobbyStep::kSetHostIcon: return SetHostIcon(s);
    case LobbyStep::kUpdateNatType: return UpdateNatType(s);
  }
  return false;
}

void LogVoteMaps(std::uint8_t* base, std::uint32_t gri) {
  Info("[Tolva online] The vote's maps: {} (last maps {}, {})", VoteMaps(base, gri), RecentLobbyMaps(),
       g_vote_leaves_out_maps.load() ? "left out" : "too few maps to leave them out");
}

void DeliverLateInvite() {
  std::int64_t since = g_invite_waits_since.load();
  // A time of 0 means no invite is waiting. This is the fallback for a cleanup that never comes,
  // since SessionDeleted would otherwise be the only way to deliver it.
  if (since != 0 && NowNs() - since >= std::chrono::nanoseconds(kLateInvite).count()) {
    DeliverWaitingInvite("no session cleanup came");
  }
}

// Ends the connection to a host that Vastrel reports as silent or gone, without waiting for the
// game's own timeout. It finds the driver and connection through the world, then moves the
// connection's last-heard time far into the past.
void CloseSilentHost(std::uint8_t* base) {
  bool silent = vastrel::TakeHostSilent();
  bool moved = vastrel::TakeHostMovedOut();
  Clock::time_point now = Now();
  // The time is kept because the report is taken only once, while the connection may be found on a
  // later tick.
  if (moved) g_match_steps.moved_out_since = now;
  bool gone = g_match_steps.moved_out_since.has_value();
  if (!silent && !gone) return;

  std::uint32_t world = LoadU32(base, kCurrentWorld);
  for (std::uint32_t driver_at : kWorldNetDrivers) {
    if (world == 0) break;
    std::uint32_t driver = LoadU32(base, world + driver_at);
    // The offsets may hold something else, so both the driver and the connection are accepted only
    // by address range and class name.
    if (driver < kFirstObjectAddress || ClassOf(base, driver) == 0 ||
        ObjectName(base, ClassOf(base, driver)) != "IpNetDriverLive") {
      continue;
    }
    for (std::uint32_t field : kDriverServerConnections) {
      std::uint32_t connection = LoadU32(base, driver + field);
      if (connection < kFirstObjectAddress || ClassOf(base, connection) == 0 ||
          ObjectName(base, ClassOf(base, connection)) != "IpConnectionLive") {
        continue;
      }
      // With the connection found, the report is settled now, so it cannot close a later
      // connection to another host.
      g_match_steps.moved_out_since.reset();
      double t = LoadF64(base, driver + kDriverTime);
      double heard = LoadF64(base, connection + kConnectionLastReceive);
      double e = t - heard;
      // A silent host must also be silent by the game's clock. With a driver time of 120, last
      // heard at 112 gives 8 s and passes; 118 gives 2 s and only warns. A host known to have left
      // the room needs no such proof.
      if (!gone && (e < kSilentAtLeast || e > kSilentAtMost)) {
        Warn("[Tolva online] The match's host is silent, but its connection heard it {:.1f} s ago", e);
        return;
      }
      // At a driver time of 120 this stores -880, so the connection appears unheard for 1000 s and
      // the engine's own timeout closes it.
      rex::memory::Store<double>(base, connection + kConnectionLastReceive, t - kCloseNow);
      Info("[Tolva online] The match's host is {} ({:.1f} s since heard): its connection closes now "
           "(world's driver +{}, its field +{})",
           gone ? "gone from the match room on Vastrel" : "silent", e, driver_at, field);
      return;
    }
  }
  if (g_match_steps.no_connection_warnings < kNoConnectionWarnings) {
    ++g_match_steps.no_connection_warnings;
    Warn("[Tolva online] The match's host is gone, but the game has no connection to it");
  }
  // Gives up on a report older than 5 s, so it does not stay pending for a connection made much
  // later.
  if (gone && now - *g_match_steps.moved_out_since > kMovedOutForgotten) g_match_steps.moved_out_since.reset();
}

// Called on each tick; writes the saved scores and numbers back once the restored round has been
// in progress for a full second. InitGameReplicationInfo arms it.
void ApplySavedRound(std::uint8_t* base) {
  if (!g_match_steps.apply_saved_round) return;
  std::uint32_t world = g_match_steps.match_world.load();
  if (world == 0) return;
  std::uint32_t world_class = ClassOf(base, world);
  // The world's address was stored earlier, and the object there may have changed since, so its
  // class is checked again before its GRI is read.
  std::uint32_t gri = world_class < kFirstObjectAddress || ObjectName(base, world_class) != "WorldInfo"
                          ? 0
                          : ObjectOf(base, world, "GRI");
  if (gri < kFirstObjectAddress || GetIntField(base, gri, "GameStatus") != kRoundInProgress) {
    // Any other status restarts the wait, so the second must pass without a break.
    g_match_steps.round_in_progress_since = 0;
    return;
  }
  std::int64_t now = NowNs();
  if (g_match_steps.round_in_progress_since == 0) g_match_steps.round_in_progress_since = now;
  if (now - g_match_steps.round_in_progress_since < std::chrono::nanoseconds(kRoundSettles).count()) return;
  // Disarmed before the check for a valid round, so there is one attempt per migration, whatever
  // its outcome.
  g_match_steps.apply_saved_round = false;
  g_match_steps.round_in_progress_since = 0;
  if (!g_saved_round.valid) {
    Warn("[Tolva online] Host migration: no saved round to give back");
    return;
  }
  Info("[Tolva online] Host migration: the round given back, GRI:{}",
       WriteSavedNumbers(base, gri, g_saved_round.gri));
  // Teams are matched by index; one without a saved entry keeps its present numbers.
  for (auto [index, team] : GriTeams(base, gri)) {
    auto saved = g_saved_round.teams.find(index);
    if (saved == g_saved_round.teams.end()) continue;
    Info("[Tolva online] Host migration: the round given back, team {}:{}", index,
         WriteSavedNumbers(base, team, saved->second));
  }
  // The round is dropped once given back, so PlaceMigratedPlayer no longer moves players who join
  // later.
  g_saved_round = SavedRound{};
}


}  // namespace tolva::script
