/*
 * Answers the front end's runtime, shader, build log and compiler requests by passing each on with
 * what the Request carries: the environment, the known versions, the app's state and the
 * arguments. Commands that need the runtime folder get it through locations(), so they agree on
 * where it is. The two compiler commands share the app's StatusCache, which one fills and the
 * other empties.
 */
#include "runtime_status/bodies.h"

#include <optional>
#include <string>

#include "process/shell_app.h"
#include "process/start.h"
#include "process/supervisor.h"
#include "runtime_status/launch.h"
#include "runtime_status/runtime_install.h"
#include "runtime_status/shaders.h"
#include "builder/kit.h"
#include "builder/kit_check.h"
#include "builder/text.h"
#include "toolchain/status.h"
#include "settings/reveal.h"
#include "vastrel/vastrel.h"

namespace tolva::commands {
namespace {

runtime::LaunchServices launch_services(const Request& r) { return {.env = r.services.env}; }

}  // namespace

// The environment is replaced by that of the request's services, so the folders and the other
// commands work from the same one.
runtime::Locations locations(const Request& r) {
  auto where = runtime::Locations::current(r.app.resource_dir());
  where.env = r.services.env;
  return where;
}

Reply get_runtime_status(Request& r) {
  return runtime::commands::get_runtime_status(locations(r), r.services.known_versions());
}

Reply install_runtime(Request& r) {
  // Lives on this stack frame, so install_runtime can report to it only until it returns.
  runtime::commands::ProgressToPages events(runtime::shell_app(r.app));
  return runtime::commands::install_runtime(locations(r), runtime::game_running(r.app), events,
                                            {.registry = r.services.known_versions()});
}

Reply launch_game(Request& r) {
  auto services = launch_services(r);
  // The game signs in to the service the launcher uses, and names itself there as the launcher does.
  if (auto client = r.app.state<vastrel::Vastrel>()) services.vastrel_base = client->base();
  services.title_id = r.services.known_versions().upper_title_id();
  // GameProcess must already be in the app's state here, unlike Vastrel above, which may be
  // absent. Both arguments are optional and passed on as such.
  return runtime::commands::launch_game(runtime::shell_app(r.app), *r.app.state<runtime::GameProcess>(),
                                        r.arg<std::optional<std::string>>("joinCode"),
                                        r.arg<std::optional<bool>>("offline"), services);
}

Reply prepare_shaders(Request& r) {
  return runtime::commands::prepare_shaders(runtime::shell_app(r.app), *r.app.state<runtime::GameProcess>(),
                                            launch_services(r));
}

Reply shader_storage_bytes(Request& r) { return runtime::commands::shader_storage_bytes(r.services.env); }

Reply show_build_log(Request& r) {
  return runtime::commands::show_build_log(r.services.env, r.arg<std::string>("path"), settings::reveal);
}

Reply get_compiler_status(Request& r) {
  const auto source = runtime::runtime_source(locations(r));
  const bool kit = source.kind == runtime::RuntimeSource::Kind::kit;
  auto cache = r.app.state<toolchain::StatusCache>();
  // Without a cache the compiler is examined on each request, and "fresh" is not read.
  if (!cache) return kit ? toolchain::get_compiler_status(toolchain::System::current(), builder::kit_probe(source.folder))
                         : toolchain::get_compiler_status();
  // Ties the cached status to what it was judged against. A kit in "/k" with build key "b1" gives
  // "/k\nb1", a kit without a readable manifest gives "/k\n", and no kit leaves the key empty.
  std::string key;
  if (kit) {
    const auto manifest = builder::read_kit(source.folder);
    key = builder::path_text(source.folder) + '\n' + (manifest ? manifest->keys.build : std::string());
  }
  return toolchain::get_compiler_status(*cache, key, kit ? builder::kit_probe(source.folder) : toolchain::Probe(toolchain::probe),
                                        r.arg<std::optional<bool>>("fresh").value_or(false));
}

// What the installer brings (a linker, a kit's libraries) changes no compiler file.
Reply install_compiler(Request& r) {
  auto answer = toolchain::install_compiler();
  // Forgets after the call, whatever its answer, so a status cached while the installer call ran
  // is dropped too.
  if (auto cache = r.app.state<toolchain::StatusCache>()) cache->forget();
  return answer;
}

}  // namespace tolva::commands
