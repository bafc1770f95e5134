#pragma once
// Pawn and side diagnostics of co-op play: short descriptions of pawns and
// controllers, and log lines when a player's character or team changes, an
// AI picks or hurts its own side, or a squad AI's default command changes.
// They change nothing in the game.
#include <atomic>
#include <cstdint>
#include <string>

namespace tolva::script {

enum class Side : int { kNone = 0, kHuman = 1, kGrell = 2 };

const char* SideName(Side side);
Side PawnSide(const std::uint8_t* base, std::uint32_t pawn);
std::uint32_t PawnController(const std::uint8_t* base, std::uint32_t pawn);
bool IsPlayerController(const std::uint8_t* base, std::uint32_t controller);
// The team index of the controller's replication info's team; -1 without one.
int ControllerTeam(const std::uint8_t* base, std::uint32_t controller);
// Whether `target` is on the side of the AI controller `ai` whose pawn is `pawn`.
bool OwnSide(const std::uint8_t* base, std::uint32_t ai, std::uint32_t pawn, std::uint32_t target);
std::string DescribePawn(const std::uint8_t* base, std::uint32_t pawn);

void NotePlayerPawn(const std::uint8_t* base, std::uint32_t pc);
void NoteEnemyChoice(const std::uint8_t* base, std::uint32_t function, std::uint32_t frame,
                     std::uint32_t ai);
// The description of a same-side hit by an AI, thinned to the first 50 and
// then every hundredth; empty otherwise.
std::string SameSideDamage(const std::uint8_t* base, std::uint32_t function, std::uint32_t frame,
                           std::uint32_t victim);
void NoteDefaultCommand(const std::uint8_t* base, std::uint32_t ai, std::uint32_t command);

namespace detail {
// Same-side hits by AIs this run, which thin their log lines.
extern std::atomic<std::uint32_t> g_same_side_hits;
}  // namespace detail

}  // namespace tolva::script
