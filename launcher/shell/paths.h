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

// The "resources" folder beside the program, when it exists.
std::optional<std::filesystem::path> resource_dir_beside(const std::filesystem::path& program);

Result<std::filesystem::path> current_exe();
// This process's argument list, from /proc/self/cmdline.
std::vector<std::string> current_args();

}  // namespace tolva::shell
