// Copying a finished runtime build into the runtime folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tolva::install {

namespace fs = std::filesystem;

// Copies the build's program, settings defaults, controller database, assets,
// graphics files and shared libraries into the runtime folder, the program
// last. Other entries of the runtime folder stay.
std::expected<void, std::string> install(const fs::path& build, const fs::path& runtime);

// A folder tree or one file (contents and permissions), links followed.
std::expected<void, std::error_code> copy_entry(const fs::path& from, const fs::path& to);
// A folder with its contents, or one entry (a link itself); absent is success.
std::expected<void, std::error_code> remove_entry(const fs::path& path);

}  // namespace tolva::install
