#pragma once
// The one-shot patch maker: with make_dlc_patch set, the game program reads
// the game's packages, builds the script patch the installed content needs,
// writes it, prints one JSON result line and exits.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "patch/records.h"
#include "tolva/title.h"

namespace tolva::dlc {

// Folder of the game's title under a save root's content folder.
inline constexpr const char* kTitleFolder = title::kFolder;

bool DlcPatchRequested();
int MakeDlcPatch(const std::filesystem::path& game_data_root);

// Character values the installed content's profile settings name, sorted and unique.
std::vector<std::string> InstalledCharacterValues(const std::filesystem::path& save_root);

// Reads one file out of a disc image; nothing when it is absent or unreadable.
using DiscReader = std::function<std::optional<ue3::Bytes>(const std::string& path)>;

// Everything one run depends on, so a run can be made from tests.
struct MakerRun {
  std::filesystem::path output;
  std::filesystem::path game_data_root;
  std::filesystem::path save_root;
  // Opens a disc image; nothing when it cannot be read.
  std::function<std::optional<DiscReader>(const std::filesystem::path&)> open_disc;
  // The installed add-on's folder under a save root, empty when none.
  std::function<std::filesystem::path(const std::filesystem::path&)> find_add_on;
  std::ostream* out = nullptr;
  const Tables* tables = nullptr;
};

int RunPatchMaker(const MakerRun& run);

// The text as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace tolva::dlc
