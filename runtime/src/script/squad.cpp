/*
 * Reads pawns, controllers and call parameters straight from guest memory and turns them into log
 * text, writing nothing back. Side comes from the pawn's class and team from the controller's
 * replication info; OwnSide joins the two, and both the enemy-choice and the damage checks rest on
 * it. The pawn and default-command notes remember what they last logged per controller, in two
 * maps under one mutex, and stay silent until that changes. Log text is built after the mutex is
 * released. SameSideDamage hands its text to the caller instead of logging it.
 */
#include "script/squad.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "rex/logging.h"
#include "script/reflection.h"

namespace tolva::script {

namespace detail {
// Counts the hits left out of the log too, so the total in a described hit is the true one.
std::atomic<std::uint32_t> g_same_side_hits{0};
}  // namespace detail

namespace {

constexpr std::uint32_t kHitsAllDescribed = 50;
constexpr std::uint32_t kHitsDescribedEvery = 100;

std::mutex g_squad_mutex;
// Player controller address to the pawn address and team index last logged for it.
std::unordered_map<std::uint32_t, std::pair<std::uint32_t, int>> g_player_pawns;
// AI controller address to the command last logged for it, where 0 stands for None.
std::unordered_map<std::uint32_t, std::uint32_t> g_default_commands;

bool IsObject(std::uint32_t address) { return address >= kFirstObjectAddress; }

std::string ClassName(const std::uint8_t* base, std::uint32_t object) {
  return ObjectName(base, ClassOf(base, object));
}

std::uint32_t PawnOf(const std::uint8_t* base, std::uint32_t controller) {
  return ObjectField(base, controller, Slot::kPawn, "Pawn");
}

// A word parameter of the running call; nullopt when the function lacks it.
std::optional<std::uint32_t> ParamWord(const std::uint8_t* base, std::uint32_t function,
                                       std::uint32_t frame, const char* name) {
  // The offset is relative to the locals block, whose address is itself stored in the frame, hence
  // the two loads.
  std::int32_t offset = ParamOffset(base, function, name);
  if (offset < 0) return std::nullopt;
  return LoadU32(base, LoadU32(base, frame + kFrameLocals) + static_cast<std::uint32_t>(offset));
}

}  // namespace

const char* SideName(Side side) {
  switch (side) {
    case Side::kHuman: return "Human";
    case Side::kGrell: return "Grell";
    default: return "none";
  }
}

Side PawnSide(const std::uint8_t* base, std::uint32_t pawn) {
  if (!IsObject(pawn)) return Side::kNone;
  std::uint32_t cls = ClassOf(base, pawn);
  if (ClassIs(base, cls, "DunPawn_HumanDun")) return Side::kHuman;
  if (ClassIs(base, cls, "DunPawn_GrellBase")) return Side::kGrell;
  return Side::kNone;
}

std::uint32_t PawnController(const std::uint8_t* base, std::uint32_t pawn) {
  return ObjectField(base, pawn, Slot::kController, "Controller");
}

bool IsPlayerController(const std::uint8_t* base, std::uint32_t controller) {
  return IsObject(controller) && ClassIs(base, ClassOf(base, controller), "PlayerController");
}

int ControllerTeam(const std::uint8_t* base, std::uint32_t controller) {
  std::uint32_t info = ObjectField(base, controller, Slot::kPlayerReplicationInfo, "PlayerReplicationInfo");
  std::uint32_t team = ObjectField(base, info, Slot::kTeam, "Team");
  if (!IsObject(team)) return -1;
  std::int32_t index = IntField(base, team, Slot::kTeamIndex, "TeamIndex");
  // INT32_MIN is taken as "no index" and folded into the same -1 that a controller without a team
  // gets.
  return index == INT32_MIN ? -1 : index;
}

// Two separate tests: the pawns' classes give the same side, or the target belongs to a player
// whose team equals the AI's. The second also works when the AI has no pawn. A target that is the
// AI's own pawn never counts.
bool OwnSide(const std::uint8_t* base, std::uint32_t ai, std::uint32_t pawn, std::uint32_t target) {
  if (!IsObject(target) || target == pawn) return false;
  if (IsObject(pawn)) {
    Side side = PawnSide(base, pawn);
    // Two pawns of no known side must not match each other, so kNone is ruled out first.
    if (side != Side::kNone && PawnSide(base, target) == side) return true;
  }
  std::uint32_t owner = PawnController(base, target);
  if (!IsObject(owner) || !IsPlayerController(base, owner)) return false;
  int team = ControllerTeam(base, ai);
  // Without the check for a negative, two controllers without a team would both give -1 and pass
  // as team mates.
  return team >= 0 && team == ControllerTeam(base, owner);
}

std::string DescribePawn(const std::uint8_t* base, std::uint32_t pawn) {
  if (!IsObject(pawn)) return "None";
  std::uint32_t controller = PawnController(base, pawn);
  std::string kind = !IsObject(controller)              ? "no controller"
                     : IsPlayerController(base, controller) ? "player"
                                                           : ClassName(base, controller);
  return fmt::format("{} ({}, team {}, {})", ClassName(base, pawn), SideName(PawnSide(base, pawn)),
                     ControllerTeam(base, controller), kind);
}

void NotePlayerPawn(const std::uint8_t* base, std::uint32_t pc) {
  std::pair<std::uint32_t, int> now{PawnOf(base, pc), ControllerTeam(base, pc)};
  {
    std::lock_guard lock(g_squad_mutex);
    // A new controller starts as pawn 0 and team 0, so its first call logs unless it has exactly
    // those values. A controller with neither pawn nor team gives team -1 and is logged.
    std::pair<std::uint32_t, int>& last = g_player_pawns.try_emplace(pc, 0u, 0).first->second;
    if (last == now) return;
    last = now;
  }
  if (spdlog::logger* log = rex::log::core()) {
    log->info("[Tolva pawn] Player controller {:08X} ({}): character {}, team {}", pc,
              ClassName(base, pc), DescribePawn(base, now.first), now.second);
  }
}

void NoteEnemyChoice(const std::uint8_t* base, std::uint32_t function, std::uint32_t frame,
                     std::uint32_t ai) {
  std::optional<std::uint32_t> enemy = ParamWord(base, function, frame, "NewEnemy");
  if (!enemy) return;
  std::uint32_t pawn = PawnOf(base, ai);
  if (!OwnSide(base, ai, pawn, *enemy)) return;
  if (spdlog::logger* log = rex::log::core()) {
    log->warn("[Tolva squad] {} chooses an enemy of its own side: {}", DescribePawn(base, pawn),
              DescribePawn(base, *enemy));
  }
}

// Hits by player controllers, hits without an instigator and hits on the attacker's own pawn give
// an empty string and are not counted.
std::string SameSideDamage(const std::uint8_t* base, std::uint32_t function, std::uint32_t frame,
                           std::uint32_t victim) {
  std::optional<std::uint32_t> by = ParamWord(base, function, frame, "InstigatedBy");
  std::optional<std::uint32_t> damage = ParamWord(base, function, frame, "Damage");
  if (!by || !damage || !IsObject(*by) || IsPlayerController(base, *by)) return {};
  std::uint32_t attacker = PawnOf(base, *by);
  if (!OwnSide(base, *by, attacker, victim)) return {};
  // fetch_add returns the count before this hit: 0 to 49 are described, then 100, 200 and so on,
  // which the text shows as 101 and 201.
  std::uint32_t count = detail::g_same_side_hits.fetch_add(1);
  if (count >= kHitsAllDescribed && count % kHitsDescribedEvery != 0) return {};
  // The damage type is optional: a function without that parameter still gets its hit described.
  std::uint32_t type = ParamWord(base, function, frame, "DamageType").value_or(0);
  return fmt::format("{} damage to {} from {} ({}; {} so far)", static_cast<std::int32_t>(*damage),
                     DescribePawn(base, victim), DescribePawn(base, attacker),
                     type == 0 ? "no damage type" : ObjectName(base, type), count + 1);
}

void NoteDefaultCommand(const std::uint8_t* base, std::uint32_t ai, std::uint32_t command) {
  {
    std::lock_guard lock(g_squad_mutex);
    auto [it, inserted] = g_default_commands.try_emplace(ai, command);
    // `inserted` makes the first call for an AI log even when its command is 0; later calls log on
    // a change.
    if (!inserted && it->second == command) return;
    it->second = command;
  }
  if (spdlog::logger* log = rex::log::core()) {
    log->info("[Tolva squad] {} falls back to {}", DescribePawn(base, PawnOf(base, ai)),
              command == 0 ? "None" : ObjectName(base, command));
  }
}


}  // namespace tolva::script
