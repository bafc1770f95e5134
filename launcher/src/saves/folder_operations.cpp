#include "saves/folder_operations.h"

#include <algorithm>

#include "saves/backups.h"
#include "saves/move.h"
#include "settings/text.h"

namespace tolva::saves::commands {
namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kGameRunning = "the game is running";

bool lies_in(const fs::path& inner, const fs::path& outer) {
  return std::ranges::mismatch(outer, inner).in1 == outer.end();
}

// The launcher's own folder holds no saves, and no saves folder holds it: its
// entries (the achievements folder, the runtime) would count as saves and
// move or go with them.
std::optional<std::string> data_folder_clash(const settings::Env& env, const fs::path& target) {
  const auto data = settings::data_dir(env);
  if (!data) return std::nullopt;
  const fs::path real = saves::canonical(target), own = saves::canonical(*data);
  const std::string named = settings::lossy_utf8(data->native());
  std::string why;
  if (real == own)
    why = "it is the launcher's data folder";
  else if (lies_in(real, own))
    why = "it lies in the launcher's data folder " + named;
  else if (lies_in(own, real))
    why = "it holds the launcher's data folder " + named;
  else
    return std::nullopt;
  return settings::lossy_utf8(target.native()) + " cannot hold the saves: " + why;
}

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
  if (auto clash = data_folder_clash(app.env, target)) return io_failure(*clash);
  // Checked before anything moves: the settings could not name the new folder.
  if (auto usable = paths->check_launcher_file(); !usable) return io_failure(usable.error());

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
