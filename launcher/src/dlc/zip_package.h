#pragma once
// Taking the content package out of a .zip the player picked.
#include <expected>
#include <filesystem>
#include <string>

namespace tolva::dlc {

// The first entry that starts with a package magic, written into `work`
// under the last component of its stored name; names without the zip's
// UTF-8 flag are read in the old DOS code page.
std::expected<std::filesystem::path, std::string> extract_package_from_zip(const std::filesystem::path& zip,
                                                                           const std::filesystem::path& work);

}  // namespace tolva::dlc
