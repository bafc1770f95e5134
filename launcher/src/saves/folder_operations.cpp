#include "saves/folder_operations.h"

#include "saves/backups.h"
#include "saves/move.h"
#include "settings/text.h"

namespace tolva::saves::commands {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kGameRunning = "the game is running";

}  // namespace

Answer pick_saves_folder(const std::function<std::optional<fs::path>()>& choose_folder) {
  const auto chosen = choose_folder();
  if (!chosen) return nullptr;
  return settings::lossy_utf8(chosen->native());
}

Answer change_saves_folder(const App& app, bool game_running, const std::string& folder, bool replace) {
  if (game_running) return io_failure(std::string(kGameRunning));
  auto paths = settings::settings_paths(app.env);
  if (!paths) return io_failure(paths.error());
  auto current = paths->saves_folder();
  if (!current) return io_failure(current.error());
  const fs::path target(folder);
  // A relative folder would mean wherever the launcher happens to run.
  if (!target.is_absolute()) return io_failure("not an absolute folder: " + folder);
  if (auto usable = check_saves_folder(app.env, target); !usable) return failure(usable.error());

  if (auto recovered = recover_move(app); !recovered) return failure(recovered.error());
  const fs::path source = has_saves(*current) ? *current : legacy_folder(app.env);
  // No game in any process may lose its folder or have it filled under it.
  auto held = hold_saves_folders({*current, source, target}, kGameRunning);
  if (!held) return io_failure(held.error());
  if (auto backups = backup_before_move(app, source, target, replace); !backups) return failure(backups.error());
  // Until the settings name the new folder a crash leaves the move to be undone at the next start.
  if (auto recorded = record_move(app.env, source, target, save_entries(source)); !recorded)
    return failure(recorded.error());
  auto move = start_move(source, target, replace, app.rename);
  if (!move) {
    end_move_record(app.env);
    return failure(move.error());
  }

  // Until the settings name the new folder the saves must stay in the old one.
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) {
    move->undo();
    end_move_record(app.env);
    return io_failure("cannot create the folder " + settings::lossy_utf8(target.native()) + ": " + ec.message());
  }
  if (auto recorded = paths->set_saves_folder(target); !recorded) {
    move->undo();
    end_move_record(app.env);
    return io_failure(recorded.error());
  }
  // What it replaced and could not delete goes at the next start, by the record.
  if (move->keep()) end_move_record(app.env);
  return folder;
}

Answer open_saves_folder(const App& app) {
  auto saves = current_saves_folder(app);
  if (!saves) return std::unexpected(json(saves.error()));
  if (auto opened = open_saves_folder_internal(*saves); !opened) return std::unexpected(json(opened.error()));
  return nullptr;
}

}  // namespace tolva::saves::commands
