// A finished runtime build made outside the launcher (a development build of
// the runtime): finding it, the status it gives the runtime folder, and
// copying it in.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace tolva::install {

namespace fs = std::filesystem;

// The record the front end gets from "get_runtime_status" and "install_runtime".
struct RuntimeStatus {
  bool installed = false;
  bool build_found = false;
  bool update_available = false;
  std::string path;                        // the game program in the runtime folder
  std::string source = "none";             // "build", "kit" or "none"
  std::optional<std::string> update_kind;  // kit only: "link" or "build"
  bool operator==(const RuntimeStatus&) const = default;
};
void to_json(nlohmann::ordered_json& j, const RuntimeStatus& s);

// The game program of a runtime folder or a runtime build folder.
inline constexpr const char* kProgram = "tolva";

// A regular file, not a symbolic link to one.
bool installed(const fs::path& runtime);

// The status of the runtime folder, with a runtime build as its source or
// none. Never fails: an unreadable entry counts as absent.
RuntimeStatus status(const fs::path& runtime, const std::optional<fs::path>& build);

// TOLVA_RUNTIME_BUILD when set (nothing else is tried), else the development
// tree's build folders above the launcher's program.
std::optional<fs::path> find_build(const std::optional<fs::path>& runtime_build_var,
                                   const std::optional<fs::path>& executable);

// Copies the build's program, settings defaults, controller database, assets,
// graphics files and shared libraries into the runtime folder, the program
// last. Other entries of the runtime folder stay.
std::expected<void, std::string> install(const fs::path& build, const fs::path& runtime);

// A folder tree or one file (contents and permissions), links followed.
std::expected<void, std::error_code> copy_entry(const fs::path& from, const fs::path& to);
// A folder with its contents, or one entry (a link itself); absent is success.
std::expected<void, std::error_code> remove_entry(const fs::path& path);

}  // namespace tolva::install
