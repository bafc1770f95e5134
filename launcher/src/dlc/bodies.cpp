/*
 * Answers the launcher's commands for downloadable content. Each body gathers the folders it needs
 * from the settings, stops at the first one that fails and replies with that error text, and only
 * then calls into dlc, which does the work. Results go back as JSON, and null stands for done or
 * for nothing picked.
 */
#include "dlc/bodies.h"

#include <optional>
#include <string>

#include "dlc/dlc.h"
#include "process/start.h"
#include "runtime_status/bodies.h"
#include "settings/folders.h"
#include "settings/text.h"

namespace tolva::commands {
namespace {

using ordered_json = nlohmann::ordered_json;

// Reply carries its error as JSON too, so the text is wrapped as a JSON string.
Reply fail(std::string text) { return std::unexpected(ordered_json(std::move(text))); }

// Installed and current; a status that cannot be read counts as not ready.
bool runtime_ready(const Request& r) { return runtime::runtime_current(locations(r), r.services.known_versions()); }

}  // namespace

Reply dlc_state(Request& r) {
  auto paths = settings::settings_paths(r.services.env);
  if (!paths) return fail(paths.error());
  auto loaded = paths->load();
  if (!loaded) return fail(loaded.error());
  // Having no game folder is no error here: the state is then worked out with an empty optional,
  // whereas install_dlc refuses.
  std::optional<std::filesystem::path> game;
  if (loaded->game_folder) game = *loaded->game_folder;
  auto saves = paths->saves_folder();
  if (!saves) return fail(saves.error());
  auto runtime = runtime::runtime_dir(r.services.env);
  if (!runtime) return fail(runtime.error());
  const bool ready = runtime_ready(r);
  return ordered_json(dlc::state(*runtime, game, *saves, ready));
}

Reply install_dlc(Request& r) {
  auto paths = settings::settings_paths(r.services.env);
  if (!paths) return fail(paths.error());
  auto loaded = paths->load();
  if (!loaded) return fail(loaded.error());
  if (!loaded->game_folder) return fail("no game folder");
  auto saves = paths->saves_folder();
  if (!saves) return fail(saves.error());
  auto runtime = runtime::runtime_dir(r.services.env);
  if (!runtime) return fail(runtime.error());
  // Checked before dlc::install is called, so an outdated runtime leaves the folders untouched by
  // it.
  if (!runtime_ready(r)) return fail("the runtime needs its update first (Play installs it)");
  auto done = dlc::install(*runtime, *loaded->game_folder, *saves, r.arg<std::string>("package"));
  if (!done) return fail(done.error());
  return ordered_json(*done);
}

// Removing needs the saves folder alone, so it works without a game folder and with an outdated
// runtime.
Reply remove_dlc(Request& r) {
  auto paths = settings::settings_paths(r.services.env);
  if (!paths) return fail(paths.error());
  auto saves = paths->saves_folder();
  if (!saves) return fail(saves.error());
  if (auto removed = dlc::remove(*saves, r.arg<std::string>("id")); !removed) return fail(removed.error());
  return nullptr;
}

Reply pick_dlc_package(Request& r) {
  auto answer = r.app.dialogs().pick_file();
  // A dialog that fails and one that gives no file both end as null, so the caller sees no error
  // in either case. The path below is treated the same way.
  if (!answer || !*answer) return nullptr;
  auto path = (*answer)->local_path();
  if (!path || !*path) return nullptr;
  // JSON text must be valid UTF-8, which a file name need not be; dumping other bytes would throw.
  return ordered_json(settings::lossy_utf8((**path).string()));
}

}  // namespace tolva::commands
