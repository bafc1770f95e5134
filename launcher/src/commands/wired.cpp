// Commands whose bodies live in their own modules: the machine's facts, the
// diagnostic files, the saves, the runtime folder and the game start, the compiler, the launcher
// update and the online service.
#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "commands/bodies.h"
#include "commands/state.h"
#include "diagnostics/bundle.h"
#include "diagnostics/sources.h"
#include "gpus/gpus.h"
#include "process/shell_app.h"
#include "process/start.h"
#include "release_notes/release_notes.h"
#include "runtime_status/commands.h"
#include "saves/commands.h"
#include "settings/reveal.h"
#include "settings/text.h"
#include "system/system.h"
#include "toolchain/status.h"

namespace tolva::commands {
namespace {

using ordered_json = nlohmann::ordered_json;

// The one answer of vastrel_server_set, whatever server is asked for.
constexpr std::string_view kServerFixed = "only the development launcher chooses its Vastrel server";

saves::App saves_app(const Request& r) { return saves::App{.env = r.services.env}; }

// Asks the managed game process at the moment of the call. Commands pass the result on as a plain
// bool, so the modules they call need no access to the app.
bool game_running(const Request& r) { return r.app.state<runtime::GameProcess>()->running(); }

runtime::LaunchServices launch_services(const Request& r) { return {.env = r.services.env}; }

// The folders come from the app's resource directory, but the environment is replaced by the one
// in the services, so a launcher built with its own env does not read the machine's.
runtime::Locations locations(const Request& r) {
  auto where = runtime::Locations::current(r.app.resource_dir());
  where.env = r.services.env;
  return where;
}

// "MAJOR.MINOR.PATCH" with the pre-release and build parts the version has.
std::string version_text(const shell::Version& v) {
  // For example 1.2.3 with the pre-release "rc.1" and the build "7" gives "1.2.3-rc.1+7". An empty
  // part leaves out its sign as well.
  auto text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) text += "-" + v.pre;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

// Shared by diagnostic_plan and create_diagnostic, so the plan shown to the player and the bundle
// written later are gathered from the same inputs.
diagnostics::Gathering gathering(const Request& r) {
  diagnostics::Gathering g;
  g.env = r.services.env;
  g.resources = r.app.resource_dir();
  g.version = version_text(r.app.package().parsed);
  g.system_root = r.services.system_root;
  g.compiler = r.services.compiler_label;
  return g;
}

ordered_json diagnostic_error(const diagnostics::DiagnosticError& e) { return ordered_json(e); }

// The chosen file with the extension "zip" (in any case) it must carry.
std::filesystem::path zip_path(std::filesystem::path path) {
  // Only ASCII letters are lowered, and only in this copy: "Report.ZIP" passes and keeps its
  // spelling. Otherwise the last extension is replaced or one is added: "report.txt" and "report"
  // both give "report.zip", and "report.tar.gz" gives "report.tar.zip".
  std::string extension = path.extension().string();
  std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  if (extension != ".zip") path.replace_extension("zip");
  return path;
}

}  // namespace

// A failure here is sent as the bare error of the sources, whereas create_diagnostic wraps the
// same failure in a DiagnosticError.
Reply diagnostic_plan(Request& r) {
  auto sources = diagnostics::diagnostic_sources(gathering(r));
  if (!sources) return std::unexpected(ordered_json(sources.error()));
  return ordered_json(diagnostics::plan(*sources));
}

// Gathers the sources, asks where to save, writes the bundle and remembers its path for
// show_diagnostic. A cancelled dialog is not an error: it answers null.
Reply create_diagnostic(Request& r) {
  using diagnostics::DiagnosticError;
  const auto left_out = r.arg<std::vector<std::string>>("leftOut");
  const auto game_output = r.arg<std::vector<std::string>>("gameOutput");
  // Gathered before the dialog opens, so a failure here is reported without first asking the
  // player for a file name.
  auto sources = diagnostics::diagnostic_sources(gathering(r));
  if (!sources) return std::unexpected(diagnostic_error(DiagnosticError::io(sources.error())));

  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(r.services.now().time_since_epoch()).count();
  shell::DialogOptions options;
  // The name carries whole seconds since the epoch. A clock set before 1970 gives a negative
  // count, which becomes 0 so that no second hyphen gets into the name.
  options.file_name = fmt::format("tolva-diagnostic-{}.zip", std::max<std::int64_t>(seconds, 0));
  options.filters = {{"Zip", {"zip"}}};
  // The answer has three outcomes: an error from the dialog, no item because the player cancelled,
  // or an item. local_path below has the same shape, but there a missing path is an error, since
  // the bundle needs a file to write to.
  auto answer = r.app.dialogs().save_file(options);
  if (!answer) return std::unexpected(diagnostic_error(DiagnosticError::io(answer.error())));
  if (!*answer) return nullptr;
  auto local = (*answer)->local_path();
  if (!local) return std::unexpected(diagnostic_error(DiagnosticError::unwritable(local.error())));
  if (!*local) return std::unexpected(diagnostic_error(DiagnosticError::unwritable("not a local path")));
  const auto path = zip_path(**local);
  // The dialog asked before replacing the file the player named, not this one.
  std::error_code ec;
  // Applies only when zip_path changed the name, say from "report.txt" to "report.zip".
  // symlink_status does not follow links, so a link whose target is gone also counts as a file
  // that is there.
  if (path != **local && std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return std::unexpected(diagnostic_error(
        DiagnosticError::unwritable("a file named " + settings::lossy_utf8(path.string()) + " is already there")));

  diagnostics::BundleServices bundle;
  // The bundle gets the same clock as the file name, so a test that sets the clock controls both.
  bundle.now = r.services.now;
  std::expected<diagnostics::Created, DiagnosticError> created;
  // create reports expected failures through its result. The catch turns exceptions into the same
  // error shape, so the page has one form to handle.
  try {
    created = diagnostics::create(*sources, path, left_out, game_output, bundle);
  } catch (const std::exception& e) {  // out of memory, or a text no rule could scan
    return std::unexpected(diagnostic_error(DiagnosticError::io(e.what())));
  }
  if (!created) return std::unexpected(diagnostic_error(created.error()));
  // Set only after the bundle was created, so a failed or cancelled attempt leaves the earlier
  // path in place.
  r.app.state<LastDiagnostic>()->set(path);
  return ordered_json(*created);
}

Reply show_diagnostic(Request& r) {
  const auto path = r.app.state<LastDiagnostic>()->get();
  std::error_code ec;
  // The file may have been moved or deleted since it was written, so the disk is asked again. The
  // error_code overload makes a failed lookup count as no file instead of throwing.
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::unexpected(ordered_json("no diagnostic file written"));
  if (auto shown = settings::reveal(*path); !shown) return std::unexpected(ordered_json(shown.error()));
  return nullptr;
}

Reply get_system_info(Request& r) { return ordered_json(system::system_info(r.services.system_root)); }

// Null tells the page that there are no notes for the running version; it is not an error.
Reply get_release_notes(Request& r) {
  auto notes = release_notes::current(version_text(r.app.package().parsed));
  if (!notes) return nullptr;
  return ordered_json(*notes);
}

Reply list_gpus(Request& r) {
  auto runtime = runtime::runtime_dir(r.services.env);
  if (!runtime) return std::unexpected(ordered_json(runtime.error()));
  auto list = gpus::list(*runtime);
  if (!list) return std::unexpected(ordered_json(list.error()));
  return ordered_json(*list);
}

Reply get_runtime_status(Request& r) {
  return runtime::commands::get_runtime_status(locations(r), r.services.known_versions());
}

Reply install_runtime(Request& r) {
  // Install takes this object by reference to report progress, so it has to live until the call
  // below returns.
  runtime::commands::ProgressToPages events(runtime::shell_app(r.app));
  return runtime::commands::install_runtime(locations(r), game_running(r), events,
                                            {.registry = r.services.known_versions()});
}

Reply launch_game(Request& r) {
  // Both arguments are read as optional, so the page may send null for the join code or the
  // offline choice, and the callee receives that as no value.
  return runtime::commands::launch_game(runtime::shell_app(r.app), *r.app.state<runtime::GameProcess>(),
                                        r.arg<std::optional<std::string>>("joinCode"),
                                        r.arg<std::optional<bool>>("offline"), launch_services(r));
}

Reply prepare_shaders(Request& r) {
  return runtime::commands::prepare_shaders(runtime::shell_app(r.app), *r.app.state<runtime::GameProcess>(),
                                            launch_services(r));
}

Reply shader_storage_bytes(Request& r) { return runtime::commands::shader_storage_bytes(r.services.env); }

Reply show_build_log(Request& r) {
  // Reveal is passed in as a function, so the command on the other side does not depend on the
  // settings module for it.
  return runtime::commands::show_build_log(r.services.env, r.arg<std::string>("path"), settings::reveal);
}

Reply get_compiler_status(Request&) { return toolchain::get_compiler_status(); }
Reply install_compiler(Request&) { return toolchain::install_compiler(); }

Reply pick_saves_folder(Request& r) {
  // The picker can only say "a folder" or "none": a dialog error, a cancel and a folder without a
  // local path all become nullopt and look the same to the saves module.
  return saves::commands::pick_saves_folder([&]() -> std::optional<std::filesystem::path> {
    auto answer = r.app.dialogs().pick_folder();
    if (!answer || !*answer) return std::nullopt;
    auto path = (*answer)->local_path();
    if (!path || !*path) return std::nullopt;
    return **path;
  });
}

// The saves commands that change, repair, reset or restore are told whether the game is running;
// those that read the status, make a backup or open the folder are not.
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

Reply update_state(Request& r) {
  auto update = r.app.state<updater::UpdateState>()->get();
  if (!update) return nullptr;
  return ordered_json(*update);
}

Reply check_for_update(Request& r) {
  // The result is an optional inside an expected: an error is passed on, no update answers null,
  // and the double dereference below reaches the update itself.
  auto found = updater::check(r.app);
  if (!found) return std::unexpected(ordered_json(found.error()));
  if (!*found) return nullptr;
  return ordered_json(**found);
}

Reply install_update(Request& r) {
  // The sense is the reverse of the other calls: a value returned by install is the error, and an
  // empty result means success.
  if (auto failed = updater::install(r.app, game_running(r))) return std::unexpected(ordered_json(*failed));
  return nullptr;
}

Reply finish_update(Request& r) {
  auto update = updater::finish(r.app);
  if (!update) return nullptr;
  return ordered_json(*update);
}

Reply end_update_check(Request& r) { return updater::end_check(r.app); }

Reply vastrel_events_stop(Request& r) {
  // Nothing is joined or waited for here. The new generation makes the running task stale, which
  // cuts its wait short and ends it without another event. With no task running, only the number
  // moves.
  r.app.state<VastrelEvents>()->move_on();
  return nullptr;
}

Reply vastrel_server(Request& r) {
  // The choice is fixed in this build; only the address is read from the live client, so it shows
  // the server that is really in use.
  return ordered_json{{"dev", false}, {"choice", "production"}, {"url", r.app.state<vastrel::Vastrel>()->base()}};
}

Reply vastrel_server_set(Request&) { return std::unexpected(ordered_json(kServerFixed)); }

}  // namespace tolva::commands
