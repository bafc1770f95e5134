// The party panel, teams and reservations in live mode: the service decides
// who plays on which team, and the game's lobby, reservation answers and
// party panel follow it.
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "script/calls.h"
#include "script/clock.h"
#include "script/hooks.h"
#include "script/party.h"
#include "script/party_state.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script/vastrel.h"

namespace tolva::script {

namespace detail {
// Makes the guest's lobby follow the teams set by the service. On the host, ids and names are
// noted from the running game, and lobby players are moved to their teams. Reservation questions
// run the game's function first and then replace its answer, using the noted names to tie an id to
// a team. The panel part rebuilds when teams differ from those last seen, and edits the slot array
// in guest memory. These steps share one state object; noting and placing each have their own
// two-second timer.
MatchPlayers g_match_players;
}  // namespace detail
using detail::g_match_players;

namespace {

namespace vastrel = rex::system::xam::vastrel;

// Bounds the loops over guest arrays, whose counts come from guest memory.
constexpr std::uint32_t kMaxPlayers = 32;
constexpr int kMaxPlacedPerTeam = 5;
constexpr int kHuntPlaylist = 17;
constexpr std::uint8_t kPlayerSlot = 1;
constexpr auto kCheckEvery = std::chrono::seconds(2);

LocalsArea g_team_locals{128};
LocalsArea g_panel_locals{64};

// True (and the time noted) when `last` is unset or at least 2 seconds old.
bool Due(std::optional<Clock::time_point>& last) {
  Clock::time_point now = Now();
  // A refused call leaves the time alone, so frequent calls cannot hold the work off. Noted at
  // 10.0 s, a call at 11.9 s is refused and one at 12.0 s passes.
  if (last && now - *last < kCheckEvery) return false;
  last = now;
  return true;
}

// The object held in `object`'s property `name`; 0 when missing or no object.
std::uint32_t ObjectProperty(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  if (offset < 0) return 0;
  std::uint32_t value = LoadU32(base, object + static_cast<std::uint32_t>(offset));
  // A value too small to be an object's address becomes 0, so callers have a single value to test.
  return value < kFirstObjectAddress ? 0 : value;
}

// The address and count as they were when read. Do not keep them across a guest call, which may
// grow or move the array.
struct GuestArray {
  std::uint32_t data = 0;
  std::uint32_t count = 0;
};

// `object`'s dynamic array property `name`; nullopt when the class lacks it.
std::optional<GuestArray> ArrayProperty(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  if (offset < 0) return std::nullopt;
  std::uint32_t at = object + static_cast<std::uint32_t>(offset);
  return GuestArray{LoadU32(base, at), LoadU32(base, at + 4)};
}

// The players' replication infos of a replication info's PRIArray (at most 32).
std::optional<std::vector<std::uint32_t>> PlayersOf(const std::uint8_t* base, std::uint32_t gri) {
  std::optional<GuestArray> array = ArrayProperty(base, gri, "PRIArray");
  if (!array) return std::nullopt;
  std::vector<std::uint32_t> out;
  std::uint32_t n = std::min(array->count, kMaxPlayers);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t pri = LoadU32(base, array->data + 4 * i);
    // Entries without an object are skipped, so positions in the result need not match the guest
    // array. An empty list is still an answer; nullopt means that the property is missing.
    if (pri >= kFirstObjectAddress) out.push_back(pri);
  }
  return out;
}

// Empty both for a missing property and for an empty name; PlaceVastrelTeams therefore tests for
// the property itself.
std::string PlayerNameOf(const std::uint8_t* base, std::uint32_t pri) {
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, pri), "PlayerName");
  return offset < 0 ? std::string() : FStringText(base, pri + static_cast<std::uint32_t>(offset));
}

// The game team index of a player replication info; -1 without a team.
int TeamOf(const std::uint8_t* base, std::uint32_t pri) {
  std::uint32_t team = ObjectProperty(base, pri, "Team");
  if (team == 0) return -1;
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, team), "TeamIndex");
  return offset < 0 ? -1 : static_cast<int>(LoadU32(base, team + static_cast<std::uint32_t>(offset)));
}

// A service name is matched by the part before its last '#'.
std::string ServiceName(const std::string& name) {
  // Searches from the end because the name may hold a '#' itself: Ana#B#12 gives Ana#B. A name
  // without one is used whole.
  std::size_t hash = name.rfind('#');
  return hash == std::string::npos ? name : name.substr(0, hash);
}

// In playlist 17 the game's team numbers are one higher than the service's: service team 0 is game
// team 1. In other playlists they are equal. VastrelTeamOf is the inverse and gives -1 for game
// team 0 in that playlist, so its result needs a range check.
int GameTeamOf(int team) { return g_lobby_playlist.load() == kHuntPlaylist ? team + 1 : team; }
int VastrelTeamOf(int team) { return g_lobby_playlist.load() == kHuntPlaylist ? team - 1 : team; }

// The service lists players by name, but a reservation question carries an id; this fills the map
// between the two. Entries are added or renamed here and stay when a player leaves, until
// NoteMatchPlayers clears them all.
void NotePlayersOf(const std::uint8_t* base, std::uint32_t game) {
  std::uint32_t gri = ObjectProperty(base, game, "GameReplicationInfo");
  if (gri == 0) return;
  std::optional<std::vector<std::uint32_t>> players = PlayersOf(base, gri);
  if (!players) return;
  std::lock_guard lock(g_match_players.mutex);
  for (std::uint32_t pri : *players) {
    std::uint32_t cls = ClassOf(base, pri);
    std::int32_t name_at = ClassPropertyOffset(base, cls, "PlayerName");
    std::int32_t id_at = ClassPropertyOffset(base, cls, "UniqueId");
    if (name_at < 0 || id_at < 0) continue;
    auto id = rex::memory::Load<std::uint64_t>(base, pri + static_cast<std::uint32_t>(id_at));
    if (id == 0) continue;
    std::string name = FStringText(base, pri + static_cast<std::uint32_t>(name_at));
    // try_emplace leaves an existing entry alone, so a changed name is written below. Only a new
    // id is logged.
    auto [it, inserted] = g_match_players.names.try_emplace(id, name);
    if (inserted) {
      Info("[Tolva online] Match player {} noted for Vastrel's teams", name);
    } else {
      it->second = name;
    }
  }
}

// Returns a copy made under the lock; an empty text means that the id has no name yet.
std::string NotedName(std::uint64_t id) {
  std::lock_guard lock(g_match_players.mutex);
  auto it = g_match_players.names.find(id);
  return it == g_match_players.names.end() ? std::string() : it->second;
}

// "PartySlotData" among the members of `cls` and its supers, nearest first.
std::uint32_t FindSlotStruct(const std::uint8_t* base, std::uint32_t cls) {
  // A class's list holds its own members, linked through kFieldNext, while inherited ones hang on
  // the supers; hence the two loops.
  for (; cls != 0; cls = LoadU32(base, cls + kStructSuper)) {
    for (std::uint32_t field = LoadU32(base, cls + kStructChildren); field != 0;
         field = LoadU32(base, field + kFieldNext)) {
      if (ObjectName(base, field) == "PartySlotData") return field;
    }
  }
  return 0;
}

// An offset of -1 marks a member that was not found, and callers test those they need. The host
// mark is one bit of a word, so it needs a mask as well as an offset.
struct SlotLayout {
  std::uint32_t size = 0;  // one element, computed from the members
  std::int32_t host = -1;
  std::uint32_t host_mask = 0;
  std::int32_t type = -1;
  std::int32_t pri = -1;
};

// Reads the members' offsets from the guest's own type data, so no offset in a slot is fixed here.
// The element size matters most: an error in it would shift every slot after the first.
SlotLayout LayoutOf(const std::uint8_t* base, std::uint32_t slot_struct) {
  SlotLayout layout;
  std::uint32_t end = 0;
  for (std::uint32_t member = LoadU32(base, slot_struct + kStructChildren); member != 0;
       member = LoadU32(base, member + kFieldNext)) {
    std::uint32_t offset = LoadU32(base, member + kPropertyOffset);
    std::string kind = ObjectName(base, ClassOf(base, member));
    // Array and string members take a 12-byte header, a byte takes 1, and other kinds are counted
    // as 4.
    std::uint32_t size = kind == "ArrayProperty" || kind == "StrProperty" ? 12 : kind == "ByteProperty" ? 1 : 4;
    end = std::max(end, offset + size);
    std::string name = ObjectName(base, member);
    if (name == "bIsPartyHost") {
      layout.host = static_cast<std::int32_t>(offset);
      layout.host_mask = LoadU32(base, member + kBoolPropertyMask);
    } else if (name == "SlotType") {
      layout.type = static_cast<std::int32_t>(offset);
    } else if (name == "PRI") {
      layout.pri = static_cast<std::int32_t>(offset);
    }
  }
  // Rounded up to whole words: members ending at 45 give 48. A struct without members gives 0,
  // which the callers refuse.
  layout.size = (end + 3) & ~3u;
  return layout;
}

}  // namespace

void NoteMatchPlayers(PPCContext& ctx, std::uint8_t* base) {
  if (!Due(g_match_players.noted_at)) return;
  vastrel::Status status = vastrel::GetStatus();
  if (!status.in_match || !status.host) {
    // The names belong to a match this player hosts, so they are dropped as soon as that no longer
    // holds.
    g_match_players.noted_game.store(0);
    std::lock_guard lock(g_match_players.mutex);
    g_match_players.names.clear();
    return;
  }
  std::uint32_t input = ctx.r3.u32;
  std::uint32_t game = WorldGame(base, input, "");
  bool in_lobby = game != 0 && WorldGame(base, input, "PreGameLobbyGame") != 0;
  vastrel::RefreshMatchTeams(in_lobby);
  // Kept for AnswerReservationFromVastrel, which notes the players again when it meets an id
  // without a name.
  g_match_players.noted_game.store(game);
  if (game != 0) NotePlayersOf(base, game);
}

// Moves players by running the game's own ChangeTeam; nothing here writes a team directly. The
// outcome of a call is not checked at once: the next pass reads the teams anew and tries again for
// a player who is still elsewhere.
void PlaceVastrelTeams(PPCContext& ctx, std::uint8_t* base) {
  // Tested before the timer, so calls without a lobby playlist do not use up the two seconds.
  if (g_lobby_playlist.load() < 0) return;
  if (!Due(g_match_players.party_teams_checked)) return;
  vastrel::Status status = vastrel::GetStatus();
  if (!status.in_match || !status.host) return;
  std::uint32_t game = WorldGame(base, ctx.r3.u32, "PreGameLobbyGame");
  if (game == 0) return;
  vastrel::Teams teams = vastrel::MatchTeams();
  if (teams.empty()) return;

  std::uint32_t change_team = FindInheritedFunction(base, ClassOf(base, game), "ChangeTeam");
  std::int32_t other_at = change_team == 0 ? -1 : ParamOffset(base, change_team, "Other");
  std::int32_t n_at = change_team == 0 ? -1 : ParamOffset(base, change_team, "N");
  std::uint32_t gri = ObjectProperty(base, game, "GameReplicationInfo");
  std::optional<std::vector<std::uint32_t>> pris = gri == 0 ? std::nullopt : PlayersOf(base, gri);
  // The rest relies on both parameters and the player list, so it all has to be found before
  // anyone is moved.
  if (other_at < 0 || n_at < 0 || !pris) return;

  struct Player {
    std::string name;
    std::uint32_t controller = 0;
    int team = -1;
  };
  std::vector<Player> players;
  for (std::uint32_t pri : *pris) {
    std::uint32_t cls = ClassOf(base, pri);
    std::int32_t owner_at = ClassPropertyOffset(base, cls, "Owner");
    if (ClassPropertyOffset(base, cls, "PlayerName") < 0 || owner_at < 0) continue;
    players.push_back({PlayerNameOf(base, pri), LoadU32(base, pri + static_cast<std::uint32_t>(owner_at)),
                       TeamOf(base, pri)});
  }

  std::set<std::string> placed;
  for (const auto& team : teams) {
    for (const std::string& name : team) placed.insert(ServiceName(name));
  }
  // Counts players whom the service has placed and who already have a team. Someone the service
  // does not list takes up no place in this count.
  std::map<int, int> sizes;
  for (const Player& p : players) {
    if (p.team >= 0 && placed.contains(p.name)) ++sizes[p.team];
  }

  // Guest words are stored high byte first. Writing team 1 as a word into a one-byte parameter
  // would put 0 there, so the width has to match.
  bool one_byte = ParamSize(base, change_team, "N") == 1;
  for (std::size_t t = 0; t < teams.size(); ++t) {
    int target = GameTeamOf(static_cast<int>(t));
    for (const std::string& listed : teams[t]) {
      std::string name = ServiceName(listed);
      for (Player& p : players) {
        if (p.name != name) continue;
        if (p.controller < kFirstObjectAddress || p.team == target) continue;
        // The player waits for a later pass. With teams of 5 and 4, someone must first go from the
        // full team to the other, making 4 and 5, before another can come the opposite way; the
        // list order decides whether both fit in one pass.
        if (sizes[target] >= kMaxPlacedPerTeam) break;
        std::uint32_t locals = g_team_locals.Take(base);
        if (locals == 0) return;
        StoreU32(base, locals + static_cast<std::uint32_t>(other_at), p.controller);
        auto n = locals + static_cast<std::uint32_t>(n_at);
        if (one_byte) {
          rex::memory::Store<std::uint8_t>(base, n, static_cast<std::uint8_t>(target));
        } else {
          StoreU32(base, n, static_cast<std::uint32_t>(target));
        }
        RunOnObject(ctx, base, game, change_team, locals);
        // Counts and team are brought up to date at once, because later names in this pass are
        // checked against them.
        if (p.team >= 0) --sizes[p.team];
        ++sizes[target];
        Info("[Tolva online] {} goes to team {} in the lobby, as Vastrel placed them", p.name, target);
        p.team = target;
      }
    }
  }
}

// Answers one of two questions: which team a player is on, or how many players a team holds. Any
// function not named GetTeamForCurrentPlayer is taken as the second. Where the service has no
// teams, or none with that number, the game's own answer stands.
void AnswerReservationFromVastrel(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  auto& logged = g_match_players.logged_answers;
  // The result address and the parameters are read before the game's function runs, since it gets
  // the same context and may change the registers.
  std::uint32_t result = ctx.r5.u32;
  std::uint32_t locals = LoadU32(base, ctx.r4.u32 + kFrameLocals);
  bool per_player = ObjectName(base, function) == "GetTeamForCurrentPlayer";
  std::int32_t param = ParamOffset(base, function, per_player ? "PlayerID" : "TeamIdx");
  std::uint64_t player = 0;
  int team_asked = -1;
  if (param >= 0) {
    std::uint32_t at = locals + static_cast<std::uint32_t>(param);
    if (per_player) {
      player = rex::memory::Load<std::uint64_t>(base, at);
    } else {
      team_asked = static_cast<int>(LoadU32(base, at));
    }
  }

  // Runs first so that its answer is already in place; the code below overwrites it or leaves it.
  __imp__sub_822DF9E0(ctx, base);

  vastrel::Teams teams = vastrel::MatchTeams();
  if (result == 0 || param < 0 || teams.empty()) return;
  auto game_answer = static_cast<std::int32_t>(LoadU32(base, result));

  if (!per_player) {
    // In playlist 17 a question about team 1 reads teams[0].
    int vt = VastrelTeamOf(team_asked);
    if (vt < 0 || vt >= static_cast<int>(teams.size())) return;
    auto size = static_cast<std::int32_t>(teams[static_cast<std::size_t>(vt)].size());
    StoreU32(base, result, static_cast<std::uint32_t>(size));
    auto key = static_cast<std::uint64_t>(static_cast<std::int64_t>(team_asked));
    // The map remembers the last answer logged for each key, a team number here and a player id
    // further down, so a repeated question adds a line only when the answer changes.
    auto [it, inserted] = logged.try_emplace(key, size);
    if (inserted || it->second != size) {
      it->second = size;
      Info("[Tolva online] Team {} holds {} players, as Vastrel placed them (the beacon said {})", team_asked,
           size, game_answer);
    }
    return;
  }

  if (player == 0) return;
  std::string name = NotedName(player);
  std::uint32_t noted = g_match_players.noted_game.load();
  // The noted address may be stale by now, so its class name is tested before players are read
  // from it. This covers a player who joined after the last noting.
  if (name.empty() && noted >= kFirstObjectAddress &&
      ObjectName(base, ClassOf(base, noted)).find("Game") != std::string::npos) {
    NotePlayersOf(base, noted);
    name = NotedName(player);
  }

  int found = -1;
  if (!name.empty()) {
    for (std::size_t t = 0; t < teams.size() && found < 0; ++t) {
      for (const std::string& listed : teams[t]) {
        if (ServiceName(listed) == name) {
          found = static_cast<int>(t);
          break;
        }
      }
    }
  }
  auto log_once = [&](std::int32_t value) {
    auto [it, inserted] = logged.try_emplace(player, value);
    if (!inserted && it->second == value) return false;
    it->second = value;
    return true;
  };
  int t = found;
  if (found >= 0) {
    if (log_once(found)) {
      Info("[Tolva online] {} is on team {}, as Vastrel placed them (the beacon said {})", name, GameTeamOf(found),
           game_answer);
    }
  } else {
    // Takes the smallest team. A later one must be strictly smaller to win, so sizes 3 and 2 give
    // team 1, and 2 and 2 give team 0.
    t = 0;
    for (std::size_t i = 1; i < teams.size(); ++i) {
      if (teams[i].size() < teams[static_cast<std::size_t>(t)].size()) t = static_cast<int>(i);
    }
    // Asks for newer teams, so a later question about this player may find the real one; the
    // present question is still answered with the stand-by team.
    vastrel::RefreshMatchTeams(std::nullopt);
    // Adding 100 keeps a stand-by team apart from a real one: 101 is logged for stand-by team 1,
    // and a real team 1 afterwards still counts as a change.
    if (log_once(t + 100)) {
      Warn("[Tolva online] Vastrel has no team for {} yet: team {}, the one with fewer players (the beacon said {})",
           name.empty() ? fmt::format("player {:016X}", player) : name, GameTeamOf(t), game_answer);
    }
  }
  // Both branches hold the service's numbering, so it is turned into the game's here.
  StoreU32(base, result, static_cast<std::uint32_t>(GameTeamOf(t)));
}

void RedrawPartyPanel(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t& last_panel = g_match_players.last_panel;
  std::map<std::uint32_t, std::int32_t>& last_teams = g_match_players.last_teams;
  if (!LiveMode() || !vastrel::GetStatus().in_match) return;
  std::uint32_t panel = LoadU32(base, ctx.r4.u32 + kFrameObject);
  if (panel < kFirstObjectAddress) return;
  std::uint32_t gri = ObjectProperty(base, panel, "PreGameGRI");
  if (gri == 0) return;
  std::optional<std::vector<std::uint32_t>> pris = PlayersOf(base, gri);
  if (!pris) return;
  std::map<std::uint32_t, std::int32_t> teams;
  for (std::uint32_t pri : *pris) teams[pri] = TeamOf(base, pri);

  const char* reason = nullptr;
  std::vector<std::uint32_t> moved;
  // Only an earlier look at the same panel is compared. The loop walks the old teams, so a
  // newcomer alone is no reason to rebuild. If A goes from 0 to 1 and B leaves, A is in the moved
  // list, and the reason given is the team change whichever comes first.
  if (panel == last_panel && !last_teams.empty()) {
    for (const auto& [pri, team] : last_teams) {
      auto now = teams.find(pri);
      if (now == teams.end()) {
        if (reason == nullptr) reason = "a player left";
      } else if (now->second != team) {
        reason = "a player changed team";
        moved.push_back(pri);
      }
    }
  }
  // Stored before the rebuild is tried, so one change is acted on once. A step that fails below is
  // not repeated until the next change.
  last_panel = panel;
  last_teams = teams;
  if (reason == nullptr) return;

  std::uint32_t cls = ClassOf(base, panel);
  std::uint32_t rebuild = FindInheritedFunction(base, cls, "RebuildPartyList");
  if (rebuild == 0) {
    Warn("[Tolva online] RebuildPartyList not found; the lobby's party panel is not drawn again");
    return;
  }
  Info("[Tolva online] In the lobby {}: its party panel is built again", reason);
  // The panel is told of each moved player before it is rebuilt. Without the callback or its PRI1
  // parameter the rebuild still runs.
  std::uint32_t callback = FindInheritedFunction(base, cls, "TeamChangeOccuredCallback");
  std::int32_t pri_at = callback == 0 ? -1 : ParamOffset(base, callback, "PRI1");
  if (pri_at >= 0) {
    for (std::uint32_t pri : moved) {
      std::uint32_t locals = g_panel_locals.Take(base);
      if (locals == 0) return;
      StoreU32(base, locals + static_cast<std::uint32_t>(pri_at), pri);
      RunOnObject(ctx, base, panel, callback, locals);
    }
  }
  std::uint32_t locals = g_panel_locals.Take(base);
  if (locals == 0) return;
  RunOnObject(ctx, base, panel, rebuild, locals);
}

// Edits the slots in place and draws nothing itself. If the list, the slot type or the host mark
// cannot be found, the slots stay as they are.
void ClearPartyHostMarks(std::uint8_t* base, std::uint32_t panel) {
  std::uint32_t cls = ClassOf(base, panel);
  if (cls == 0) return;
  std::int32_t list_at = ClassPropertyOffset(base, cls, "SlotList");
  std::uint32_t slot_struct = list_at < 0 ? 0 : FindSlotStruct(base, cls);
  if (slot_struct == 0) return;
  SlotLayout layout = LayoutOf(base, slot_struct);
  if (layout.host < 0 || layout.size == 0) return;
  std::uint32_t data = LoadU32(base, panel + static_cast<std::uint32_t>(list_at));
  std::uint32_t count = LoadU32(base, panel + static_cast<std::uint32_t>(list_at) + 4);
  if (data == 0 || count == 0) return;
  for (std::uint32_t i = 0; i < std::min(count, kMaxPlayers); ++i) {
    // With elements of 48 bytes and the host word at 8, slot 2 has its word at data + 104.
    std::uint32_t at = data + i * layout.size + static_cast<std::uint32_t>(layout.host);
    // Other flags may share this word, so only the host bit is cleared.
    StoreU32(base, at, LoadU32(base, at) & ~layout.host_mask);
  }
}

// Sorts each team's run of slots apart, so no one changes team: with 2 teams of 5, slots 0 to 4
// and 5 to 9. Slots that hold no player keep their place, so B, empty, A becomes A, empty, B.
void SortPartySlotsByName(std::uint8_t* base, std::uint32_t panel) {
  std::uint32_t cls = ClassOf(base, panel);
  if (cls == 0) return;
  std::int32_t list_at = ClassPropertyOffset(base, cls, "SlotList");
  std::int32_t teams_at = ClassPropertyOffset(base, cls, "NumTeams");
  std::int32_t per_team_at = ClassPropertyOffset(base, cls, "NumPlayersPerTeam");
  if (list_at < 0 || teams_at < 0 || per_team_at < 0) return;
  std::uint32_t slot_struct = FindSlotStruct(base, cls);
  if (slot_struct == 0) return;
  SlotLayout layout = LayoutOf(base, slot_struct);
  // This and the range checks below come before the first write, so odd values leave the list
  // untouched. A team count of 0 is taken as one team.
  if (layout.type < 0 || layout.pri < 0 || layout.size < 1 || layout.size > 256) return;

  std::uint32_t teams = LoadU32(base, panel + static_cast<std::uint32_t>(teams_at));
  if (teams > 4) return;
  teams = std::max(teams, 1u);
  std::uint32_t per_team = LoadU32(base, panel + static_cast<std::uint32_t>(per_team_at));
  if (per_team < 1 || per_team > 16) return;
  std::uint32_t data = LoadU32(base, panel + static_cast<std::uint32_t>(list_at));
  std::uint32_t count = LoadU32(base, panel + static_cast<std::uint32_t>(list_at) + 4);
  if (data == 0) return;

  struct Slot {
    std::uint32_t at;
    std::vector<std::uint8_t> bytes;
    std::string name;
  };
  for (std::uint32_t k = 0; k < teams; ++k) {
    // The last run may be cut short by the slot count or by the limit of 32; a run that starts
    // past the end is empty.
    std::uint32_t end = std::min({(k + 1) * per_team, count, kMaxPlayers});
    std::vector<Slot> slots;
    for (std::uint32_t i = k * per_team; i < end; ++i) {
      std::uint32_t at = data + i * layout.size;
      std::uint32_t pri = LoadU32(base, at + static_cast<std::uint32_t>(layout.pri));
      if (rex::memory::Load<std::uint8_t>(base, at + static_cast<std::uint32_t>(layout.type)) != kPlayerSlot ||
          pri < kFirstObjectAddress) {
        continue;
      }
      // The whole element is copied out, because writing in sorted order would otherwise overwrite
      // slots still to be read.
      slots.push_back({at, std::vector<std::uint8_t>(base + at, base + at + layout.size), PlayerNameOf(base, pri)});
    }
    if (slots.size() < 2) continue;
    std::vector<std::uint32_t> places;
    // Collected before the sort, which carries each slot's own address along with it. These stay
    // in list order.
    for (const Slot& s : slots) places.push_back(s.at);
    // Compares bytes, so capitals come before small letters. Equal names keep their order, so
    // sorting again changes nothing.
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.name < b.name; });
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // String and array headers move with their element. Each element lands in exactly one place,
      // so no two slots end up sharing a guest buffer that belonged to one.
      std::copy(slots[i].bytes.begin(), slots[i].bytes.end(), base + places[i]);
    }
  }
}


}  // namespace tolva::script
