// The launcher's data folder and the places inside it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/env.h"
#include "settings/settings.h"

namespace tolva::settings {

inline constexpr std::string_view kApplicationId = "com.dunmere3tolva.launcher";

using common::Env;
using common::process_env;

// The XDG data home ("XDG_DATA_HOME" when absolute, else "HOME"/.local/share)
// joined with the application id; an error text when neither is usable.
std::expected<std::filesystem::path, std::string> data_dir(const Env& env);

// "HOME" (else "USERPROFILE", else "/") joined with
// "Documents/Games Saves/Dunmere3-Tolva".
std::filesystem::path default_saves_folder(const Env& env);

// None of these creates a folder.
std::expected<SettingsPaths, std::string> settings_paths(const Env& env);
std::expected<std::filesystem::path, std::string> achievements_dir(const Env& env);
std::expected<std::filesystem::path, std::string> cache_dir(const Env& env);
// The folder the game program is installed in: the data folder's "runtime".
std::expected<std::filesystem::path, std::string> runtime_dir(const Env& env);
std::expected<std::filesystem::path, std::string> work_dir(const Env& env, const std::filesystem::path& name);

}  // namespace tolva::settings
