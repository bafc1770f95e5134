// The game's downloadable content as the launcher sees it: the packages the
// game program installed into the saves folder's content folder, which known
// pack each one is, the add-on campaign's script patch, and the one-shot
// game program runs that install a package or make that patch.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::dlc {

namespace fs = std::filesystem;

inline constexpr std::string_view kRegistryFile = "dlc-packages.json";
inline constexpr std::string_view kZipWorkFolder = ".dlc-from-zip";
// Inside the add-on campaign's installed folder.
inline constexpr std::string_view kAshenVeilMarker = "DunGame/CookedXbox360/SP_Bank_P.xxx";
inline constexpr std::string_view kAshenVeil = "ashenVeil";
// Bytes of a package header that identification reads.
inline constexpr std::size_t kHeaderSize = 868;
inline constexpr std::chrono::seconds kInstallLimit{600};
inline constexpr std::chrono::seconds kPatchLimit{120};

// A map pack and the content id its package header carries at 0x32C.
struct MapPack {
  std::string_view id;
  std::string_view content_id;  // 40 lower-case hexadecimal digits
};
extern const std::array<MapPack, 4> kMapPacks;

// The five known items, in the order the front end lists them.
extern const std::array<std::string_view, 5> kKnownIds;

struct AchievementRange {
  std::string_view id;
  std::uint32_t first;
  std::uint32_t last;
};
extern const std::array<AchievementRange, 4> kAchievementRanges;

// The game's title id, as in the packages' headers.
std::uint32_t title_id();

enum class DlcStatus { ready, notInstalled, needsRuntime, unsupported, installed };
std::string_view status_text(DlcStatus status);

struct DlcEntry {
  std::string id;
  DlcStatus status = DlcStatus::notInstalled;
  bool operator==(const DlcEntry&) const = default;
};

struct DlcState {
  std::vector<DlcEntry> entries;
  std::uint64_t other_packages = 0;
  std::vector<std::string> packages;
  bool ashen_veil = false;
  bool ashen_veil_playable = false;
};
void to_json(nlohmann::ordered_json& j, const DlcEntry& entry);
void to_json(nlohmann::ordered_json& j, const DlcState& state);

struct PackAchievements {
  std::string id;
  fs::path spa;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const PackAchievements&) const = default;
};

using Registry = std::map<std::string, std::string>;

fs::path content_dir(const fs::path& saves);
// Never fail: anything unreadable or invalid reads as an empty registry.
Registry parse_registry(std::string_view text);
Registry load_registry(const fs::path& saves);
std::expected<void, std::string> save_registry(const fs::path& saves, const Registry& registry);

// Installed package folders, sorted by name byte by byte.
std::vector<fs::path> installed_packages(const fs::path& saves);
std::optional<fs::path> ashen_veil(const fs::path& saves);
std::optional<fs::path> pack_folder(const fs::path& saves, std::string_view id);

// At most the first kHeaderSize bytes of the file, or "cannot read ...".
std::expected<std::string, std::string> read_header(const fs::path& package);
// The map pack a package header belongs to: none for other content of the
// game; an error text for what is no downloadable content of it.
std::expected<std::optional<std::string>, std::string> identify(std::string_view header);

DlcState state(const fs::path& runtime, const std::optional<fs::path>& game, const fs::path& saves,
               bool runtime_ready);
std::vector<std::string> launch_arguments(const fs::path& runtime, const std::optional<fs::path>& game,
                                          const fs::path& saves);
std::vector<PackAchievements> installed_pack_achievements(const fs::path& saves);

// Install and removal. The results are the package's display name or the
// text the player sees.
std::expected<std::string, std::string> install(const fs::path& runtime, const fs::path& game, const fs::path& saves,
                                                const fs::path& package);
std::expected<std::string, std::string> install_package(const fs::path& runtime, const fs::path& game,
                                                        const fs::path& saves, const fs::path& package);
std::expected<void, std::string> remove(const fs::path& saves, std::string_view id);
// What installs cut short left: work folders of ended game programs are
// undone, and a pack they put in place is recorded in the registry. Every
// content command starts so, and the game's start.
void settle_installs(const fs::path& saves);

// The script patch.
enum class PatchKind { ashen_veil, characters, none };
std::string_view kind_text(PatchKind kind);

struct PatchManifest {
  std::string game;
  std::string runtime;
  std::vector<std::string> packages;
  std::optional<PatchKind> kind;
  bool operator==(const PatchManifest&) const = default;
};
std::expected<PatchManifest, std::string> parse_manifest(std::string_view text);
std::string manifest_text(const PatchManifest& manifest);

fs::path patch_dir(const fs::path& runtime);
std::expected<std::string, std::string> game_fingerprint(const fs::path& game);
std::expected<std::string, std::string> runtime_fingerprint(const fs::path& runtime);
std::expected<PatchKind, std::string> prepare_patch(const fs::path& runtime, const fs::path& game,
                                                    const fs::path& saves);

// One-shot game program runs.
struct ToolReport {
  bool ok = false;
  std::string display_name;
  std::string error;
  std::optional<PatchKind> kind;
  bool operator==(const ToolReport&) const = default;
};
// The report of the last output line that starts with "{".
std::expected<ToolReport, std::string> read_report(std::string_view output);
std::expected<ToolReport, std::string> run_tool(const fs::path& runtime, const std::array<std::string, 3>& args,
                                                std::chrono::milliseconds limit);

}  // namespace tolva::dlc
