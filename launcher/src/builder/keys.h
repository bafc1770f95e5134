// Keys that fingerprint the precompiled header and every object, so a build
// recompiles only what changed. Keys come from contents, never timestamps.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::builder {

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& file);

// SHA-256 of the file's bytes, a zero byte, a, a zero byte, b.
std::expected<std::string, std::string> key(const std::filesystem::path& file, std::string_view a, std::string_view b);
// The command's words with the kit folder written as "{kit}", joined by spaces,
// so moving the kit folder changes no key.
std::string key_command(const std::vector<std::string>& command, std::string_view kit);
// The words of a compiler dependency file, the target dropped.
std::vector<std::string> generated_dependencies(std::string_view depfile);
// Source bytes, command key, header key, then every generated header the
// dependency file names (path and bytes, sorted, once each).
std::expected<std::string, std::string> object_key(const std::filesystem::path& source,
                                                   const std::filesystem::path& depfile,
                                                   const std::filesystem::path& generated,
                                                   std::string_view command_key, std::string_view pch_key);
std::filesystem::path key_file(const std::filesystem::path& output);
bool up_to_date(const std::filesystem::path& output, std::string_view key);
std::vector<std::string> link_inputs(const std::vector<std::string>& objects);

}  // namespace tolva::builder
