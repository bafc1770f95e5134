/*
 * Computes the runtime folder's status and its JSON form. status does the plain part, comparing
 * file times against a runtime build if there is one. runtime_status picks the source and, for a
 * kit, refines that result with the game, the work folder and the compiler. Callers that need only
 * a yes or no use runtime_current.
 */
#include "runtime_status/status.h"

#include "builder/kit.h"
#include "builder/state.h"
#include "builder/text.h"
#include "runtime_status/game_build.h"
#include "toolchain/compiler.h"

namespace tolva::runtime {

using builder::path_text;

void to_json(nlohmann::ordered_json& j, const RuntimeStatus& s) {
  j = nlohmann::ordered_json::object();
  j["installed"] = s.installed;
  j["buildFound"] = s.build_found;
  j["updateAvailable"] = s.update_available;
  j["path"] = s.path;
  j["source"] = s.source;
  // The key is present even without a kind, as null, so a reader never has to tell a missing key
  // from an empty one.
  j["updateKind"] = s.update_kind ? nlohmann::ordered_json(*s.update_kind) : nlohmann::ordered_json(nullptr);
}

bool installed(const fs::path& runtime) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link named like the program is not taken for an
  // installed one.
  return fs::is_regular_file(fs::symlink_status(runtime / kProgram, ec));
}

RuntimeStatus status(const fs::path& runtime, const std::optional<fs::path>& build) {
  RuntimeStatus s;
  s.path = path_text(runtime / kProgram);
  s.installed = installed(runtime);
  s.build_found = build.has_value();
  s.source = build ? "build" : "none";
  if (build) {
    std::error_code have_ec, offered_ec;
    auto have = fs::last_write_time(runtime / kProgram, have_ec);
    auto offered = fs::last_write_time(*build / kProgram, offered_ec);
    // Any doubt counts as an update: no installed program, or a time that cannot be read on either
    // side. Otherwise the build must be strictly newer: equal times give false, one second later
    // gives true.
    s.update_available = !s.installed || have_ec || offered_ec || offered > have;
  }
  return s;
}

std::expected<RuntimeStatus, std::string> runtime_status(const Locations& where, const versions::Registry& registry) {
  auto runtime = settings::runtime_dir(where.env);
  if (!runtime) return std::unexpected(runtime.error());
  auto source = runtime_source(where);
  if (source.kind == RuntimeSource::Kind::build) return status(*runtime, source.folder);
  auto s = status(*runtime, std::nullopt);
  if (source.kind == RuntimeSource::Kind::none) return s;

  s.source = "kit";
  s.build_found = true;
  auto kit = builder::read_kit(source.folder);
  auto game = game_build(where.env, registry);
  // With no kit keys or game hash to compare, a full build is the answer. The installed flag still
  // rests on the program file alone.
  if (!kit || !game) {
    s.update_kind = "build";
    s.update_available = true;
    return s;
  }
  const auto& version = game->second;
  auto work = settings::work_dir(where.env, version.id);
  if (!work) return std::unexpected(work.error());
  auto compiler = toolchain::find_compiler_kept(where.env("PATH"));
  // A missing compiler is passed as an empty label, not reported as an error.
  const auto kit_status =
      builder::kit_status(*runtime, *work, kit->keys, version.xex_sha256, compiler ? compiler->label : "");
  // Both must hold: a regular program file in the runtime folder and the kit's own check. This can
  // only turn the flag off.
  s.installed = s.installed && kit_status.installed;
  switch (kit_status.kind) {
    case builder::UpdateKind::full:
      s.update_kind = "build";
      break;
    case builder::UpdateKind::relink:
      s.update_kind = "link";
      break;
    case builder::UpdateKind::current:
      // Leaves update_kind empty, which makes update_available false below.
      break;
  }
  s.update_available = s.update_kind.has_value();
  return s;
}

std::expected<RuntimeStatus, std::string> runtime_status(const Locations& where) {
  return runtime_status(where, versions::Registry::bundled());
}

bool runtime_current(const Locations& where, const versions::Registry& registry) {
  auto s = runtime_status(where, registry);
  // The status is dereferenced only when it was read, so a failure reads as not current.
  return s && s->installed && !s->update_available;
}

}  // namespace tolva::runtime
