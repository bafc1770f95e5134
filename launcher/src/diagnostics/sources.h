// What a diagnostic bundle is made from: everything the launcher knows of
// this computer and this installation, and the list of files a bundle would
// hold, which the front end shows as a plan.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/redact.h"
#include "gpus/gpus.h"
#include "settings/folders.h"
#include "system/system.h"

namespace tolva::diagnostics {

namespace fs = std::filesystem;

inline constexpr std::uint64_t kFileLimit = 2'097'152;
inline constexpr std::uint64_t kGameLogEstimateCap = 268'435'456;

struct Sources {
  fs::path folder;  // the launcher's data folder
  std::optional<fs::path> kit;
  std::string version;
  system::SystemInfo system;
  std::vector<std::pair<std::string, std::string>> gpus;  // name and type, as the game program lists them
  std::optional<std::string> compiler;
  std::vector<fs::path> crash_folders;  // none on Linux
  Private private_values;
};

namespace source {
struct Summary {};
struct System {};
struct RuntimeSettings { fs::path path; };
struct LauncherSettings { fs::path path; };
struct File { fs::path path; std::uint64_t limit; };
struct GameLog { std::vector<fs::path> parts; };
struct GameOutput {};
struct Command { std::vector<std::string> argv; };
}  // namespace source

using Source = std::variant<source::Summary, source::System, source::RuntimeSettings, source::LauncherSettings,
                            source::File, source::GameLog, source::GameOutput, source::Command>;

struct Entry {
  std::string name;  // the path inside the archive
  Source source;
  std::string_view kind;  // "summary", "system", "settings", "gameLog", "buildLog", "gameOutput" or "crashReport"
  std::uint64_t bytes = 0;  // estimated
  bool included = true;     // ticked by default
};

struct PlanEntry {
  std::string name;
  std::string kind;
  std::uint64_t bytes = 0;
  bool included = true;
  bool operator==(const PlanEntry&) const = default;
};
void to_json(nlohmann::ordered_json& j, const PlanEntry& entry);

// The files a bundle of these sources would hold, in bundle order. Checks
// only that files exist; never reads them.
std::vector<Entry> entries(const Sources& sources);

// At most the two newest "tolva*.ips" and "tolva*.crash" files of the folders.
std::vector<fs::path> crash_report_files(const std::vector<fs::path>& folders);

std::vector<PlanEntry> plan(const Sources& sources);

// What gathering the sources reads of the launcher and the machine; tests
// pass their own.
struct Gathering {
  settings::Env env = settings::process_env();
  std::optional<fs::path> resources;  // the shell's resource folder
  std::string version;                // the launcher's package version
  fs::path system_root = "/";
  std::function<std::expected<gpus::GpuList, std::string>(const fs::path& runtime_dir)> list_gpus =
      [](const fs::path& dir) { return gpus::list(dir); };
  std::function<std::optional<std::string>()> compiler;  // none given: the builder's compiler, probed
  std::function<std::optional<fs::path>(std::optional<fs::path> resources)> find_kit;  // none given: the builder's
  HostSources hosts;
};

// Fails only when the data folder, the settings files or the runtime folder
// cannot be placed, or the graphics listing ends abnormally.
std::expected<Sources, std::string> diagnostic_sources(const Gathering& gathering);

}  // namespace tolva::diagnostics
