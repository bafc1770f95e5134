// The pre-game lobby of a playlist match found through Vastrel behaves like
// a custom match's: it can be joined and its match joined in progress, each
// joiner gets a team, and it keeps its map vote. Also: hosting the party's
// matchmade lobby, handing over a waiting match invite, and the account's
// glow source.
#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/match.h"
#include "script/match_state.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script/vastrel.h"

namespace tolva::script {

namespace detail {
// Opens playlist lobbies to joiners by setting flags in guest objects and by editing the bytecode
// of guest script functions in place. The bytecode edits search a function for an exact byte
// pattern and replace a single byte, so code lengths and jump targets stay as they were. Each edit
// is guarded by an atomic flag that is set before the search, so it is tried once and a failed
// search warns once. The remaining functions work on live objects, whose fields they find by name
// through reflection, and give up when a lookup fails. g_lobby_join holds most of the once-only
// flags.
LobbyJoinState g_lobby_join;
}  // namespace detail
using detail::g_lobby_join;

namespace {

constexpr std::uint32_t kBytecodeLength = 0x50;
// Logged in place of a flag's value when the object that should hold the flag is null.
constexpr int kMissingObject = -2;
// 0x9A int ==, 0x00 local variable, 8-byte property reference (4 zero bytes
// then the property), 0x2C byte constant, 4 (the playlist match mode).
constexpr std::size_t kCompareSize = 12;
// One byte each for the comparison and the local variable, eight for the reference and one for the
// constant's opcode come before the value: 1 + 1 + 8 + 1 = 11.
constexpr std::size_t kCompareConstant = 11;
constexpr std::uint8_t kPlaylistMode = 0x04;
// Written over the 4, so that the comparison no longer matches a playlist match.
constexpr std::uint8_t kNoMode = 0xFF;
// 0x1F string constant "bIsFromInvite"; the final "e" becomes "X".
constexpr std::string_view kInviteOption{"\x1F" "bIsFromInvite\0", 15};
// The opcode is at index 0 and the 13 letters at 1 to 13; the terminating zero at 14 must stay.
constexpr std::size_t kInviteOptionLastLetter = 13;
constexpr std::uint32_t kMaxBytecode = 0x100000;

// Returns 0 both for a null object and for an unknown property, so lookups can be chained and
// checked once at the end.
std::uint32_t ObjectOf(const std::uint8_t* base, std::uint32_t object, const char* name) {
  if (object == 0) return 0;
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  return offset < 0 ? 0 : LoadU32(base, object + static_cast<std::uint32_t>(offset));
}
struct Bytecode {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
};
Bytecode CodeOf(const std::uint8_t* base, std::uint32_t function) {
  // The cap bounds the byte-by-byte searches if the length read from the guest is implausibly
  // large.
  return {LoadU32(base, function + kStructBytecode),
          std::min(LoadU32(base, function + kBytecodeLength), kMaxBytecode)};
}

// The first field of the function itself named `name`, or 0.
std::uint32_t OwnField(const std::uint8_t* base, std::uint32_t owner, std::string_view name) {
  for (std::uint32_t field = LoadU32(base, owner + kStructChildren); field != 0;
       field = LoadU32(base, field + kFieldNext)) {
    if (ObjectName(base, field) == name) return field;
  }
  return 0;
}

// Reads 12 bytes from `at`, so the caller must make sure that many remain. Matching the property's
// own address as well keeps comparisons of other variables with 4 out of the result.
bool IsModeComparison(const std::uint8_t* base, std::uint32_t at, std::uint32_t field) {
  const std::array<std::uint8_t, 6> head = {0x9A, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (std::uint32_t i = 0; i < head.size(); ++i) {
    if (LoadU8(base, at + i) != head[i]) return false;
  }
  return LoadU32(base, at + 6) == field && LoadU8(base, at + 10) == 0x2C &&
         LoadU8(base, at + kCompareConstant) == kPlaylistMode;
}

// The start of every comparison of the function's field `name` with the playlist mode.
std::vector<std::uint32_t> ModeComparisons(const std::uint8_t* base, std::uint32_t function, const char* name) {
  std::vector<std::uint32_t> found;
  std::uint32_t field = OwnField(base, function, name);
  Bytecode code = CodeOf(base, function);
  if (field == 0 || code.address == 0 || code.length < kCompareSize) return found;
  // Tries each byte offset, because the code is not decoded into instructions. The last offset
  // tried is length - 12, so a function of exactly 12 bytes is tested once, at 0.
  for (std::uint32_t at = 0; at + kCompareSize <= code.length; ++at) {
    if (IsModeComparison(base, code.address + at, field)) found.push_back(code.address + at);
  }
  return found;
}

}  // namespace

// Nonzero while a match invite waits to be handed over; DeliverWaitingInvite sets it back to 0.
std::atomic<std::int64_t> g_invite_waits_since{0};

// Arbitration is switched off in the settings object and in the game itself, as each has its own
// flag. A missing settings object does not stop the other changes.
void LetLobbyBeJoined(std::uint8_t* base, std::uint32_t game) {
  std::uint32_t party = ObjectOf(base, game, "PartySettings");
  std::uint32_t settings = ObjectOf(base, game, "PreGameGameSettings");
  auto set = [base](std::uint32_t object, const char* name, bool value) {
    return object == 0 ? kMissingObject : SetBoolField(base, object, name, value);
  };
  int invites = set(party, "bAllowInvites", true);
  int join = set(settings, "bAllowJoinInProgress", true);
  int arbitrated = set(settings, "bUsesArbitration", false);
  int arbitrating = SetBoolField(base, game, "bUsingArbitration", false);
  Info("[Tolva online] The lobby can be joined (party invites were {}, join in progress was {}, "
       "arbitration was {} in the settings and {} in the game)",
       invites, join, arbitrated, arbitrating);
}

// Renames the option the function looks for to bIsFromInvitX, so its check no longer sees the
// option that joiners pass or lack. Only the first occurrence is changed.
void LetInvitesIntoLobby(std::uint8_t* base, std::uint32_t function) {
  if (g_lobby_join.invites_patched.exchange(true)) return;
  Bytecode code = CodeOf(base, function);
  if (code.address != 0 && code.length >= kInviteOption.size()) {
    for (std::uint32_t at = 0; at + kInviteOption.size() <= code.length; ++at) {
      bool match = true;
      for (std::uint32_t i = 0; i < kInviteOption.size() && match; ++i) {
        match = LoadU8(base, code.address + at + i) == static_cast<std::uint8_t>(kInviteOption[i]);
      }
      if (!match) continue;
      rex::memory::Store<std::uint8_t>(base, code.address + at + kInviteOptionLastLetter, 'X');
      Info("[Tolva online] The lobby lets in those who join it");
      return;
    }
  }
  Warn("[Tolva online] The lobby's PreLogin does not check bIsFromInvite as expected");
}

// Changes all comparisons found, unlike the vote edit, which changes one. The flag also matters
// for the warning: after the edit no comparison with 4 is left, so a second search would find none
// and report a failure.
void LetLobbyMatchBeJoined(std::uint8_t* base, std::uint32_t function) {
  if (g_lobby_join.join_in_progress_patched.exchange(true)) return;
  std::vector<std::uint32_t> found = ModeComparisons(base, function, "MatchMode");
  for (std::uint32_t at : found) rex::memory::Store<std::uint8_t>(base, at + kCompareConstant, kNoMode);
  if (found.empty()) {
    Warn("[Tolva online] HandleGameSessionJIP does not compare the match mode with 4 as expected");
    return;
  }
  Info("[Tolva online] A playlist match from the lobby is joined as a custom one ({} compares)",
       found.size());
}

// The caller supplies a flag for each function to edit, since this one serves several. `last`
// picks the final comparison instead of the first; any others keep the playlist mode.
void LetPlaylistLobbyVote(std::uint8_t* base, std::uint32_t function, std::atomic<bool>& done, bool last) {
  if (done.exchange(true)) return;
  std::vector<std::uint32_t> found = ModeComparisons(base, function, "MatchModeIdx");
  std::string name = ObjectName(base, function);
  if (found.empty()) {
    Warn("[Tolva online] {} does not compare the match mode with 4 as expected", name);
    return;
  }
  rex::memory::Store<std::uint8_t>(base, (last ? found.back() : found.front()) + kCompareConstant, kNoMode);
  Info("[Tolva online] {}: a playlist match's lobby votes", name);
}

// Does nothing for a player without replication info or with a team already, so repeated calls do
// not move anyone. Otherwise it runs the game's own ChangeTeam for the smallest team.
void GiveLobbyPlayerATeam(PPCContext& ctx, std::uint8_t* base, std::uint32_t game, std::uint32_t pc) {
  if (pc == 0) return;
  std::uint32_t pri = ObjectOf(base, pc, "PlayerReplicationInfo");
  if (pri == 0) return;
  std::int32_t team_at = ClassPropertyOffset(base, ClassOf(base, pri), "Team");
  if (team_at < 0 || LoadU32(base, pri + static_cast<std::uint32_t>(team_at)) != 0) return;
  std::uint32_t change_team = FindInheritedFunction(base, ClassOf(base, game), "ChangeTeam");
  std::int32_t other = ParamOffset(base, change_team, "Other");
  std::int32_t number = ParamOffset(base, change_team, "N");
  if (change_team == 0 || other < 0 || number < 0) {
    Warn("[Tolva online] ChangeTeam not found for a player who joined the lobby");
    return;
  }
  // Stays 0 if there is no team list. Only a strictly smaller size replaces the choice, so the
  // lowest index wins a tie: sizes 3, 2, 2 give team 1. A null team or one without a size counts
  // as the largest 32-bit value and is chosen only if no team has a smaller one.
  std::uint32_t chosen = 0;
  std::int32_t teams_at = ClassPropertyOffset(base, ClassOf(base, game), "Teams");
  if (teams_at >= 0) {
    std::uint32_t elements = LoadU32(base, game + static_cast<std::uint32_t>(teams_at));
    std::uint32_t count = LoadU32(base, game + static_cast<std::uint32_t>(teams_at) + 4);
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    for (std::uint32_t i = 0; elements != 0 && i < count; ++i) {
      std::uint32_t team = LoadU32(base, elements + 4 * i);
      std::int32_t size_at = team == 0 ? -1 : ClassPropertyOffset(base, ClassOf(base, team), "Size");
      std::int64_t size = size_at < 0 ? std::numeric_limits<std::int32_t>::max()
                                      : static_cast<std::int32_t>(LoadU32(base, team + static_cast<std::uint32_t>(size_at)));
      if (size < smallest) {
        smallest = size;
        chosen = i;
      }
    }
  }
  // Guest memory for ChangeTeam's parameters, which are stored at the offsets found by name; both
  // must be in place before the call.
  static LocalsArea locals_area{256};
  std::uint32_t locals = locals_area.Take(base);
  if (locals == 0) return;
  StoreU32(base, locals + static_cast<std::uint32_t>(other), pc);
  StoreU32(base, locals + static_cast<std::uint32_t>(number), chosen);
  RunInsteadWithResult(ctx, base, change_team, locals);

  spdlog::logger* log = rex::log::core();
  // Everything below only gathers values for the log line, so it is skipped when info messages are
  // off.
  if (log == nullptr || !log->should_log(spdlog::level::info)) return;
  std::int32_t inactive_at = ClassPropertyOffset(base, ClassOf(base, pri), "bIsInactive");
  std::uint32_t inactive_mask = 0;
  // OwnField sees just the fields a class declares itself, so the search climbs through the parent
  // classes. If the field is not found the mask stays 0 and the player is logged as not inactive.
  for (std::uint32_t cls = ClassOf(base, pri); cls != 0; cls = LoadU32(base, cls + kStructSuper)) {
    if (std::uint32_t field = OwnField(base, cls, "bIsInactive")) {
      inactive_mask = LoadU32(base, field + kBoolPropertyMask);
      break;
    }
  }
  bool is_inactive = inactive_at >= 0 &&
                     (LoadU32(base, pri + static_cast<std::uint32_t>(inactive_at)) & inactive_mask) != 0;
  bool listed = false;
  std::uint32_t gri = ObjectOf(base, game, "GameReplicationInfo");
  std::int32_t list_at = gri == 0 ? -1 : ClassPropertyOffset(base, ClassOf(base, gri), "PRIArray");
  if (list_at >= 0) {
    std::uint32_t elements = LoadU32(base, gri + static_cast<std::uint32_t>(list_at));
    std::uint32_t count = LoadU32(base, gri + static_cast<std::uint32_t>(list_at) + 4);
    for (std::uint32_t i = 0; elements != 0 && i < count && !listed; ++i) listed = LoadU32(base, elements + 4 * i) == pri;
  }
  log->info("[Tolva online] A player who joined the lobby gets a team (team {:08X}, inactive {}, in PRIArray {})",
            LoadU32(base, pri + static_cast<std::uint32_t>(team_at)), is_inactive, listed);
}

// Each lookup passes a 0 or -1 on to the next, so a single check covers the whole chain. False
// means that no launch was attempted or that LaunchMatchmadeLobby returned false.
bool OpenMatchmadeLobby(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t party_game = LoadU32(base, ctx.r4.u32 + kFrameObject);
  std::uint32_t cancel = party_game == 0 ? 0 : FindInheritedFunction(base, ClassOf(base, party_game), "CancelPartyMatchmaking");
  std::int32_t gri_at = party_game == 0 ? -1 : ClassPropertyOffset(base, ClassOf(base, party_game), "GameReplicationInfo");
  std::uint32_t gri = gri_at < 0 ? 0 : LoadU32(base, party_game + static_cast<std::uint32_t>(gri_at));
  std::int32_t playlist_at = gri == 0 ? -1 : ClassPropertyOffset(base, ClassOf(base, gri), "PlaylistId");
  if (cancel == 0 || playlist_at < 0) {
    Warn("[Tolva online] The matchmade lobby cannot be opened (the party game is not as expected)");
    return false;
  }
  Info("[Tolva online] Vastrel said to host the party's matchmaking");
  auto playlist = static_cast<std::int32_t>(LoadU32(base, gri + static_cast<std::uint32_t>(playlist_at)));
  return LaunchMatchmadeLobby(ctx, base, party_game, playlist, cancel);
}

void DeliverWaitingInvite(const char* why) {
  // The exchange reads and clears the mark in one step, so if two callers arrive together only one
  // delivers the invite.
  if (g_invite_waits_since.exchange(0) == 0) return;
  rex::system::xam::vastrel::DeliverMatchInvite();
  Info("[Tolva online] The match's invite is delivered: {}", why);
}

void MarkGlowSource(std::uint8_t* base, std::uint32_t profile_settings) {
  std::uint32_t field = 0;
  for (std::uint32_t cls = ClassOf(base, profile_settings); cls != 0 && field == 0;
       cls = LoadU32(base, cls + kStructSuper)) {
    field = OwnField(base, cls, "bIsOronDev");
  }
  std::uint32_t mask = field == 0 ? 0 : LoadU32(base, field + kBoolPropertyMask);
  // Requires a bool property with exactly one mask bit, because the flag shares its 32-bit word
  // with others. With mask 0x4 the OR below sets that bit and leaves the other 31 as they are.
  bool counts = field != 0 && ObjectName(base, ClassOf(base, field)) == "BoolProperty" && std::has_single_bit(mask);
  if (!counts) {
    if (!g_lobby_join.glow_logged.exchange(true)) {
      Warn("[Tolva online] DunProfileSettings.bIsOronDev not found; no glow");
    }
    return;
  }
  std::uint32_t at = profile_settings + LoadU32(base, field + kPropertyOffset);
  StoreU32(base, at, LoadU32(base, at) | mask);
  if (!g_lobby_join.glow_logged.exchange(true)) Info("[Tolva online] The Vastrel account starts the glow contagion");
}


}  // namespace tolva::script
