/*
 * Answers the launcher's diagnostic commands: what a bundle would hold, writing one, and showing
 * the one written last. Planning and creating both build a Gathering from the request and turn it
 * into sources, so they start from the same facts. Creating asks for a place, settles the file's
 * name, hands the work to diagnostics::create and, on success, stores the path in LastDiagnostic.
 * Showing reads that path back, so it has nothing to show until a bundle was written.
 */
#include "diagnostics/bodies.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "diagnostics/bundle.h"
#include "diagnostics/sources.h"
#include "settings/reveal.h"
#include "settings/text.h"
#include "shell/version.h"

namespace tolva {

// Returns a copy made under the lock, so the caller can use the path while another command sets a
// new one.
std::optional<std::filesystem::path> LastDiagnostic::get() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void LastDiagnostic::set(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

namespace commands {
namespace {

using ordered_json = nlohmann::ordered_json;

diagnostics::Gathering gathering(const Request& r) {
  diagnostics::Gathering g;
  g.env = r.services.env;
  g.resources = r.app.resource_dir();
  g.version = shell::version_text(r.app.package().parsed);
  g.system_root = r.services.system_root;
  g.compiler = r.services.compiler_label;
  return g;
}

ordered_json diagnostic_error(const diagnostics::DiagnosticError& e) { return ordered_json(e); }

// The chosen file with the extension "zip" (in any case) it must carry.
std::filesystem::path zip_path(std::filesystem::path path) {
  // The lowered copy serves only the comparison: "run.ZIP" stays as it is, while "run.txt" and
  // "run" both become "run.zip".
  std::string extension = path.extension().string();
  std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  if (extension != ".zip") path.replace_extension("zip");
  return path;
}

}  // namespace

Reply diagnostic_plan(Request& r) {
  auto sources = diagnostics::diagnostic_sources(gathering(r));
  // The error goes out as it is here, while create_diagnostic wraps it in an object with a "kind".
  if (!sources) return std::unexpected(ordered_json(sources.error()));
  return ordered_json(diagnostics::plan(*sources));
}

Reply create_diagnostic(Request& r) {
  using diagnostics::DiagnosticError;
  const auto left_out = r.arg<std::vector<std::string>>("leftOut");
  const auto game_output = r.arg<std::vector<std::string>>("gameOutput");
  auto sources = diagnostics::diagnostic_sources(gathering(r));
  if (!sources) return std::unexpected(diagnostic_error(DiagnosticError::io(sources.error())));

  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(r.services.now().time_since_epoch()).count();
  shell::DialogOptions options;
  // A clock set before 1970 gives a negative count, which becomes 0 in the suggested name.
  options.file_name = fmt::format("tolva-diagnostic-{}.zip", std::max<std::int64_t>(seconds, 0));
  options.filters = {{"Zip", {"zip"}}};
  auto answer = r.app.dialogs().save_file(options);
  if (!answer) return std::unexpected(diagnostic_error(DiagnosticError::io(answer.error())));
  // An empty answer is a dialog closed without a choice: the reply is null, not an error.
  if (!*answer) return nullptr;
  auto local = (*answer)->local_path();
  if (!local) return std::unexpected(diagnostic_error(DiagnosticError::unwritable(local.error())));
  if (!*local) return std::unexpected(diagnostic_error(DiagnosticError::unwritable("not a local path")));
  const auto path = zip_path(**local);
  // The dialog asked before replacing the file the player named, not this one.
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone also counts as a file
  // already there.
  if (path != **local && std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return std::unexpected(diagnostic_error(
        DiagnosticError::unwritable("a file named " + settings::lossy_utf8(path.string()) + " is already there")));

  diagnostics::BundleServices bundle;
  bundle.now = r.services.now;
  std::expected<diagnostics::Created, DiagnosticError> created;
  try {
    created = diagnostics::create(*sources, path, left_out, game_output, bundle);
  } catch (const std::exception& e) {  // out of memory
    return std::unexpected(diagnostic_error(DiagnosticError::io(e.what())));
  }
  if (!created) return std::unexpected(diagnostic_error(created.error()));
  // Reached only on success, so a failed bundle leaves the earlier path in place for
  // show_diagnostic.
  r.app.state<LastDiagnostic>()->set(path);
  return ordered_json(*created);
}

Reply show_diagnostic(Request& r) {
  const auto path = r.app.state<LastDiagnostic>()->get();
  std::error_code ec;
  // The file may have been moved or deleted since it was written, so the stored path is checked
  // again.
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::unexpected(ordered_json("no diagnostic file written"));
  if (auto shown = settings::reveal(*path); !shown) return std::unexpected(ordered_json(shown.error()));
  return nullptr;
}

}  // namespace commands

}  // namespace tolva
