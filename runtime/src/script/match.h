#pragma once
// What the online match hooks share among themselves: the saved round of a
// host migration, the lobby's map memory and map summaries, and the invite
// that waits for the old session's cleanup.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rex/ppc/context.h"

namespace tolva::script {

// --- Host migration's saved round ----------------------------------------------

// One numeric property value of a guest object.
struct NumberSlot {
  std::uint32_t address = 0;
  std::string name;        // "Score", or "Score[3]" for an element of a fixed-size array
  std::uint32_t bits = 0;  // the raw word of an Int or Float, the byte of a Byte
  bool byte = false;
};

struct SavedRound {
  bool valid = false;
  std::vector<NumberSlot> gri;
  std::map<int, std::vector<NumberSlot>> teams;
  std::map<std::string, int> player_teams;
};

// The round saved when the running migration began (guest thread only).
extern SavedRound g_saved_round;

// The Int, Float and Byte properties of `object`, from its class up to (not
// including) the class named `stop`.
std::vector<NumberSlot> SnapshotNumbers(const std::uint8_t* base, std::uint32_t object, std::string_view stop,
                                        bool replicated_only);
// Team index to team object, from the first 8 elements of the GRI's Teams.
std::map<int, std::uint32_t> GriTeams(const std::uint8_t* base, std::uint32_t gri);
// Puts back every changed value of `before` except those named in `keep`, and logs the changes.
void RestoreNumbers(std::uint8_t* base, const std::vector<NumberSlot>& before,
                    std::initializer_list<std::string_view> keep, std::string_view what);
// Writes the values of `saved` into the same-named numbers of `object`; the list of changes.
std::string WriteSavedNumbers(std::uint8_t* base, std::uint32_t object, const std::vector<NumberSlot>& saved);

// --- The lobby's recent maps and map summaries --------------------------------

void RememberLobbyMap(const std::string& map);
std::string RecentLobbyMaps();
bool IsRecentLobbyMap(const std::string& map);
void ForgetLobbyMaps();
// Bytecode that returns the pre-game lobby's URL; 0 when it could not be made.
std::uint32_t LobbyNextMapCode(std::uint8_t* base);
void NoteMapSummary(const std::uint8_t* base, std::uint32_t summary);
std::string MapSummaryName(const std::uint8_t* base, std::uint32_t summary);
std::uint32_t MapSummaryNamed(const std::string& map);
bool MapPackLackedInLobby(const std::uint8_t* base, std::uint32_t gri, std::uint32_t summary);
void RedrawVoteForMapPacks(PPCContext& ctx, std::uint8_t* base, std::uint32_t pc);
std::string VoteMaps(const std::uint8_t* base, std::uint32_t gri);

// --- Lobby joining -------------------------------------------------------------

// Steady-clock nanoseconds since which a match invite waits for the old
// session's cleanup; 0 when none waits.
extern std::atomic<std::int64_t> g_invite_waits_since;
void LetInvitesIntoLobby(std::uint8_t* base, std::uint32_t function);
bool OpenMatchmadeLobby(PPCContext& ctx, std::uint8_t* base);
void DeliverWaitingInvite(const char* why);

}  // namespace tolva::script
