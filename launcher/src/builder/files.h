// Whole-file reads and writes of the builder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tolva::builder {

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);
// Writes in place; for small files that others do not read while we write.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes);
// Writes a temporary file in the same folder and renames it into place, so a
// failed write leaves the old file whole.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tolva::builder
