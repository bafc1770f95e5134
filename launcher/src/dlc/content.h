// Installed downloadable content in the saves folder: the content folder,
// the pack registry and the packs that carry achievements. Lookups only;
// none of these reports an error.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "achievements/achievements.h"

namespace tolva::dlc {

namespace fs = std::filesystem;

// The map packs' 20-byte content ids as 40 lower-case hex digits, in the
// order ironBastion, emberCrown, tempestFields, arenaSurge. Like the title
// id of the known versions, they come from the real packages' headers,
// which the maintainers supply; until then no pack is found by its id.
struct MapPack {
  std::string_view id;
  std::string_view content_id;
};
inline constexpr std::array<MapPack, 4> kMapPacks{{
    {"ironBastion", "0000000000000000000000000000000000000000"},
    {"emberCrown", "0000000000000000000000000000000000000000"},
    {"tempestFields", "0000000000000000000000000000000000000000"},
    {"arenaSurge", "0000000000000000000000000000000000000000"},
}};

// The add-on campaign's folder holds this file.
inline constexpr std::string_view kAshenVeilMarker = "DunGame/CookedXbox360/SP_Bank_P.xxx";

// <saves>/0000000000000000/<TITLE ID>/00000002
fs::path content_dir(const fs::path& saves, std::string_view title_id);
// "dlc-packages.json" of the saves folder; empty when missing or invalid.
std::map<std::string, std::string> load_registry(const fs::path& saves);
// The content folder's subfolders, sorted by name byte by byte.
std::vector<fs::path> installed_packages(const fs::path& saves, std::string_view title_id);
std::optional<fs::path> ashen_veil(const fs::path& saves, std::string_view title_id);
std::optional<fs::path> pack_folder(const fs::path& saves, std::string_view title_id, std::string_view pack);
// Packs whose folder has a "spa.bin", in the order ironBastion, ashenVeil,
// emberCrown, tempestFields.
std::vector<achievements::PackAchievements> installed_pack_achievements(const fs::path& saves,
                                                                        std::string_view title_id);

}  // namespace tolva::dlc
