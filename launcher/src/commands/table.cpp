/*
 * Holds the fixed list of commands and the lookups the command frame makes in it. The frame finds
 * a row by name, walks its filled argument slots to check the call, and then runs the row's body
 * in the way the row asks for. Rows are constant data, and both the pointers and the spans given
 * out here point straight into them.
 */
#include "commands/table.h"

#include <algorithm>
#include <string>

#include "achievements/bodies.h"
#include "diagnostics/bodies.h"
#include "dlc/bodies.h"
#include "dlc/dlc.h"
#include "game_folder/bodies.h"
#include "gpus/bodies.h"
#include "process/supervisor.h"
#include "release_notes/bodies.h"
#include "runtime_status/bodies.h"
#include "saves/bodies.h"
#include "settings/bodies.h"
#include "system/bodies.h"
#include "toolchain/status.h"
#include "updater/bodies.h"
#include "updater/updater.h"
#include "vastrel/bodies.h"
#include "vastrel/event_generation.h"
#include "vastrel/vastrel.h"

namespace tolva::commands {
namespace {

using enum ArgType;
// One letter for each way to run, so that the rows below stay short.
constexpr Runs I = Runs::immediate;
constexpr Runs T = Runs::task;
constexpr Runs B = Runs::blocking;
constexpr bool kDialog = true;

// The columns are name, way to run, dialog flag, arguments, body and, where set, text_errors. The
// size is written out: one row too many does not compile, but a row removed without lowering the
// number leaves an empty row at the end. Argument keys are the exact names looked up in the call,
// so a changed spelling here has to change in the body and in the caller as well. Of the three
// blocking rows, diagnostic_plan alone sets text_errors, so a failed job there rejects with plain
// text instead of an "io" record.
constexpr std::array<CommandRow, 62> kTable{{
    {"pick_game_folder", T, kDialog, {}, pick_game_folder},
    {"pick_game_image", T, kDialog, {}, pick_game_image},
    {"check_game_folder", T, false, {{{"path", text}}}, check_game_folder},
    {"load_settings", T, false, {}, load_settings},
    {"save_settings", T, false, {{{"settings", settings}}}, save_settings},
    {"get_system_info", T, false, {}, get_system_info},
    {"get_release_notes", T, false, {}, get_release_notes},
    {"list_gpus", T, false, {}, list_gpus},
    {"dlc_state", T, false, {}, dlc_state},
    {"install_dlc", T, false, {{{"package", text}}}, install_dlc},
    {"remove_dlc", T, false, {{{"id", text}}}, remove_dlc},
    {"pick_dlc_package", T, kDialog, {}, pick_dlc_package},
    {"get_runtime_status", T, false, {}, get_runtime_status},
    {"install_runtime", B, false, {}, install_runtime},
    {"launch_game", T, false, {{{"joinCode", optional_text}, {"offline", optional_boolean}}}, launch_game},
    {"prepare_shaders", T, false, {}, prepare_shaders},
    {"shader_storage_bytes", T, false, {}, shader_storage_bytes},
    {"pick_saves_folder", T, kDialog, {}, pick_saves_folder},
    {"change_saves_folder", T, false, {{{"folder", text}, {"replace", boolean}}}, change_saves_folder},
    {"check_for_update", T, false, {}, check_for_update},
    {"install_update", T, false, {}, install_update},
    {"update_state", I, false, {}, update_state},
    {"finish_update", I, false, {}, finish_update},
    {"end_update_check", I, false, {}, end_update_check},
    {"get_save_status", T, false, {}, get_save_status},
    {"repair_saves", T, false, {}, repair_saves},
    {"reset_saves", T, false, {}, reset_saves},
    {"create_save_backup", T, false, {}, create_save_backup},
    {"restore_save_backup", T, false, {{{"backupId", text}}}, restore_save_backup},
    {"open_saves_folder", T, false, {}, open_saves_folder},
    {"get_achievements", T, false, {{{"gameFolder", optional_text}, {"gameLanguage", optional_text}, {"uiLocale", text}}},
     get_achievements},
    {"get_compiler_status", T, false, {{{"fresh", optional_boolean}}}, get_compiler_status},
    {"install_compiler", T, false, {}, install_compiler},
    {"show_build_log", T, false, {{{"path", text}}}, show_build_log},
    {"diagnostic_plan", B, false, {}, diagnostic_plan, true},
    {"create_diagnostic", B, kDialog, {{{"leftOut", texts}, {"gameOutput", texts}}}, create_diagnostic},
    {"show_diagnostic", T, false, {}, show_diagnostic},
    {"vastrel_sign_in", T, false, {{{"gamertag", text}}}, vastrel_sign_in},
    {"vastrel_request_code", T, false,
     {{{"purpose", text}, {"email", text}, {"gamertag", optional_text}, {"language", text}}}, vastrel_request_code},
    {"vastrel_verify", T, false,
     {{{"purpose", text}, {"email", text}, {"code", optional_text}, {"gamertag", optional_text},
       {"language", optional_text}}},
     vastrel_verify},
    {"vastrel_status", T, false, {{{"titleId", optional_text}}}, vastrel_status},
    {"vastrel_verify_email_code", T, false, {{{"language", text}}}, vastrel_verify_email_code},
    {"vastrel_verify_email", T, false, {{{"code", text}}}, vastrel_verify_email},
    {"vastrel_account", T, false, {}, vastrel_account},
    {"vastrel_remove_device", T, false, {{{"publicKey", text}}}, vastrel_remove_device},
    {"vastrel_email_code", T, false, {{{"email", text}, {"language", text}}}, vastrel_email_code},
    {"vastrel_change_email", T, false, {{{"email", text}, {"code", text}}}, vastrel_change_email},
    {"vastrel_export", T, kDialog, {}, vastrel_export},
    {"vastrel_delete_code", T, false, {{{"language", text}}}, vastrel_delete_code},
    {"vastrel_web_link", T, false, {{{"code", text}, {"language", text}}}, vastrel_web_link},
    {"vastrel_web_link_answer", T, false, {{{"code", text}, {"allow", boolean}}}, vastrel_web_link_answer},
    {"vastrel_delete", T, false, {{{"code", optional_text}}}, vastrel_delete},
    {"open_vastrel_site", I, false, {}, open_vastrel_site},
    {"open_vastrel_blog", I, false, {{{"language", text}}}, open_vastrel_blog},
    {"open_vastrel_discord", I, false, {}, open_vastrel_discord},
    {"open_notice_link", I, false, {{{"url", text}}}, open_notice_link},
    {"join_room", T, false, {{{"code", text}}}, join_room},
    {"vastrel_friends", T, false, {{{"path", text}, {"body", json}}}, vastrel_friends},
    {"vastrel_events_start", I, false, {}, vastrel_events_start},
    {"vastrel_events_stop", I, false, {}, vastrel_events_stop},
    {"vastrel_server", I, false, {}, vastrel_server},
    {"vastrel_server_set", I, false, {{{"choice", text}}}, vastrel_server_set},
}};

}  // namespace

// Unused slots keep an empty key, so the first empty key ends the list and filled slots must not
// have a gap before them. launch_game fills two of the five slots and gives a span of two;
// vastrel_verify fills all five, and the search then stops at the end of the array. The span
// points into this row and must not outlive it.
std::span<const ArgSpec> CommandRow::arguments() const {
  auto end = std::find_if(args.begin(), args.end(), [](const ArgSpec& a) { return a.key.empty(); });
  return {args.begin(), end};
}

std::span<const CommandRow> command_table() { return kTable; }

// A plain scan from the front, so with a repeated name the earlier row wins. The result points
// into the caller's table, and tasks keep using it after the lookup, so a table made for a test
// has to outlive the tasks started from it.
const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name) {
  for (const auto& entry : table)
    if (entry.name == name) return &entry;
  return nullptr;
}

void manage_state(shell::Builder& builder, const settings::Env& env) {
  builder.manage(std::make_shared<runtime::GameProcess>(runtime::GameProcess::Options{.dlc_arguments = dlc::launch_arguments}))
      .manage(std::make_shared<vastrel::Vastrel>(env))
      .manage(std::make_shared<VastrelEvents>())
      .manage(std::make_shared<LastDiagnostic>())
      .manage(std::make_shared<updater::UpdateState>())
      .manage(std::make_shared<toolchain::StatusCache>());
}

// The frame rejects with this when a row has no body. For a command "x" it reads "x is not
// available in this build". Every row of kTable names a body, so it takes another table to reach
// it.
std::string not_available_text(std::string_view command) {
  return std::string(command) + " is not available in this build";
}

}  // namespace tolva::commands
