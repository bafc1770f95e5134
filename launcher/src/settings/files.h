// Whole-file reads and writes for the launcher's own files.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolva::settings {

// The file's UTF-8 text; empty text when it doesn't exist. Any other failure
// (no permission, a folder in the way, bytes that are not UTF-8) is an error.
std::expected<std::string, std::string> read_optional(const std::filesystem::path& path);

// Replaces `path` with `bytes` in one step: the parent folders are created,
// the bytes go to a fresh temporary file in the same folder, are flushed to
// disk, and the temporary file is renamed over `path`. On failure the old file
// is left whole and the temporary file is removed.
std::expected<void, std::string> write_atomically(const std::filesystem::path& path,
                                                  std::string_view bytes);

}  // namespace tolva::settings
