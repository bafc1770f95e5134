/*
 * Builds the ordered list of files a diagnostic bundle holds and gathers the facts that list rests
 * on. `diagnostic_sources` fills a `Sources` from the settings, the machine and the hooks in
 * `Gathering`; `entries` turns that into archive names, each paired with the way to obtain its
 * content; `plan` reduces the entries to plain names, kinds and sizes for JSON. The sizes are
 * estimates taken from constants, file metadata and session totals.
 */
#include "diagnostics/sources.h"

#include <algorithm>
#include <system_error>

#include "builder/kit.h"
#include "diagnostics/sessions.h"
#include "process/start.h"
#include "settings/text.h"
#include "toolchain/compiler.h"

namespace tolva::diagnostics {
namespace {

// Fixed estimates for the plan; the settings entries use theirs too, although their files could be
// measured.
constexpr std::uint64_t kSummaryBytes = 2048;
constexpr std::uint64_t kSystemBytes = 1024;
constexpr std::uint64_t kRuntimeSettingsBytes = 2048;
constexpr std::uint64_t kLauncherSettingsBytes = 512;
constexpr std::size_t kCrashFiles = 2;

bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A file's size for the plan, at most `limit`; 0 when it cannot be read.
std::uint64_t size_at_most(const fs::path& path, std::uint64_t limit) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return 0;
  // The same limit goes into `source::File`, so a build log of 3,000,000 bytes is announced as
  // 2,097,152.
  return std::min<std::uint64_t>(size, limit);
}

// Folds ASCII capitals only, so the locale plays no part: "Tolva-1.IPS" passes, "mytolva.ips" does
// not.
bool crash_name(const std::string& name) {
  if (!settings::is_utf8(name) || name.size() < 5) return false;
  std::string lower = name;
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower.starts_with("tolva") && (lower.ends_with(".ips") || lower.ends_with(".crash"));
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const PlanEntry& e) {
  j = {{"name", e.name}, {"kind", e.kind}, {"bytes", e.bytes}, {"included", e.included}};
}

std::vector<fs::path> crash_report_files(const std::vector<fs::path>& folders) {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  for (const auto& folder : folders) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that is missing or cannot be opened adds nothing; the remaining ones are still
    // searched.
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      if (!crash_name(it->path().filename().string())) continue;
      std::error_code meta;
      (void)fs::status(it->path(), meta);
      if (meta) continue;
      auto time = fs::last_write_time(it->path(), meta);
      // Without a time the file cannot be ranked against the others, so it is passed over.
      if (meta) continue;
      found.emplace_back(time, it->path());
    }
  }
  // Newest first; on equal times the stable sort keeps the order of finding, so a file from an
  // earlier folder wins.
  std::ranges::stable_sort(found, std::greater{}, [](const auto& p) { return p.first; });
  std::vector<fs::path> paths;
  for (std::size_t i = 0; i < found.size() && i < kCrashFiles; ++i) paths.push_back(found[i].second);
  return paths;
}

std::vector<Entry> entries(const Sources& s) {
  std::vector<Entry> list;
  list.push_back({"summary.txt", source::Summary{}, "summary", kSummaryBytes, true});
  list.push_back({"system.txt", source::System{}, "system", kSystemBytes, true});
  if (auto path = s.folder / "runtime" / "tolva.toml"; regular_file(path))
    list.push_back({"settings/tolva.toml", source::RuntimeSettings{path}, "settings", kRuntimeSettingsBytes, true});
  if (auto path = s.folder / "launcher.toml"; regular_file(path))
    list.push_back({"settings/launcher.toml", source::LauncherSettings{path}, "settings", kLauncherSettingsBytes, true});
  // All parts of a session share one entry, and its estimate is capped: a session of 1 GiB counts
  // as 256 MiB.
  for (const auto& session : game_sessions(s.folder))
    list.push_back({"logs/" + session.name, source::GameLog{session.parts}, "gameLog",
                    std::min(session.bytes, kGameLogEstimateCap), true});
  if (auto build = newest_build(s.folder)) {
    auto log = build->folder / "build.log";
    // Listed once a build exists, even when the log's size cannot be read; the estimate is then 0.
    list.push_back({"build/build.log", source::File{log, kFileLimit}, "buildLog", size_at_most(log, kFileLimit), true});
  }
  list.push_back({"launcher/game-output.txt", source::GameOutput{}, "gameOutput", 0, true});
  // Crash reports and the `coredumpctl` entry start unticked, unlike every entry above them.
  for (const auto& path : crash_report_files(s.crash_folders))
    list.push_back({"crash/" + settings::lossy_utf8(path.filename().string()), source::File{path, kFileLimit},
                    "crashReport", size_at_most(path, kFileLimit), false});
  list.push_back({"crash/coredumpctl-info.txt", source::Command{{"coredumpctl", "info", "--no-pager", "tolva"}},
                  "crashReport", 0, false});
  return list;
}

std::vector<PlanEntry> plan(const Sources& sources) {
  std::vector<PlanEntry> out;
  for (const auto& e : entries(sources)) out.push_back({e.name, std::string(e.kind), e.bytes, e.included});
  return out;
}

std::expected<Sources, std::string> diagnostic_sources(const Gathering& g) {
  auto folder = settings::data_dir(g.env);
  if (!folder) return std::unexpected(folder.error());
  auto paths = settings::settings_paths(g.env);
  if (!paths) return std::unexpected(paths.error());
  // A failed load does not end the gathering: `loaded` is tested below, and the user name and game
  // folder then stay unset.
  auto loaded = paths->load();
  auto found = home_and_users(g.env);
  auto runtime = runtime::runtime_dir(g.env);
  if (!runtime) return std::unexpected(runtime.error());

  Sources s;
  s.folder = *folder;
  try {
    // An error returned by the listing leaves `gpus` empty and the gathering goes on; an exception
    // ends it with an error.
    if (auto listed = g.list_gpus(*runtime))
      for (const auto& gpu : listed->devices) s.gpus.emplace_back(gpu.name, gpu.type);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string("the graphics listing ended abnormally"));
  }
  auto& p = s.private_values;
  if (loaded && loaded->user_name) p.gamertags.push_back(*loaded->user_name);
  if (loaded && loaded->game_folder) p.game_folder = fs::path(*loaded->game_folder);
  if (auto saves = paths->saves_folder()) p.saves_folder = *saves;
  p.hosts = host_names(g.env, g.hosts);
  p.home = found.home;
  p.users = found.users;
  s.kit = g.find_kit ? g.find_kit(g.resources) : builder::find_kit(g.resources);
  s.version = g.version;
  s.system = system::system_info(g.system_root);
  // A given hook decides alone: when it returns none, the toolchain is not probed in its place.
  if (g.compiler) {
    s.compiler = g.compiler();
  } else if (auto c = toolchain::compiler()) {
    s.compiler = c->label;
  }
  return s;
}

}  // namespace tolva::diagnostics
