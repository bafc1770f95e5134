// Shows a file's folder in the desktop's file manager.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tolva::settings {

// Runs "xdg-open" in the host environment on the folder that holds `path` (or
// on `path` itself when it has no parent) and waits for it; its exit status
// is ignored. Fails only when it can't be started.
std::expected<void, std::string> reveal(const std::filesystem::path& path);

}  // namespace tolva::settings
