// Children of the launcher see the host system's environment, not the search
// paths an application image's loader points into its own unpacked folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command.h"

namespace tolva::host_env {

// One change to a child's environment: a new value, or removal (nullopt).
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// The changes that turn `environ_entries` (NAME=value, in environment order)
// into the host environment. None when APPDIR is unset or empty.
std::vector<EnvChange> host_changes(const std::vector<std::string>& environ_entries);

// The folders of a colon-separated search list such as PATH, in order, empty
// entries included.
std::vector<std::filesystem::path> split_search_path(std::string_view value);

std::vector<std::filesystem::path> without_appdir_paths(const std::vector<std::filesystem::path>& list,
                                                        const std::filesystem::path& appdir);

// Changes only the command's environment, never the launcher's own.
os::Command& use_host_env(os::Command& command);

}  // namespace tolva::host_env
