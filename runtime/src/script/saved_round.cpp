// Host migration's saved round: snapshots of a guest object's numbers, taken
// on every machine when migration begins and given back on the new host.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "log/log.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/sdk_flags.h"
#include "script/hooks.h"
#include "script/match.h"
#include "script/reflection.h"
#include "script/script.h"

namespace tolva::script {
namespace {

constexpr std::uint32_t kPropertyArrayDim = 0x40;
constexpr std::uint64_t kReplicatedFlag = 0x20;
// Longer static arrays are cut here: a property of 40 elements gives slots [0] to [15], and the
// rest is neither saved nor written.
constexpr std::uint32_t kMaxArrayElements = 16;
constexpr std::uint32_t kMaxTeams = 8;
constexpr std::uint32_t kMaxPlayers = 32;
// Snapshots still hold these numbers; it is the write in WriteSavedNumbers that passes over them.
// The names carry no index because that check strips it first.
constexpr std::string_view kNeverWritten[] = {"GameStatus", "Size", "NumPlayersAliveOnTeam", "TeamIndex"};

// A byte comes back widened with zeros, so slots of both widths compare as plain 32-bit words.
std::uint32_t ReadSlot(const std::uint8_t* base, std::uint32_t address, bool byte) {
  return byte ? rex::memory::Load<std::uint8_t>(base, address) : LoadU32(base, address);
}
// `byte` must match the width the slot was read with: a word store on a byte property would also
// overwrite the three bytes after it.
void WriteSlot(std::uint8_t* base, std::uint32_t address, bool byte, std::uint32_t bits) {
  if (byte) {
    rex::memory::Store<std::uint8_t>(base, address, static_cast<std::uint8_t>(bits));
  } else {
    StoreU32(base, address, bits);
  }
}

// The dynamic array property `name` of `object`: elements address and count; {0, 0} when missing.
std::pair<std::uint32_t, std::uint32_t> ArrayOf(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  if (offset < 0) return {0, 0};
  std::uint32_t at = object + static_cast<std::uint32_t>(offset);
  // The count is the word after the elements address. It is returned as read, so callers cap it
  // before they loop.
  return {LoadU32(base, at), LoadU32(base, at + 4)};
}

}  // namespace

SavedRound g_saved_round;

bool HostMigration() {
  return FLAGS_network_mode_storage_() == "online" && FLAGS_vastrel_live_storage_() && FLAGS_kitobj059_storage_();
}

// Walks from the object's own class up through its supers and takes int, float and byte properties
// as raw bits; the class named `stop` and those above it are left out. Slots hold absolute guest
// addresses, so RestoreNumbers can use them only for the same object at the same place. For
// another object, WriteSavedNumbers matches them by name.
std::vector<NumberSlot> SnapshotNumbers(const std::uint8_t* base, std::uint32_t object, std::string_view stop,
                                        bool replicated_only) {
  std::vector<NumberSlot> slots;
  if (object == 0) return slots;
  for (std::uint32_t cls = ClassOf(base, object); cls != 0; cls = LoadU32(base, cls + kStructSuper)) {
    if (ObjectName(base, cls) == stop) break;
    for (std::uint32_t field = LoadU32(base, cls + kStructChildren); field != 0;
         field = LoadU32(base, field + kFieldNext)) {
      std::string kind = ObjectName(base, ClassOf(base, field));
      bool byte = kind == "ByteProperty";
      if (!byte && kind != "IntProperty" && kind != "FloatProperty") continue;
      std::uint64_t flags = rex::memory::Load<std::uint64_t>(base, field + kPropertyFlags);
      if (replicated_only && (flags & kReplicatedFlag) == 0) continue;
      std::uint32_t dim = LoadU32(base, field + kPropertyArrayDim);
      // A dim of 0 counts as a single value, so the property still gets one slot.
      if (dim == 0) dim = 1;
      dim = std::min(dim, kMaxArrayElements);
      std::uint32_t width = byte ? 1 : 4;
      std::uint32_t first = object + LoadU32(base, field + kPropertyOffset);
      std::string name = ObjectName(base, field);
      for (std::uint32_t i = 0; i < dim; ++i) {
        std::uint32_t address = first + i * width;
        // Single values keep the bare name, while array elements get an index: "Score" with a dim
        // of 2 becomes "Score[0]" and "Score[1]". Both the keep list and the saved-round match
        // rely on this spelling.
        slots.push_back({address, dim == 1 ? name : fmt::format("{}[{}]", name, i), ReadSlot(base, address, byte),
                         byte});
      }
    }
  }
  return slots;
}

// Teams are keyed by their own TeamIndex, so a team can be found again even if its place in the
// array differs. The place serves as key when the class has no such property, and of two teams
// with one key the later stays.
std::map<int, std::uint32_t> GriTeams(const std::uint8_t* base, std::uint32_t gri) {
  std::map<int, std::uint32_t> teams;
  auto [elements, count] = ArrayOf(base, gri, "Teams");
  if (elements == 0) return teams;
  for (std::uint32_t i = 0; i < std::min(count, kMaxTeams); ++i) {
    std::uint32_t team = LoadU32(base, elements + 4 * i);
    // Empty entries are skipped without moving the others: with entry 0 empty, entry 1 still falls
    // back to key 1.
    if (team < kFirstObjectAddress) continue;
    std::int32_t index_at = ClassPropertyOffset(base, ClassOf(base, team), "TeamIndex");
    int key = index_at < 0 ? static_cast<int>(i)
                           : static_cast<std::int32_t>(LoadU32(base, team + static_cast<std::uint32_t>(index_at)));
    teams[key] = team;
  }
  return teams;
}

// Puts back each slot that differs from `before`, except those in `keep`, which are just logged.
// `keep` is compared with the full slot name, so an array element must be listed with its index.
void RestoreNumbers(std::uint8_t* base, const std::vector<NumberSlot>& before,
                    std::initializer_list<std::string_view> keep, std::string_view what) {
  std::string changes;
  for (const NumberSlot& slot : before) {
    std::uint32_t now = ReadSlot(base, slot.address, slot.byte);
    if (now == slot.bits) continue;
    bool kept = std::find(keep.begin(), keep.end(), slot.name) != keep.end();
    // Values are logged as raw bits in decimal: a float of 1.0 shows as 1065353216.
    changes += fmt::format(" {} {}->{}{};", slot.name, slot.bits, now, kept ? " (kept)" : "");
    if (!kept) WriteSlot(base, slot.address, slot.byte, slot.bits);
  }
  Info("[Tolva online] Host migration: {} changed (raw values, put back unless kept):{}", what,
       changes.empty() ? " nothing" : changes);
}

// Takes a fresh snapshot of `object` for its current addresses and copies in the saved bits of the
// slot with the same name. Numbers without a saved partner stay as they are. Returns the list of
// changes, empty when nothing was written.
std::string WriteSavedNumbers(std::uint8_t* base, std::uint32_t object, const std::vector<NumberSlot>& saved) {
  std::string changes;
  for (const NumberSlot& slot : SnapshotNumbers(base, object, "Info", true)) {
    // "Size[2]" is checked as "Size"; without a bracket, find gives npos and substr keeps the
    // whole name.
    std::string_view base_name = std::string_view(slot.name).substr(0, slot.name.find('['));
    if (std::find(std::begin(kNeverWritten), std::end(kNeverWritten), base_name) != std::end(kNeverWritten)) {
      continue;
    }
    auto match = std::find_if(saved.begin(), saved.end(), [&](const NumberSlot& s) { return s.name == slot.name; });
    if (match == saved.end() || match->bits == slot.bits) continue;
    WriteSlot(base, slot.address, slot.byte, match->bits);
    changes += fmt::format(" {} {:08X}->{:08X};", slot.name, slot.bits, match->bits);
  }
  return changes;
}

void SaveRound(std::uint8_t* base, std::uint32_t world) {
  std::int32_t gri_at = world == 0 ? -1 : ClassPropertyOffset(base, ClassOf(base, world), "GRI");
  std::uint32_t gri = gri_at < 0 ? 0 : LoadU32(base, world + static_cast<std::uint32_t>(gri_at));
  // This also covers a null world or an absent property, since both leave `gri` at 0. Returning
  // before the reset below leaves an earlier save untouched.
  if (gri < kFirstObjectAddress) {
    if (spdlog::logger* log = rex::log::core()) {
      log->warn("[Tolva online] Host migration: no GRI, the round is not saved");
    }
    return;
  }
  // Starting from an empty value keeps teams and players of an earlier save out of this one.
  g_saved_round = SavedRound{};
  g_saved_round.valid = true;
  g_saved_round.gri = SnapshotNumbers(base, gri, "Info", true);
  for (auto [index, team] : GriTeams(base, gri)) {
    g_saved_round.teams[index] = SnapshotNumbers(base, team, "Info", true);
  }
  std::string players;
  auto [elements, count] = ArrayOf(base, gri, "PRIArray");
  if (elements != 0) {
    for (std::uint32_t i = 0; i < std::min(count, kMaxPlayers); ++i) {
      std::uint32_t pri = LoadU32(base, elements + 4 * i);
      if (pri < kFirstObjectAddress) continue;
      std::uint32_t pri_class = ClassOf(base, pri);
      std::int32_t name_at = ClassPropertyOffset(base, pri_class, "PlayerName");
      std::int32_t team_at = ClassPropertyOffset(base, pri_class, "Team");
      std::uint32_t team = team_at < 0 ? 0 : LoadU32(base, pri + static_cast<std::uint32_t>(team_at));
      std::int32_t index_at = team < kFirstObjectAddress ? -1 : ClassPropertyOffset(base, ClassOf(base, team), "TeamIndex");
      // Players without a readable team get no entry at all, rather than one with a made-up index.
      if (name_at < 0 || index_at < 0) continue;
      std::string name = FStringText(base, pri + static_cast<std::uint32_t>(name_at));
      auto index = static_cast<std::int32_t>(LoadU32(base, team + static_cast<std::uint32_t>(index_at)));
      // The player's name is the key, as guest addresses mean nothing on another machine. Players
      // who share a name share one entry, and the last one read sets it.
      g_saved_round.player_teams[name] = index;
      players += fmt::format(" {} {};", name, index);
    }
  }
  Info("[Tolva online] Host migration: the round saved ({} values of the GRI, {} teams); players' "
       "teams:{}",
       g_saved_round.gri.size(), g_saved_round.teams.size(), players);
}

}  // namespace tolva::script
