/*
 * Connects the front end's requests to the bodies in saves::commands: each handler takes what it
 * needs from the Request and passes it on as plain values. The commands that move, repair, reset
 * or restore the saves are also told whether the game is running.
 */
#include "saves/bodies.h"

#include <filesystem>
#include <optional>
#include <string>

#include "process/shell_app.h"
#include "saves/folder_operations.h"
#include "saves/status_operations.h"

namespace tolva::commands {
namespace {

// Only the environment comes from the request; the other members of App keep their defaults.
saves::App saves_app(const Request& r) { return saves::App{.env = r.services.env}; }

bool game_running(const Request& r) { return runtime::game_running(r.app); }

}  // namespace

Reply pick_saves_folder(Request& r) {
  return saves::commands::pick_saves_folder([&]() -> std::optional<std::filesystem::path> {
    // Both steps test the result and then the value in it. Lacking either ends as nullopt, which
    // the command answers with null.
    auto answer = r.app.dialogs().pick_folder();
    if (!answer || !*answer) return std::nullopt;
    auto path = (*answer)->local_path();
    if (!path || !*path) return std::nullopt;
    return **path;
  });
}

Reply change_saves_folder(Request& r) {
  return saves::commands::change_saves_folder(saves_app(r), game_running(r), r.arg<std::string>("folder"),
                                              r.arg<bool>("replace"));
}

Reply get_save_status(Request& r) { return saves::commands::get_save_status(saves_app(r)); }
Reply repair_saves(Request& r) { return saves::commands::repair_saves(saves_app(r), game_running(r)); }
Reply reset_saves(Request& r) { return saves::commands::reset_saves(saves_app(r), game_running(r)); }
Reply create_save_backup(Request& r) { return saves::commands::create_save_backup(saves_app(r)); }
Reply restore_save_backup(Request& r) {
  return saves::commands::restore_save_backup(saves_app(r), game_running(r), r.arg<std::string>("backupId"));
}
Reply open_saves_folder(Request& r) { return saves::commands::open_saves_folder(saves_app(r)); }

}  // namespace tolva::commands
