#pragma once
// What the online party hooks note while the game runs, one object a file:
// a fresh run's state is a freshly made object. The guest blocks the hooks
// run with (LocalsArea) stay out of these: guest addresses outlive a run.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "script/clock.h"

namespace tolva::script::detail {

// party.cpp: the Manage/Invite heading, taken from the scene once and kept for the run.
struct ManageInviteHeading {
  std::mutex mutex;
  std::u16string players_heading;
  std::uint32_t heading_property = 0;
  std::uint32_t lb_text_property = 0;
  std::vector<std::uint8_t> refresh;
  std::map<std::u16string, std::uint32_t> code;
  std::atomic<std::int64_t> last_toggle_ms{0};
  std::atomic<bool> toggled_once{false};
};
extern ManageInviteHeading g_heading;

// party_panel.cpp: the match's players as noted, the panel's timers, and
// what the reservation answers and the panel's redraw last saw.
struct MatchPlayers {
  std::optional<Clock::time_point> party_teams_checked;
  std::optional<Clock::time_point> noted_at;
  std::atomic<std::uint32_t> noted_game{0};
  std::mutex mutex;
  std::map<std::uint64_t, std::string> names;
  std::map<std::uint64_t, std::int32_t> logged_answers;  // team index or player: the answer logged
  std::uint32_t last_panel = 0;
  std::map<std::uint32_t, std::int32_t> last_teams;  // player replication info: team
};
extern MatchPlayers g_match_players;

// startup_party.cpp: the start-up party being chosen and the launcher's join request.
enum BootParty : int { kNoBoot = 0, kBootVastrel = 1, kBootSystemLink = 2, kBootLocal = 3 };
struct StartupParty {
  std::atomic<int> boot{kNoBoot};
  std::atomic<bool> join_cvar_read{false};
  std::atomic<int> join_polls{0};
  std::mutex join_mutex;
  std::string join_code;
  std::string joining;
};
extern StartupParty g_startup_party;

}  // namespace tolva::script::detail
