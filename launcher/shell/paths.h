// Where the application keeps its data, and where its program and resources are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace tolva::shell {

// $XDG_DATA_HOME when set and absolute, else an absolute $HOME +
// "/.local/share"; joined with the identifier. The launcher's settings
// follow the same rule.
Result<std::filesystem::path> resolve_app_data_dir(std::optional<std::string_view> xdg_data_home,
                                                   std::optional<std::string_view> home,
                                                   std::string_view identifier);
// The same from this process's environment.
Result<std::filesystem::path> app_data_dir_from_env(std::string_view identifier);

// The application's identity on the session bus, by which a second start
// finds the first: the identifier for the usual data folder (the one HOME
// alone gives), else the identifier with a suffix made from the folder, so
// a launcher of another data folder is an instance of its own.
std::string instance_id(std::string_view identifier, const std::filesystem::path& data_dir,
                        const std::optional<std::filesystem::path>& usual_data_dir);
// The same for this process's environment.
std::string instance_id_from_env(std::string_view identifier, const Result<std::filesystem::path>& data_dir);

// The "resources" folder beside the program, when it exists.
std::optional<std::filesystem::path> resource_dir_beside(const std::filesystem::path& program);

Result<std::filesystem::path> current_exe();
// This process's argument list, from /proc/self/cmdline.
std::vector<std::string> current_args();

}  // namespace tolva::shell
