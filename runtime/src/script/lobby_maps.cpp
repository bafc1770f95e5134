// Which maps the pre-game lobby offers: the last lobby maps the next vote
// leaves out, the maps a player of the lobby lacks the pack of, the host's
// alphabetical map list, the way back to the lobby after a playlist match,
// and Return accepting a custom map.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "rex/sdk_flags.h"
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
// Shared by the functions below under one mutex per concern: recent_mutex for the recent maps,
// summaries_mutex for the name lookup, hidden_mutex for the maps whose purchase flag is cleared.
// HideUnsharedMaps takes summaries_mutex while it holds hidden_mutex, so code that needs both must
// take them in that order.
LobbyMapState g_lobby_maps;
}  // namespace detail
using detail::g_lobby_maps;

namespace {

constexpr std::size_t kRecentLobbyMaps = 2;
constexpr int kFirstMapPack = 1;
// Pack ids index bits of a 32-bit flag word, so 31 is the highest that `1u << id` can take.
constexpr int kLastMapPack = 31;
// This cap and the next bound loops over counts read from guest memory, so a garbage count cannot
// run the loop far past the array.
constexpr std::uint32_t kMaxLobbyPlayers = 64;
constexpr std::uint32_t kMaxMapProviders = 256;
constexpr std::int64_t kNoticeIntervalMs = 4000;
constexpr int kAuthorityRole = 3;
constexpr const char* kVoteMapFields[] = {"FirstMapName", "SecondMapName", "ThirdMapName", "RandomMapName"};
constexpr std::string_view kLobbyUrl = "dunstart?game=DunGameContent.DunPreGameLobbyGame?listen";
constexpr std::uint8_t kReturnToken = 0x04;
constexpr std::uint8_t kWideStringToken = 0x34;
constexpr std::uint8_t kNothingToken = 0x0B;
constexpr std::uint8_t kEndOfScriptToken = 0x53;

// Parameter areas for the script functions started from here. Take can answer 0, and the caller
// then leaves the call out.
LocalsArea g_refresh_map_list_locals{64};
LocalsArea g_redraw_vote_locals{128};
LocalsArea g_custom_map_locals{16};

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string LowerBytes(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The object word of property `name`; 0 when missing.
std::uint32_t ObjectOf(const std::uint8_t* base, std::uint32_t object, const char* name) {
  if (object == 0) return 0;
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  return offset < 0 ? 0 : LoadU32(base, object + static_cast<std::uint32_t>(offset));
}

// The text of string property `name`; nullopt when the class lacks it.
std::optional<std::string> StringOf(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  if (offset < 0) return std::nullopt;
  return FStringText(base, object + static_cast<std::uint32_t>(offset));
}

}  // namespace

// Names are stored in lower case, which IsRecentLobbyMap relies on. The oldest entry drops out
// first: after maps a, b and c, the list holds b and c. A map played twice in a row takes both
// places.
void RememberLobbyMap(const std::string& map) {
  std::lock_guard lock(g_lobby_maps.recent_mutex);
  g_lobby_maps.recent.push_back(LowerBytes(map));
  while (g_lobby_maps.recent.size() > kRecentLobbyMaps) g_lobby_maps.recent.pop_front();
}

std::string RecentLobbyMaps() {
  std::lock_guard lock(g_lobby_maps.recent_mutex);
  return fmt::format("{}", fmt::join(g_lobby_maps.recent, ", "));
}

bool IsRecentLobbyMap(const std::string& map) {
  // The name is lowered before the lock is taken, so the lock covers just the search.
  std::string lower = LowerBytes(map);
  std::lock_guard lock(g_lobby_maps.recent_mutex);
  return std::ranges::find(g_lobby_maps.recent, lower) != g_lobby_maps.recent.end();
}

void ForgetLobbyMaps() {
  std::lock_guard lock(g_lobby_maps.recent_mutex);
  g_lobby_maps.recent.clear();
}

// Builds a small piece of script bytecode in guest memory that returns the lobby's URL, for
// GetNextMap to run in place of the function's own code. It is built once and reused by later
// calls. A result of 0 means the allocation failed, and the caller must then leave the frame's
// code alone.
std::uint32_t LobbyNextMapCode(std::uint8_t* base) {
  static const std::uint32_t code = [base] {
    std::vector<std::uint8_t> bytes = {kReturnToken, kWideStringToken};
    // Each character becomes a big-endian 16-bit unit, so "d" is written as 00 64. This holds
    // because the URL is plain ASCII.
    for (char c : kLobbyUrl) {
      bytes.push_back(0x00);
      bytes.push_back(static_cast<std::uint8_t>(c));
    }
    // The two zero bytes end the wide string. The return of nothing and the end token after it
    // close the function's code.
    bytes.insert(bytes.end(), {0x00, 0x00, kReturnToken, kNothingToken, kEndOfScriptToken});
    std::uint32_t address = GuestHeapAlloc(static_cast<std::uint32_t>(bytes.size()));
    if (address != 0) std::memcpy(base + address, bytes.data(), bytes.size());
    return address;
  }();
  return code;
}

std::string MapSummaryName(const std::uint8_t* base, std::uint32_t summary) {
  return StringOf(base, summary, "MapName").value_or("?");
}

// Keeps the summary's guest address under its lower-case name, so that RedrawVoteForMapPacks can
// get from a map name in the vote to its pack id. A later summary of the same name replaces the
// earlier one.
void NoteMapSummary(const std::uint8_t* base, std::uint32_t summary) {
  std::lock_guard lock(g_lobby_maps.summaries_mutex);
  g_lobby_maps.summaries[Lower(MapSummaryName(base, summary))] = summary;
}

// Answers 0 for a map that NoteMapSummary has not seen yet; callers must take that as unknown, not
// as a map without a pack.
std::uint32_t MapSummaryNamed(const std::string& map) {
  std::lock_guard lock(g_lobby_maps.summaries_mutex);
  auto it = g_lobby_maps.summaries.find(Lower(map));
  return it == g_lobby_maps.summaries.end() ? 0 : it->second;
}

// True as soon as one active human player lacks the summary's pack. Anything that cannot be read
// (no pack id, no game info object, no player array, no flag word) counts as not lacking, so a map
// is left out only on positive evidence.
bool MapPackLackedInLobby(const std::uint8_t* base, std::uint32_t gri, std::uint32_t summary) {
  std::optional<int> dlc = GetIntField(base, summary, "DLCId");
  if (!dlc || *dlc < kFirstMapPack || *dlc > kLastMapPack) return false;
  std::int32_t players_at = gri == 0 ? -1 : ClassPropertyOffset(base, ClassOf(base, gri), "PRIArray");
  if (players_at < 0) return false;
  // A guest array starts with the address of its elements, and the element count follows 4 bytes
  // later.
  std::uint32_t elements = LoadU32(base, gri + static_cast<std::uint32_t>(players_at));
  std::uint32_t count = LoadU32(base, gri + static_cast<std::uint32_t>(players_at) + 4);
  if (elements == 0) return false;
  for (std::uint32_t i = 0; i < std::min(count, kMaxLobbyPlayers); ++i) {
    std::uint32_t pri = LoadU32(base, elements + 4 * i);
    // Inactive entries and bots own no packs, so counting them would rule out maps for nobody's
    // sake.
    if (pri == 0 || GetBoolField(base, pri, "bIsInactive") == 1 || GetBoolField(base, pri, "bBot") == 1) continue;
    std::optional<int> owned = GetIntField(base, pri, "DLCFlag");
    // -1 has every bit set, so it could not lack a pack and is skipped together with a missing
    // flag.
    if (!owned || *owned == -1) continue;
    // Bit n of the flag word stands for pack n. With pack 3 the mask is 8; a player whose flags
    // are 5 (bits 0 and 2) gives 5 & 8 = 0 and lacks it, while flags of 12 give 8 and do not.
    if ((static_cast<std::uint32_t>(*owned) & (1u << *dlc)) == 0) return true;
  }
  return false;
}

// Clears bHasPurchased on each provider whose pack a player lacks, so that the script building the
// list passes over it. The change is to the shared summaries themselves, so RestoreHiddenMaps must
// follow once the list is built.
void HideUnsharedMaps(std::uint8_t* base, std::uint32_t frame) {
  std::uint32_t gri = g_map_list_gri.load();
  std::int32_t providers = LocalOffset(base, LoadU32(base, frame + kFrameFunction), "MapProviders");
  if (gri == 0 || providers < 0) return;
  std::uint32_t at = LoadU32(base, frame + kFrameLocals) + static_cast<std::uint32_t>(providers);
  std::uint32_t elements = LoadU32(base, at);
  std::uint32_t count = LoadU32(base, at + 4);
  std::string hidden;
  std::lock_guard lock(g_lobby_maps.hidden_mutex);
  if (elements != 0) {
    for (std::uint32_t i = 0; i < std::min(count, kMaxMapProviders); ++i) {
      std::uint32_t summary = LoadU32(base, elements + 4 * i);
      if (summary == 0) continue;
      NoteMapSummary(base, summary);
      // A result of 1 is taken to mean that the flag was set before. Only those summaries are
      // recorded, so RestoreHiddenMaps does not mark a map as purchased that was not.
      if (MapPackLackedInLobby(base, gri, summary) && SetBoolField(base, summary, "bHasPurchased", false) == 1) {
        g_lobby_maps.hidden_summaries.push_back(summary);
        if (!hidden.empty()) hidden += ", ";
        hidden += MapSummaryName(base, summary);
      }
    }
  }
  if (!hidden.empty()) Info("[Tolva online] The lobby's map list leaves out maps a player lacks: {}", hidden);
}

void RestoreHiddenMaps(std::uint8_t* base) {
  std::lock_guard lock(g_lobby_maps.hidden_mutex);
  for (std::uint32_t summary : g_lobby_maps.hidden_summaries) SetBoolField(base, summary, "bHasPurchased", true);
  g_lobby_maps.hidden_summaries.clear();
}

// Reads the game info object from the running function's PreGameGRI parameter and has it rebuild
// its map names. Only the side with authority over the object does so; on other machines the call
// returns without effect.
void RefreshLobbyMapList(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::int32_t param = ParamOffset(base, function, "PreGameGRI");
  if (param < 0) return;
  std::uint32_t gri = LoadU32(base, LoadU32(base, ctx.r4.u32 + kFrameLocals) + static_cast<std::uint32_t>(param));
  if (gri == 0 || GetIntField(base, gri, "Role") != kAuthorityRole) return;
  std::uint32_t refresh = FindInheritedFunction(base, ClassOf(base, gri), "RefreshAlphabeticalMapNames");
  if (refresh == 0) {
    Warn("[Tolva online] RefreshAlphabeticalMapNames not found; the lobby's map list is not rebuilt");
    return;
  }
  std::uint32_t locals = g_refresh_map_list_locals.Take(base);
  if (locals == 0) return;
  RunOnObject(ctx, base, gri, refresh, locals);
}

std::string VoteMaps(const std::uint8_t* base, std::uint32_t gri) {
  std::vector<std::string> maps;
  for (const char* field : kVoteMapFields) maps.push_back(StringOf(base, gri, field).value_or("?"));
  return fmt::format("{}", fmt::join(maps, ", "));
}

// Draws the vote's maps again when a player's newly known packs rule out one already on offer. It
// acts only on the authority's pre-game lobby, with the vote enabled, a known match mode and no
// winner yet.
void RedrawVoteForMapPacks(PPCContext& ctx, std::uint8_t* base, std::uint32_t pc) {
  std::uint32_t world = ObjectOf(base, pc, "WorldInfo");
  std::uint32_t gri = ObjectOf(base, world, "GRI");
  if (gri == 0) return;
  std::uint32_t gri_class = ClassOf(base, gri);
  if (ObjectName(base, gri_class) != "DunPreGameGRI" || GetIntField(base, gri, "Role") != kAuthorityRole ||
      GetBoolField(base, gri, "bGameVoteEnabled") != 1 || g_vote_match_mode.load() < 0) {
    return;
  }
  std::int32_t winner_at = ClassPropertyOffset(base, gri_class, "WinningMapName");
  // The word after the string's address is its length. A nonzero length means the vote already has
  // a winner, and drawing again would take the result away.
  if (winner_at < 0 || LoadU32(base, gri + static_cast<std::uint32_t>(winner_at) + 4) != 0) return;

  std::string lacked;
  for (const char* field : kVoteMapFields) {
    std::optional<std::string> map = StringOf(base, gri, field);
    if (!map) continue;
    std::uint32_t summary = MapSummaryNamed(*map);
    if (summary == 0 || !MapPackLackedInLobby(base, gri, summary)) continue;
    if (!lacked.empty()) lacked += ", ";
    lacked += *map;
  }
  if (lacked.empty()) return;

  std::uint32_t draw = FindInheritedFunction(base, gri_class, "InitializeMapSelectionInternal");
  std::int32_t mode = draw == 0 ? -1 : ParamOffset(base, draw, "MatchModeIdx");
  std::uint32_t locals = g_redraw_vote_locals.Take(base);
  if (draw == 0 || mode < 0 || locals == 0) {
    Warn("[Tolva online] The vote offers maps a player lacks ({}) and cannot be drawn again", lacked);
    return;
  }
  // The mode goes in as wide as its parameter is: a byte in the game's scripts.
  std::uint32_t mode_at = locals + static_cast<std::uint32_t>(mode);
  auto match_mode = static_cast<std::uint32_t>(g_vote_match_mode.load());
  // Guest memory is big-endian, so the width matters: mode 2 stored as a word is 00 00 00 02, and
  // a byte parameter at that address would read 0.
  if (ParamSize(base, draw, "MatchModeIdx") == 1) {
    rex::memory::Store<std::uint8_t>(base, mode_at, static_cast<std::uint8_t>(match_mode));
  } else {
    StoreU32(base, mode_at, match_mode);
  }
  Info("[Tolva online] The vote offers maps a player lacks ({}): drawing it again", lacked);
  // Both flags must be set before the draw runs, because the steps that check maps during it read
  // them. Leaving out recent maps is switched on afresh here, since SupportedMaps may have
  // switched it off in an earlier draw.
  g_vote_leaves_out_maps.store(true);
  g_drawing_vote_maps.store(true);
  RunOnObject(ctx, base, gri, draw, locals);
  g_drawing_vote_maps.store(false);
  if (spdlog::logger* log = rex::log::core(); log && log->should_log(spdlog::level::info)) {
    log->info("[Tolva online] The vote's maps: {}", VoteMaps(base, gri));
  }
}

void TellHostMapNotShared() {
  std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  // Limits both the log line and the notice. After one at 10000 ms, a call at 13000 ms is dropped
  // and one at 14000 ms goes through.
  if (now - g_lobby_maps.notice_at.load() < kNoticeIntervalMs) return;
  g_lobby_maps.notice_at.store(now);
  Info("[Tolva online] The host chose a map a player of the lobby lacks: telling the host");
  if (FLAGS_network_mode_storage_() == "online" && FLAGS_vastrel_live_storage_()) {
    rex::system::xam::vastrel::TellMapNotShared();
  }
}

// Runs the scene's OnCustomMapSelected with the highlighted map in place of the running function,
// and answers true when it did. On false nothing has been changed, so the caller can let the
// function run as usual.
bool ConfirmCustomMapWithReturn(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::uint32_t owner = LoadU32(base, function + kObjectOuter);
  if (ObjectName(base, owner) != "UIScene_PregameLobby") return false;
  int map = g_custom_map_id.load();
  if (map < 0 || !BoolPropertySet(base, ctx.r3.u32, "bIsInCustomMapSelection")) return false;
  std::uint32_t selected = FindClassFunction(base, owner, "OnCustomMapSelected");
  if (selected == 0) return false;
  std::uint32_t locals = g_custom_map_locals.Take(base);
  if (locals == 0) return false;
  StoreU32(base, locals, static_cast<std::uint32_t>(map));
  // The id is used up before the run, so the same highlighted map is not accepted a second time.
  // It is cleared only after the checks above, so a failed attempt keeps it.
  g_custom_map_id.store(-1);
  Info("[Tolva menus] Return accepts map {} in the pre-game lobby", map);
  RunInstead(ctx, base, selected, locals);
  return true;
}


}  // namespace tolva::script
