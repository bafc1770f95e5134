// The build driver: turns the player's game into the native game program in
// the runtime folder, and repairs a runtime folder an interrupted
// installation left behind.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string_view>

#include "builder/error.h"
#include "builder/host.h"

namespace tolva::builder {

// One build at a time in the whole launcher.
extern std::atomic<bool> BUILDING;

inline constexpr std::uint64_t kNeededSpace = 1073741824;  // 1 GiB

// Claims `busy` and the runtime folder's guard for the whole build
// ("alreadyRunning" when either is taken) and releases them whatever the
// outcome.
std::expected<void, BuildError> build(const BuildPaths& paths, const std::filesystem::path& manifest,
                                      std::string_view xex_sha256, BuildEvents& events, std::atomic<bool>& busy,
                                      const Host& host = default_host());

// Swaps a finished folder into place beside the runtime folder.
std::expected<void, BuildError> install(const std::filesystem::path& next, const std::filesystem::path& runtime);
// Never fails: leaves the previous complete runtime folder or the new one,
// with the player's files in it. Does nothing while another holds the
// runtime folder's guard: its install is under way, not cut short.
void recover(const std::filesystem::path& runtime);
// Moves "tolva.toml" and "logs" into `to` where it lacks them.
void move_player_files(const std::filesystem::path& from, const std::filesystem::path& to);

// runtime.next and runtime.old beside the runtime folder.
std::filesystem::path next_folder(const std::filesystem::path& runtime);
std::filesystem::path old_folder(const std::filesystem::path& runtime);
// runtime.lock beside it: the file of the runtime folder's guard (guard.h).
std::filesystem::path lock_file(const std::filesystem::path& runtime);

}  // namespace tolva::builder
