/*
 * Works out the launcher's folders from environment variables alone, building paths without
 * creating anything. The places inside the data folder all rest on data_dir, so when it has no
 * answer its error text reaches the caller unchanged. The default saves folder is separate and has
 * an answer for any environment.
 */
#include "settings/folders.h"

#include <algorithm>

#include "host_env/home.h"

namespace tolva::settings {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> under_data(const Env& env, const fs::path& entry) {
  auto folder = data_dir(env);
  if (!folder) return folder;
  return *folder / entry;
}

}  // namespace

std::expected<fs::path, std::string> data_dir(const Env& env) {
  // The shell's rule, so the launcher and its shell always agree on the folder.
  if (auto folder = os::data_home(env("XDG_DATA_HOME"), env("HOME"))) return *folder / kApplicationId;
  return std::unexpected(std::string(
      "the launcher's data folder can't be found: neither XDG_DATA_HOME nor HOME names an absolute folder"));
}

// HOME is taken as it stands, without the absolute-path rule that data_dir states in its error.
fs::path default_saves_folder(const Env& env) {
  fs::path home("/");
  if (auto value = env("HOME"))
    home = *value;
  else if (auto profile = env("USERPROFILE"))
    home = *profile;
  return home / "Documents/Games Saves/Dunmere3-Tolva";
}

// Fails as a whole without a data folder, even though the default saves folder could still be
// named.
std::expected<SettingsPaths, std::string> settings_paths(const Env& env) {
  const auto folder = data_dir(env);
  if (!folder) return std::unexpected(folder.error());
  return SettingsPaths{
      .runtime_settings = *folder / "runtime/tolva.toml",
      .launcher_file = *folder / "launcher.toml",
      .default_saves = default_saves_folder(env),
  };
}

std::expected<fs::path, std::string> achievements_dir(const Env& env) { return under_data(env, "achievements"); }
std::expected<fs::path, std::string> cache_dir(const Env& env) { return under_data(env, "cache"); }
std::expected<fs::path, std::string> runtime_dir(const Env& env) { return under_data(env, "runtime"); }
// For example "a/b" gives build/a/b in the data folder, while "", "/a" and even "a/../b" are
// refused.
std::expected<fs::path, std::string> work_dir(const Env& env, const fs::path& name) {
  // Joining an absolute name or ".." would leave the build folder.
  const bool inside = !name.empty() && name.is_relative() &&
                      std::none_of(name.begin(), name.end(), [](const fs::path& part) { return part == ".."; });
  if (!inside) return std::unexpected("not a folder name inside the build folder: " + name.string());
  return under_data(env, fs::path("build") / name);
}

}  // namespace tolva::settings
