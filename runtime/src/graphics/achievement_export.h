#pragma once
// The launcher's export run: the title's achievement texts in every language
// its data holds as one JSON file, and their pictures as PNG files, written
// into a folder; the result is one JSON line on standard output.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "rex/system/xdbf.h"

namespace tolva {

// True when export_achievements names a folder: the program exports instead of playing.
bool AchievementExportRequested();
// 0 on success, 1 on failure; the result line is printed before it returns.
int ExportAchievements(const std::filesystem::path& game_data_root);

namespace achievement_export {

// The steps above with the result line going to `result`.
int Export(const std::filesystem::path& game_data_root, const std::filesystem::path& out,
           const std::filesystem::path& source, std::FILE* result);
// Writes the export of `data` into `out`; `title_id` is empty for a pack's spa.bin.
int Write(const rex::system::util::XdbfGameData& data, std::string_view title_id, const std::filesystem::path& out,
          std::FILE* result);
// A JSON string literal: quotes, backslashes and control bytes escaped, valid
// UTF-8 kept and each invalid byte written as U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace achievement_export
}  // namespace tolva
