/*
 * Answers requests about the installed runtime: its status, an installation, and revealing a build
 * log. An installation first refuses while the game runs, then runtime_source decides between
 * copying a finished build and building from the kit. Both ways use the flag in services.busy and
 * end in status_answer, so the reply is read from disk after the work rather than assumed from its
 * success.
 */
#include "runtime_status/runtime_install.h"

#include "builder/guard.h"
#include "builder/text.h"
#include "common/paths.h"
#include "process/start.h"

namespace tolva::runtime::commands {
namespace {

using builder::BuildError;
using Json = nlohmann::ordered_json;

std::unexpected<Json> build_error(const BuildError& e) { return std::unexpected(Json(e)); }
std::unexpected<Json> io(std::string text) { return build_error(BuildError::io(std::move(text))); }

// A status that cannot be read becomes an io build error here, because install_runtime answers
// every failure as a BuildError; get_runtime_status answers the same text as a bare JSON string.
Answer status_answer(const Locations& where, const versions::Registry& registry) {
  auto s = runtime_status(where, registry);
  if (!s) return io(s.error());
  return Json(*s);
}

}  // namespace

void ProgressToPages::progress(const builder::Progress& p) {
  Json payload = p;
  send(*app_, "runtime-build-progress", payload);
}

Answer get_runtime_status(const Locations& where, const versions::Registry& registry) {
  auto s = runtime_status(where, registry);
  if (!s) return std::unexpected(Json(s.error()));
  return Json(*s);
}

Answer install_runtime(const Locations& where, bool game_running, builder::BuildEvents& events,
                       const BuildServices& services) {
  if (game_running) return build_error(BuildError::of(BuildError::Kind::alreadyRunning));
  auto runtime = runtime_dir(where.env);
  if (!runtime) return io(runtime.error());
  auto source = runtime_source(where);
  switch (source.kind) {
    case RuntimeSource::Kind::none:
      return build_error(BuildError::of(BuildError::Kind::noKit));
    case RuntimeSource::Kind::build: {
      // Copies take the builder's flag too, so two installs never interleave.
      if (services.busy->exchange(true)) return build_error(BuildError::of(BuildError::Kind::alreadyRunning));
      // Released however the copy ends, a throw included.
      struct Release {
        std::atomic<bool>* busy;
        // Constructed only after the exchange found the flag clear, so a refused call never clears
        // the flag of the install that holds it.
        ~Release() { busy->store(false); }
      } release{services.busy};
      // Another process's build, install or game.
      auto guard = builder::RuntimeGuard::take(*runtime);
      // A busy guard and a guard that could not be taken are different answers: alreadyRunning
      // against io with its text. The guard lives until this case returns, and being declared
      // after release it is destroyed first, so the flag is cleared last.
      if (!guard && guard.error().busy) return build_error(BuildError::of(BuildError::Kind::alreadyRunning));
      if (!guard) return io(guard.error().text);
      auto copied = services.copy(source.folder, *runtime);
      if (!copied) return io(copied.error());
      return status_answer(where, services.registry);
    }
    case RuntimeSource::Kind::kit:
      break;
  }
  // Only the kit needs a game, so it is looked up after the source: with neither a kit nor a game
  // the answer is noKit, not unsupportedGame.
  auto game = game_build(where.env, services.registry);
  if (!game) return build_error(game.error());
  const auto& [folder, version] = *game;
  auto work = settings::work_dir(where.env, version.id);
  if (!work) return io(work.error());
  auto built = builder::build({source.folder, folder, *work, *runtime}, version.manifest, version.xex_sha256, events,
                              *services.busy, services.host);
  if (!built) return build_error(built.error());
  return status_answer(where, services.registry);
}

Answer show_build_log(const settings::Env& env, const std::string& path,
                      const std::function<std::expected<void, std::string>(const fs::path&)>& reveal) {
  auto data = settings::data_dir(env);
  if (!data) return std::unexpected(Json(data.error()));
  std::error_code ec;
  // Both paths are resolved before they are compared, so a link is judged by where it leads.
  // canonical also needs the path to exist, so a missing log ends with the system's message, not
  // with "not a build log".
  auto root = fs::canonical(*data / "build", ec);
  if (ec) return std::unexpected(Json(ec.message()));
  auto log = fs::canonical(path, ec);
  if (ec) return std::unexpected(Json(ec.message()));
  if (!common::is_inside(log, root) || log == root || log.filename() != "build.log")
    return std::unexpected(Json("not a build log: " + builder::lossy_utf8(path)));
  if (auto r = reveal(log); !r) return std::unexpected(Json(r.error()));
  return Json(nullptr);
}

}  // namespace tolva::runtime::commands
