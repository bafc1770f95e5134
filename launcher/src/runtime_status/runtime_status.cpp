/*
 * Works out where a game program can come from, which game it is for, and whether the installed
 * one still matches. runtime_status asks runtime_source first: a runtime build is compared by
 * install::status, and no source gives the plain folder status. A kit is weighed against the game
 * from game_build, the record in the work folder and the compiler found through PATH.
 */
#include "runtime_status/runtime_status.h"

#include "builder/kit.h"
#include "builder/state.h"
#include "game_folder/game_folder.h"
#include "process/start.h"
#include "toolchain/compiler.h"

namespace tolva::runtime {
namespace {

std::optional<fs::path> env_path(const Locations& where, std::string_view name) {
  if (auto v = where.env(name)) return fs::path(*v);
  return std::nullopt;
}

std::optional<fs::path> own_program() {
  std::error_code ec;
  // Where this link cannot be read the launcher's own program stays unknown, and Locations carries
  // an empty executable.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

}  // namespace

Locations Locations::current(std::optional<fs::path> resources) {
  return {settings::process_env(), std::move(resources), own_program()};
}

RuntimeSource runtime_source(const Locations& where) {
  const auto build_var = env_path(where, "TOLVA_RUNTIME_BUILD");
  const auto kit_var = env_path(where, "TOLVA_KIT");
  // With TOLVA_KIT set and TOLVA_RUNTIME_BUILD unset, runtime builds are never considered.
  if (build_var || !kit_var)
    if (auto build = install::find_build(build_var, where.executable))
      return {RuntimeSource::Kind::build, *build};
  if (auto kit = builder::find_kit(builder::KitSearch{kit_var, where.resources, where.executable}))
    return {RuntimeSource::Kind::kit, *kit};
  return {};
}

std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env, const versions::Registry& registry) {
  using builder::BuildError;
  auto paths = settings::settings_paths(env);
  if (!paths) return std::unexpected(BuildError::io(paths.error()));
  auto loaded = paths->load();
  if (!loaded) return std::unexpected(BuildError::io(loaded.error()));
  // One value serves three outcomes: no folder set, a folder that fails the check, and a version
  // id the registry does not list.
  const auto unsupported = std::unexpected(BuildError::of(BuildError::Kind::unsupportedGame));
  if (!loaded->game_folder) return unsupported;
  auto check = game_folder::check_folder(*loaded->game_folder, registry);
  if (check.status != game_folder::FolderStatus::ok) return unsupported;
  // The check yields only an id, so the full entry is looked up here. It is copied into the
  // result, which therefore does not depend on the registry staying alive.
  for (const auto& v : registry.versions)
    if (v.id == check.version_id) return GameBuild{check.folder, v};
  return unsupported;
}

std::expected<GameBuild, builder::BuildError> game_build(const settings::Env& env) {
  return game_build(env, versions::Registry::bundled());
}

std::expected<install::RuntimeStatus, std::string> runtime_status(const Locations& where,
                                                                  const versions::Registry& registry) {
  auto runtime = runtime_dir(where.env);
  if (!runtime) return std::unexpected(runtime.error());
  auto source = runtime_source(where);
  if (source.kind == RuntimeSource::Kind::build) return install::status(*runtime, source.folder);
  auto s = install::status(*runtime, std::nullopt);
  if (source.kind == RuntimeSource::Kind::none) return s;

  // From here on a kit counts as a found build, though there is no finished program to copy;
  // source tells the two apart.
  s.source = "kit";
  s.build_found = true;
  auto kit = builder::read_kit(source.folder);
  auto game = game_build(where.env, registry);
  // Without a readable kit or a known game there is nothing to compare, so a full build is
  // reported instead of an error. This also covers settings that fail to load. The installed flag
  // keeps its plain folder value here.
  if (!kit || !game) {
    s.update_kind = "build";
    s.update_available = true;
    return s;
  }
  const auto& version = game->second;
  auto work = settings::work_dir(where.env, version.id);
  if (!work) return std::unexpected(work.error());
  auto record = builder::read_state(*work);
  // A program file alone is not enough: the record must name the same game hash. A program built
  // for another edition, or one without a record, counts as not installed.
  s.installed = s.installed && record && record->xexSha256 == version.xex_sha256;
  auto compiler = toolchain::find_compiler(where.env("PATH"));
  // The record is dereferenced only when there is one; without it nothing counts as kept.
  bool kept = record && builder::objects_kept(*work, *record);
  switch (builder::update_kind(record, kit->keys, version.xex_sha256, compiler ? compiler->label : "", kept)) {
    case builder::UpdateKind::full:
      s.update_kind = "build";
      break;
    case builder::UpdateKind::relink:
      s.update_kind = "link";
      break;
    case builder::UpdateKind::current:
      // The build is up to date but no matching program is installed, so linking is enough to
      // bring it back.
      if (!s.installed) s.update_kind = "link";
      break;
  }
  // Derived from update_kind, so the two cannot disagree: current with a program installed leaves
  // the kind empty and gives false.
  s.update_available = s.update_kind.has_value();
  return s;
}

std::expected<install::RuntimeStatus, std::string> runtime_status(const Locations& where) {
  return runtime_status(where, versions::Registry::bundled());
}

bool runtime_current(const Locations& where) {
  auto s = runtime_status(where);
  return s && s->installed && !s->update_available;
}

}  // namespace tolva::runtime
