// Text helpers of the builder: paths and program output as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"

namespace tolva::builder {

using common::is_utf8;
using common::lossy_utf8;
std::string path_text(const std::filesystem::path& p);
std::string join(const std::vector<std::string>& words, std::string_view separator);
// Every occurrence of `from`, left to right.
void replace_all(std::string& s, std::string_view from, std::string_view to);
// Lines split at line feeds; a carriage return before one is dropped and a
// final line feed ends the last line rather than starting an empty one.
std::vector<std::string_view> lines(std::string_view text);

}  // namespace tolva::builder
