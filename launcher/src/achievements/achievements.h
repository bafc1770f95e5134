// The achievements page's data: the game program's exports (texts and icons)
// kept as caches under the launcher's achievements folder, the unlocks the
// game records in the saves folder, and the record the page shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_folder/game_folder.h"

namespace tolva::achievements {

namespace fs = std::filesystem;

// Language code ("en", "zh-Hant", ...) to text.
using Texts = std::map<std::string, std::string>;

struct ExportedAchievement {
  std::uint32_t id = 0;
  std::uint32_t gamerscore = 0;
  std::uint32_t flags = 0;     // kShownLocked: may be shown before it is unlocked
  std::uint32_t image_id = 0;  // 0: no icon
  Texts label{}, description{}, unachieved{};
};

inline constexpr std::uint32_t kShownLocked = 8;

// One "achievements.json" as the game program writes it.
struct Export {
  std::string title_id{};  // eight hex digits; empty for an export of a pack's spa.bin
  std::vector<std::string> languages{};
  std::vector<ExportedAchievement> achievements{};
};

// Which exports may lack a title id: only those read from a pack's spa.bin,
// because the game's title id names the unlock file.
enum class Source { game, pack };

// Every listed key required, keys never twice, nothing but white space after
// the object; the reason of a failure says where.
std::expected<Export, std::string> parse_export(std::string_view text, Source source = Source::game);
// The folder's "achievements.json", or none on any failure.
std::optional<Export> read_export(const fs::path& folder, Source source = Source::game);

// Achievement id to the unlock time as a Windows FILETIME (0: unknown).
using Unlocks = std::map<std::uint32_t, std::uint64_t>;
fs::path unlocks_path(const fs::path& saves, std::string_view title_id);
// Empty on any failure.
Unlocks read_unlocks(const fs::path& file);
Unlocks parse_unlocks(std::string_view toml_text);

// "INT" -> "en", ...; none for languages without achievement texts.
std::optional<std::string> text_language(std::string_view game_language);
// The wanted languages in order, then "en", then any text there is.
std::optional<std::string> pick_text(const Texts& texts, std::span<const std::string> wanted);
// "data:image/png;base64,..." of the export's icon, none for id 0 or an unreadable file.
std::optional<std::string> icon_data_url(const fs::path& folder, std::uint32_t image_id);

struct Achievement {
  std::uint32_t id = 0;
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::uint32_t> gamerscore{};
  bool hidden = false;
  bool unlocked = false;
  std::optional<std::int64_t> unlocked_at{};  // ms since 1970
  std::optional<std::string> icon{};
  bool operator==(const Achievement&) const = default;
};
void to_json(nlohmann::ordered_json& j, const Achievement& a);

struct AchievementsState {
  enum class Status { ok, no_game, no_runtime, unavailable };
  Status status = Status::no_game;
  std::vector<Achievement> achievements{};  // ok
  std::uint32_t unlocked_count = 0;
  std::uint32_t earned_gamerscore = 0;
  std::uint32_t total_gamerscore = 0;
  std::optional<std::int64_t> completed_at{};
  std::string detail{};  // unavailable
};
void to_json(nlohmann::ordered_json& j, const AchievementsState& s);

using ExportIn = std::pair<Export, fs::path>;  // an export and its folder (for the icons)
AchievementsState build_state(std::span<const ExportIn> exports, const Unlocks& unlocks,
                              std::span<const std::string> wanted);

// The longest an export run may take before it is killed.
inline constexpr std::chrono::milliseconds kExportLimit = std::chrono::seconds(30);

// Runs the runtime folder's game program in its export mode into a work
// folder beside `out` and moves the result into `out`. With `source` (a
// pack's spa.bin) the achievements come from that file.
std::expected<Export, std::string> run_export(const fs::path& runtime, const fs::path& game_root,
                                              const fs::path& out, const std::optional<fs::path>& source,
                                              std::chrono::milliseconds limit = kExportLimit);

// An installed content pack that carries achievements.
struct PackAchievements {
  std::string id{};
  fs::path spa{};  // its "spa.bin"
  std::uint32_t first = 0, last = 0;  // both included
};

// What the gathering reads of the world; tests pass their own.
struct Sources {
  std::function<game_folder::FolderCheck(const fs::path&)> check_folder;
  std::function<std::expected<fs::path, std::string>()> runtime_dir;
  std::function<std::expected<fs::path, std::string>()> achievements_dir;
  // The saves folder from the settings paths; their failures pass through.
  std::function<std::expected<fs::path, std::string>()> saves_folder;
  // Installed and nothing to update; false when the status cannot be had.
  std::function<bool()> runtime_current;
  std::function<std::vector<PackAchievements>(const fs::path& saves)> installed_packs;
  std::function<std::expected<Export, std::string>(const fs::path& runtime, const fs::path& game_root,
                                                   const fs::path& out, const std::optional<fs::path>& source)>
      run_export = [](const fs::path& runtime, const fs::path& game_root, const fs::path& out,
                      const std::optional<fs::path>& source) {
        return achievements::run_export(runtime, game_root, out, source);
      };
};

std::expected<AchievementsState, std::string> get_achievements(const Sources& sources,
                                                               const std::optional<std::string>& game_folder,
                                                               const std::optional<std::string>& game_language,
                                                               const std::string& ui_locale);

}  // namespace tolva::achievements
