#pragma once
// What the online match hooks note while the game runs, one object a file:
// a fresh run's state is a freshly made object. The guest blocks the hooks
// run with (LocalsArea) stay out of these: guest addresses outlive a run.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/clock.h"

namespace tolva::script::detail {

// host_rules.cpp
struct IdleHost {
  int phase = 0;  // 0 watching, 1 left the match on Vastrel, 2 sent back
  Clock::time_point left_at{};
  bool warned = false;
  std::optional<Clock::time_point> hosting_since;
};
struct RestartRequest {
  std::uint32_t function = 0;
  Clock::time_point at{};
};
struct HostRulesState {
  IdleHost idle;
  std::mutex switch_mutex;
  std::unordered_map<std::uint32_t, Clock::time_point> switch_since;
  std::atomic<bool> host_paused{false};
  Clock::time_point host_pause_asked{};
  std::uint32_t host_pause_asker = 0;
  std::mutex restart_requests_mutex;
  std::unordered_map<std::uint32_t, RestartRequest> restart_requests;
};
extern HostRulesState g_host_rules;

// lobby_join.cpp
struct LobbyJoinState {
  std::atomic<bool> invites_patched{false};
  std::atomic<bool> join_in_progress_patched{false};
  std::atomic<bool> glow_logged{false};
};
extern LobbyJoinState g_lobby_join;

// lobby_maps.cpp
struct LobbyMapState {
  std::mutex recent_mutex;
  std::deque<std::string> recent;  // the last maps played, lower-case
  std::mutex summaries_mutex;
  std::map<std::string, std::uint32_t> summaries;
  std::mutex hidden_mutex;  // taken before summaries_mutex
  std::vector<std::uint32_t> hidden_summaries;
  std::atomic<std::int64_t> notice_at{0};
};
extern LobbyMapState g_lobby_maps;

// lobby_steps.cpp
struct MatchStepState {
  std::atomic<bool> lobby_return_pending{false};
  std::atomic<bool> migration_restored{false};
  bool apply_saved_round = false;
  std::atomic<std::uint32_t> match_world{0};
  std::atomic<int> maps_left_out{0};
  std::atomic<bool> said_game_types{false};
  std::atomic<bool> said_no_nat_type{false};
  std::atomic<int> last_can_leave{-1};
  std::optional<Clock::time_point> moved_out_since;
  int no_connection_warnings = 0;
  std::int64_t round_in_progress_since = 0;  // steady-clock nanoseconds, 0 unset
};
extern MatchStepState g_match_steps;

}  // namespace tolva::script::detail
