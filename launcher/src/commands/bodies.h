// The command bodies of this build, by group.
#pragma once

#include "commands/table.h"

namespace tolva::commands {

// Game folder and disc image.
Reply pick_game_folder(Request& r);
Reply pick_game_image(Request& r);
Reply check_game_folder(Request& r);

// Settings.
Reply load_settings(Request& r);
Reply save_settings(Request& r);

// Machine, graphics cards and release notes.
Reply get_system_info(Request& r);
Reply get_release_notes(Request& r);
Reply list_gpus(Request& r);

// Downloadable content.
Reply dlc_state(Request& r);
Reply install_dlc(Request& r);
Reply remove_dlc(Request& r);
Reply pick_dlc_package(Request& r);

// Runtime folder, game start and compiler.
Reply get_runtime_status(Request& r);
Reply install_runtime(Request& r);
Reply launch_game(Request& r);
Reply prepare_shaders(Request& r);
Reply shader_storage_bytes(Request& r);
Reply show_build_log(Request& r);
Reply get_compiler_status(Request& r);
Reply install_compiler(Request& r);

// Saves.
Reply pick_saves_folder(Request& r);
Reply change_saves_folder(Request& r);
Reply get_save_status(Request& r);
Reply repair_saves(Request& r);
Reply reset_saves(Request& r);
Reply create_save_backup(Request& r);
Reply restore_save_backup(Request& r);
Reply open_saves_folder(Request& r);

// Diagnostic files.
Reply diagnostic_plan(Request& r);
Reply create_diagnostic(Request& r);
Reply show_diagnostic(Request& r);

// Achievements.
Reply get_achievements(Request& r);

// Launcher update.
Reply check_for_update(Request& r);
Reply install_update(Request& r);
Reply update_state(Request& r);
Reply finish_update(Request& r);
Reply end_update_check(Request& r);

// Online service: sign-in and account.
Reply vastrel_sign_in(Request& r);
Reply vastrel_request_code(Request& r);
Reply vastrel_verify(Request& r);
Reply vastrel_status(Request& r);
Reply vastrel_verify_email_code(Request& r);
Reply vastrel_verify_email(Request& r);
Reply vastrel_account(Request& r);
Reply vastrel_remove_device(Request& r);
Reply vastrel_email_code(Request& r);
Reply vastrel_change_email(Request& r);
Reply vastrel_export(Request& r);
Reply vastrel_delete_code(Request& r);
Reply vastrel_web_link(Request& r);
Reply vastrel_web_link_answer(Request& r);
Reply vastrel_delete(Request& r);
Reply vastrel_friends(Request& r);

// Online service: pages, rooms, events and server.
Reply open_vastrel_site(Request& r);
Reply open_vastrel_blog(Request& r);
Reply open_vastrel_discord(Request& r);
Reply open_notice_link(Request& r);
Reply join_room(Request& r);
Reply vastrel_events_start(Request& r);
Reply vastrel_events_stop(Request& r);
Reply vastrel_server(Request& r);
Reply vastrel_server_set(Request& r);

}  // namespace tolva::commands
