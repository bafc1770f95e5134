// The user's data folder, one rule for the launcher and its shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tolva::os {

// XDG_DATA_HOME when it names an absolute folder (the XDG rules ignore a
// relative one), else HOME's ".local/share" when HOME names an absolute
// folder; none otherwise, never a folder relative to the working folder.
std::optional<std::filesystem::path> data_home(std::optional<std::string_view> xdg_data_home,
                                               std::optional<std::string_view> home);

}  // namespace tolva::os
