/*
 * Works out which variables of this process point into the unpacked image and applies the
 * difference to a command. use_host_env takes a snapshot of environ and hands it to host_changes,
 * which splits each value at colons, filters the parts and joins the rest. The result is a list of
 * changes, not a whole environment, so variables without an image path are left out of it.
 */
#include "host_env.h"

#include <algorithm>
#include <ranges>

#include "common/paths.h"

extern char** environ;

namespace tolva::host_env {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kImageOnly[] = {"OWD", "ARGV0", "APPIMAGE", "GTK_THEME"};

}  // namespace

// Text between two colons becomes an entry even when empty: "/a:" gives "/a" and "". A wholly
// empty value gives no entries.
std::vector<fs::path> split_search_path(std::string_view value) {
  std::vector<fs::path> list;
  for (auto part : std::views::split(value, ':')) list.emplace_back(std::string_view(part));
  return list;
}

std::vector<fs::path> without_appdir_paths(const std::vector<fs::path>& list, const fs::path& appdir) {
  std::vector<fs::path> kept;
  for (const auto& p : list)
    if (!common::is_inside(p, appdir)) kept.push_back(p);
  return kept;
}

std::vector<EnvChange> host_changes(const std::vector<std::string>& environ_entries) {
  // If APPDIR occurs more than once, the last one counts.
  std::optional<std::string> appdir;
  for (const auto& e : environ_entries)
    if (e.starts_with("APPDIR=")) appdir = e.substr(7);
  std::vector<EnvChange> changes;
  if (!appdir || appdir->empty()) return changes;

  for (const auto& entry : environ_entries) {
    auto eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    // An entry without "=" is taken as a name with an empty value.
    std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
    // These names are removed whatever they hold, before their value is looked at as a path list.
    if (std::ranges::find(kImageOnly, name) != std::end(kImageOnly)) {
      changes.emplace_back(name, std::nullopt);
      continue;
    }
    auto list = split_search_path(value);
    // A value with no part inside the folder is skipped here, so it is never split and rebuilt.
    // APPDIR lies inside itself and so ends up removed.
    if (std::ranges::none_of(list, [&](const fs::path& p) { return common::is_inside(p, *appdir); })) continue;
    auto kept = without_appdir_paths(list, *appdir);
    // Nothing left means removal, not an empty value: "/tmp/app/lib" under APPDIR "/tmp/app"
    // unsets its variable.
    if (kept.empty()) {
      changes.emplace_back(name, std::nullopt);
      continue;
    }
    std::string joined = kept.front().string();
    for (const auto& p : kept | std::views::drop(1)) joined += ":" + p.string();
    changes.emplace_back(name, joined);
  }
  return changes;
}

// Returns the same command, so the call can be chained.
os::Command& use_host_env(os::Command& command) {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  for (auto& [name, value] : host_changes(entries)) {
    if (value)
      command.env(name, *value);
    else
      command.env_remove(name);
  }
  return command;
}

}  // namespace tolva::host_env
