#pragma once
// The installed packs' achievements in the SDK's store, and the three
// achievements of Ashen Veil that the port decides itself from the script
// hooks' events, with their progress kept in a small text file.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::dlc {

// Once at start-up, after the image is loaded: every installed package with a
// known pack's title data registers its achievements; their pictures go to
// cache_root/achievement_icons/<pack>.
void RegisterDlcAchievements(const std::filesystem::path& user_data_root, const std::filesystem::path& cache_root);
// The Ashen Veil package folder; empty when it is not installed.
std::filesystem::path FindAshenVeilPackage(const std::filesystem::path& user_data_root);
// The package's Field Log icon values with each achievement name replaced by
// its id; empty until registration found the package.
std::vector<std::string> AshenVeilAchievementIcons();

// The progress file's record.
struct Progress {
  std::set<int> standard;
  std::set<int> arcade;
  int death_from_above = 0;
};
// Adds the file's lines to `progress`; numbers that do not fit saturate.
void ParseProgress(std::string_view text, Progress& progress);
std::string FormatProgress(const Progress& progress);

// Forgets the package, the registration and the progress (a fresh start).
void ResetDlcAchievements();

}  // namespace tolva::dlc
