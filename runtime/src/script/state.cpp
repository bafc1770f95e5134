/*
 * Gives the shared script state its storage and start values, and supplies the hooks' clock. Most
 * of it is atomics, because hooks on guest threads and menus on host threads read and write the
 * same flags, ids and guest addresses. An address starts at 0 for none, and several ids and types
 * start at -1 because 0 could be a real one.
 */
#include "script/state.h"

#include <utility>

namespace tolva::script {

std::atomic<std::uint32_t> g_player_controllers[kMaxUsers] = {};
std::atomic<std::uint8_t*> g_guest_base{nullptr};
std::atomic<bool> g_front_end{false};
std::atomic<bool> g_paused{false};
std::atomic<bool> g_options_open{false};

std::atomic<std::uint32_t> g_front_end_scene{0};
std::atomic<std::uint32_t> g_front_end_class{0};
std::atomic<std::uint32_t> g_front_end_controller{0};
std::atomic<std::uint32_t> g_graphics_scene{0};
std::atomic<bool> g_calibration_open{false};
std::atomic<bool> g_returning_from_calibration{false};
std::atomic<bool> g_calibration_from_graphics{false};
std::atomic<int> g_selected_row{0};
std::atomic<bool> g_restart_dialog{false};
std::atomic<int> g_custom_map_id{-1};
std::atomic<int> g_survival_or_hunt{0};
std::atomic<std::uint32_t> g_sound_theme{0};

std::atomic<bool> g_open_browser{false};
std::atomic<int> g_join_searches{0};
std::atomic<bool> g_creating_startup_party{false};
std::atomic<std::uint32_t> g_manage_invite_scene{0};
std::atomic<bool> g_journal_from_versus{false};
std::atomic<int> g_online_menu_game{0};
std::atomic<std::uint32_t> g_party_panel{0};
std::atomic<int> g_party_panel_title_type{-1};

std::atomic<int> g_lobby_playlist{-1};
std::atomic<std::uint32_t> g_map_list_gri{0};
std::atomic<bool> g_submitting_map{false};
std::atomic<bool> g_submitted_map_lacked{false};
std::atomic<bool> g_drawing_vote_maps{false};
std::atomic<bool> g_vote_leaves_out_maps{false};
std::atomic<int> g_vote_match_mode{-1};
std::atomic<std::uint32_t> g_connection_error_message{0};
std::atomic<bool> g_host_leaving_lobby{false};
std::atomic<bool> g_left_lobby_by_choice{false};
std::atomic<std::uint32_t> g_migration_world{0};
std::atomic<bool> g_dlc_campaign_chosen{false};

std::atomic<bool> g_matchmade_match{false};
std::atomic<bool> g_matchmade_lobby_lost{false};
std::atomic<bool> g_host_leave_requested{false};
std::atomic<bool> g_room_message_pending{false};
std::atomic<bool> g_live_join_failed{false};
std::atomic<bool> g_match_join_failed{false};

std::atomic<bool> g_view_on{false};
std::atomic<std::uint32_t> g_perfect_ammo_game{0};
// Each thread has its own copy, so a thread that sets it around a call marks just the calls nested
// on that same thread.
thread_local bool t_direct_bonus_end = false;

std::atomic<std::int64_t> g_invite_retry_at{0};
std::atomic<int> g_invite_retries{0};

// Not an atomic: replace it only while no other thread is in SteadyNanos.
std::function<std::int64_t()> detail::g_steady_clock;

std::int64_t SteadyNanos() {
  // A replaced clock wins outright. Otherwise the count starts at an unspecified epoch, so
  // differences and comparisons of two readings mean something, a single reading does not.
  if (detail::g_steady_clock) return detail::g_steady_clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace tolva::script
