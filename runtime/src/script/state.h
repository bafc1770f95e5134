#pragma once
// State the script hooks share: flags and guest addresses that the
// dispatcher's steps set for the hooks they run (and for the nested calls
// those make), the per-tick tracking of the players, and what the port's
// menus and overlays read from host threads. Everything here is an atomic
// unless it is thread-local.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace tolva::script {

// Per-tick tracking of the local players.
inline constexpr int kMaxUsers = 4;
extern std::atomic<std::uint32_t> g_player_controllers[kMaxUsers];
extern std::atomic<std::uint8_t*> g_guest_base;
extern std::atomic<bool> g_front_end;   // player 1's controller is a front-end one
extern std::atomic<bool> g_paused;      // player 1's world is paused
extern std::atomic<bool> g_options_open;

// The front end and the options menu.
extern std::atomic<std::uint32_t> g_front_end_scene;
extern std::atomic<std::uint32_t> g_front_end_class;
extern std::atomic<std::uint32_t> g_front_end_controller;
extern std::atomic<std::uint32_t> g_graphics_scene;
extern std::atomic<bool> g_calibration_open;
extern std::atomic<bool> g_returning_from_calibration;
extern std::atomic<bool> g_calibration_from_graphics;
extern std::atomic<int> g_selected_row;
extern std::atomic<bool> g_restart_dialog;
extern std::atomic<int> g_custom_map_id;
extern std::atomic<int> g_survival_or_hunt;  // 1 survival, 2 hunt
extern std::atomic<std::uint32_t> g_sound_theme;

// Parties, rooms and the online menus.
extern std::atomic<bool> g_open_browser;
extern std::atomic<int> g_join_searches;
extern std::atomic<bool> g_creating_startup_party;
extern std::atomic<std::uint32_t> g_manage_invite_scene;
extern std::atomic<bool> g_journal_from_versus;
extern std::atomic<int> g_online_menu_game;
extern std::atomic<std::uint32_t> g_party_panel;
extern std::atomic<int> g_party_panel_title_type;

// Requests the port's menus post, taken by the per-tick hooks.
extern std::atomic<bool> g_calibration_request;
extern std::atomic<bool> g_graphics_closed;
extern std::atomic<int> g_menu_lobby_request;  // playlist; -1 none
extern std::atomic<bool> g_menu_invite_request;
extern std::atomic<bool> g_menu_journal_request;
enum class OnlineMenuNotice : unsigned int { kNoNotice = 0, kJoinFailedNotice = 1, kRoomClosedNotice = 2 };
extern std::atomic<OnlineMenuNotice> g_online_menu_notice;
// When to ask the Vastrel client to retry a dropped match invite (SteadyNanos; 0 none).
extern std::atomic<std::int64_t> g_invite_retry_at;
extern std::atomic<int> g_invite_retries;  // dropped invites in a row

// The hooks' steady clock, in nanoseconds; tests replace it.
std::int64_t SteadyNanos();
namespace detail {
// What SteadyNanos reads while set (tests hold it, testing/script_clock.h);
// empty, the steady clock.
extern std::function<std::int64_t()> g_steady_clock;
}  // namespace detail

// Lobbies, votes and matches; the bracketing flags are set while the body
// of their call runs, for the calls nested in it.
extern std::atomic<int> g_lobby_playlist;  // -1: no matchmade lobby
extern std::atomic<std::uint32_t> g_map_list_gri;
extern std::atomic<bool> g_submitting_map;
extern std::atomic<bool> g_submitted_map_lacked;
extern std::atomic<bool> g_drawing_vote_maps;
extern std::atomic<bool> g_vote_leaves_out_maps;
extern std::atomic<int> g_vote_match_mode;
extern std::atomic<std::uint32_t> g_connection_error_message;
extern std::atomic<bool> g_host_leaving_lobby;
extern std::atomic<bool> g_left_lobby_by_choice;
extern std::atomic<std::uint32_t> g_migration_world;
extern std::atomic<bool> g_dlc_campaign_chosen;  // the add-on campaign is the chosen one

// Matchmade matches and their invites.
extern std::atomic<bool> g_matchmade_match;        // a matchmade lobby launched, its match not yet created
extern std::atomic<bool> g_matchmade_lobby_lost;
extern std::atomic<bool> g_host_leave_requested;
extern std::atomic<bool> g_room_message_pending;
extern std::atomic<bool> g_live_join_failed;
extern std::atomic<bool> g_match_join_failed;

// Debug scripts and match rules.
extern std::atomic<bool> g_view_on;
extern std::atomic<std::uint32_t> g_perfect_ammo_game;
// Set while the game itself ends the active-reload bonus (not its timer).
extern thread_local bool t_direct_bonus_end;

}  // namespace tolva::script
