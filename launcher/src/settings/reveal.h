// Shows a file's folder in the desktop's file manager.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tolva::settings {

// Runs "xdg-open" on the folder that holds `path` (or on `path` itself when
// it has no parent) and waits for it; its exit status is ignored.
// `environment` is the child's whole environment ("NAME=value"), as the
// host-environment step prepared it; "xdg-open" is looked up on its PATH.
std::expected<void, std::string> reveal(const std::filesystem::path& path,
                                        const std::vector<std::string>& environment);

}  // namespace tolva::settings
