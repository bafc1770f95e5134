// Whole-file reads and writes of the builder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/files.h"

namespace tolva::builder {

using common::read_file;
// Writes in place; for small files that others do not read while we write.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes);
// Writes a temporary file in the same folder and renames it into place, so a
// failed write leaves the old file whole.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Nobody but the user or root can have put the entry there or change it:
// owned by one of them and not writable by group or others.
bool trusted(const std::filesystem::path& path);
// The same for every folder from `base` joined with the first component of
// `relative` down to base/relative.
bool trusted_below(const std::filesystem::path& base, const std::filesystem::path& relative);

}  // namespace tolva::builder
