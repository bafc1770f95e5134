#pragma once
// Host folders the SDK layer knows.
#include <filesystem>

namespace rex::filesystem {

// Folder of the running executable.
std::filesystem::path GetExecutableFolder();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::filesystem::path GetUserFolder();

}  // namespace rex::filesystem
