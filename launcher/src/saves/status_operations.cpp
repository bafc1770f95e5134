#include "saves/status_operations.h"

#include "saves/backups.h"

namespace tolva::saves::commands {
namespace {

using json = nlohmann::ordered_json;

// Repair, reset and restore would rewrite saves under the running game.
constexpr std::string_view kCloseGameFirst = "the game is running: close it first";

struct SavesForChange {
  fs::path folder;
  std::vector<common::HeldLock> held;  // while the change runs
};

// The current saves folder for a command that may change the saves, with no
// game on it in any process.
std::expected<SavesForChange, json> saves_for_change(const App& app, bool game_running) {
  if (game_running) return io_failure(std::string(kCloseGameFirst));
  auto saves = current_saves_folder(app);
  if (!saves) return io_failure(saves.error());
  // Settings edited by hand may name a folder no saves belong in.
  if (auto usable = check_saves_folder(app.env, *saves); !usable) return failure(usable.error());
  auto held = hold_saves_folders({*saves}, kCloseGameFirst);
  if (!held) return io_failure(held.error());
  return SavesForChange{*saves, *std::move(held)};
}

}  // namespace

Answer get_save_status(const App& app) {
  auto saves = current_saves_folder(app);
  if (!saves) return std::unexpected(json(saves.error()));
  return inspect_saves(app.env, *saves);
}

Answer repair_saves(const App& app, bool game_running) {
  auto saves = saves_for_change(app, game_running);
  if (!saves) return std::unexpected(saves.error());
  auto removed = repair_saves_internal(app, saves->folder);
  if (!removed) return failure(removed.error());
  return *removed;
}

Answer reset_saves(const App& app, bool game_running) {
  auto saves = saves_for_change(app, game_running);
  if (!saves) return std::unexpected(saves.error());
  if (auto reset = reset_saves_internal(app, saves->folder); !reset) return failure(reset.error());
  return nullptr;
}

Answer create_save_backup(const App& app) {
  auto saves = current_saves_folder(app);
  if (!saves) return io_failure(saves.error());
  auto made = create_backup_internal(app, *saves);
  if (!made) return failure(made.error());
  return *made;
}

Answer restore_save_backup(const App& app, bool game_running, const std::string& backup_id) {
  auto saves = saves_for_change(app, game_running);
  if (!saves) return std::unexpected(saves.error());
  if (auto restored = restore_backup_internal(app, saves->folder, backup_id); !restored) return failure(restored.error());
  return nullptr;
}

}  // namespace tolva::saves::commands
