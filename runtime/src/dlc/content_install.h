#pragma once
// The one-shot content installer: with install_content set, the game program
// checks the package, lets the guest system's content manager install it into
// the saves folder, prints one JSON result line and exits.
#include <filesystem>
#include <string>

namespace tolva::dlc {

bool ContentInstallRequested();
// The process exit code: 0 on success, 1 on any failure; the result line goes to standard output.
int InstallContent(const std::filesystem::path& game_data_root, const std::filesystem::path& user_data_root);

// One install of `package`; `line` gets the result line without its newline.
int InstallContentPackage(const std::filesystem::path& package, const std::filesystem::path& game_data_root,
                          const std::filesystem::path& user_data_root, std::string& line);

}  // namespace tolva::dlc
