// The add-on packs' achievements (kitobj015).
#include "dlc/achievements.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include "common/files.h"
#include "dlc/dlc.h"
#include "log/log.h"
#include "rex/logging.h"
#include "rex/sdk_flags.h"
#include "rex/system/achievements.h"
#include "rex/system/kernel_state.h"
#include "rex/system/xdbf.h"
#include "tolva/title.h"

namespace tolva::dlc {
namespace {

namespace fs = std::filesystem;
using rex::system::XLanguage;

// The achievement ids a pack adds, both ends included; key names its icon folder. A package is
// matched to its pack by its highest id alone, so last must differ from pack to pack.
struct PackAchievements {
  std::uint32_t first, last;
  std::string_view key;
  std::string_view name;
};
constexpr std::array<PackAchievements, 4> kPacks{{
    {51, 55, "bastion-command-pack", "Bastion Command Pack"},
    {56, 65, "ashen-veil", "Ashen Veil"},
    {66, 72, "iron-dawn", "Iron Dawn"},
    {73, 82, "storm-front", "Storm Front"},
}};

constexpr std::uint32_t kAshenVeilFirstAchievement = 56;
// In id order: the position plus 56 is the id, so eDA_DEATHFROMABOVE at position 5 is 61. Moving
// an entry changes the ids written into the icon values.
constexpr std::array<std::string_view, 10> kAchievementNames = {
    "eDA_WELCOMETOVESK",     "eDA_SOMEFRIENDLYCOMPETITION", "eDA_HELPFROMMYFRIENDS", "eDA_FINGEROFDOOM",
    "eDA_IMRUBBERYOUREGLUE", "eDA_DEATHFROMABOVE",          "eDA_UNARMEDANDDANGEROUS", "eDA_GHOSTSFROMTHEPAST",
    "eDA_FORESHADOWING",     "eDA_VESKTEAMGO",
};

constexpr int kFirstChapter = 31, kLastChapter = 35;
constexpr std::uint32_t kWelcomeToVesk = 56, kSomeFriendlyCompetition = 57, kDeathFromAbove = 61;
constexpr int kDeathFromAboveKills = 50;

// A package folder counts as Ashen Veil when it holds this file; the folder's own name plays no
// part.
constexpr std::string_view kAshenVeilMarker = "DunGame/CookedXbox360/SP_Bank_P.xxx";
constexpr std::string_view kConfigFile = "Xbox360-DunGame.ini";
constexpr std::string_view kIconSection = "[DunGame.DunDataProvider_PlayerAchievements]";
constexpr std::string_view kIconKey = "+AchievementIcons=";
constexpr std::string_view kIdField = "AchievementId=";


// Not guarded by the mutex. Registration and reset write it and AshenVeilAchievementIcons reads
// it, so these must not run at the same time.
fs::path g_package;
std::mutex g_mutex;  // guards the three below
Progress g_progress;
fs::path g_progress_path;
// True once at least one Ashen Veil achievement was registered. Until then chapter and kill events
// are dropped, neither counted nor saved.
bool g_registered = false;

// The game's own title, also in runs that load no image.
fs::path ContentDir(const fs::path& root) { return root / "0000000000000000" / title::kFolder / "00000002"; }

// The content folder's entries, by name so that every start picks the same package.
std::vector<fs::path> Packages(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  // With the error code, a folder that is missing or cannot be read ends the loop instead of
  // throwing, and the list stays empty or short.
  for (fs::directory_iterator it(ContentDir(root), ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::ranges::sort(out);
  return out;
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Turns a whole word into an int, held to the int limits: 3000000000 gives 2147483647. A word that
// is no number, or has something after its digits such as 12a, gives 0.
int Saturated(std::string_view word) {
  long long value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars leaves value unchanged when the number is out of range, so the sign has to come
  // from the text.
  if (ec == std::errc::result_out_of_range) return word.starts_with('-') ? std::numeric_limits<int>::min()
                                                                          : std::numeric_limits<int>::max();
  if (ec != std::errc() || end != word.data() + word.size()) return 0;
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Accepts an optional minus followed by digits only: -5 passes, while +5, 1.5 and a lone minus do
// not.
bool IsNumber(std::string_view word) {
  if (word.starts_with('-')) word.remove_prefix(1);
  return !word.empty() && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

// Among others this takes off the carriage return that getline leaves on lines ending in CR LF;
// with it, a section header would not compare equal.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\n\v\f\r").find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// Held under g_mutex. Through a temporary file, so a cut-off write keeps the old progress.
void SaveProgress() {
  // A failed write is only logged. The progress stays in memory, and the next event that saves
  // writes the whole of it again.
  if (!common::write_atomically(g_progress_path, FormatProgress(g_progress), {.make_folders = true}))
    Warn("[Tolva achievements] cannot write {}", g_progress_path.string());
}

void Unlock(std::uint32_t id) {
  // Can be asked again for an achievement earned before, at each registration and at each kill
  // event past the goal; the log line depends on the store's answer.
  if (rex::system::UnlockAchievement(id, true)) Info("[Tolva achievements] Ashen Veil achievement {} unlocked", id);
}

bool AllChapters(const std::set<int>& done) {
  // Must list the same chapters as kFirstChapter to kLastChapter. Other numbers in the set do no
  // harm, which matters because ParseProgress takes in whatever the file holds.
  return std::ranges::all_of(std::array{31, 32, 33, 34, 35}, [&](int c) { return done.contains(c); });
}

// Held under g_mutex. What the saved progress has earned: a game ended after
// the progress was written but before the unlock was would otherwise never
// unlock it, since the chapter then counts as done.
void UnlockEarned() {
  if (AllChapters(g_progress.standard)) Unlock(kWelcomeToVesk);
  if (AllChapters(g_progress.arcade)) Unlock(kSomeFriendlyCompetition);
  if (g_progress.death_from_above >= kDeathFromAboveKills) Unlock(kDeathFromAbove);
}

int RegisterPack(const rex::system::util::XdbfGameData& data, const PackAchievements& pack, const fs::path& icons) {
  const XLanguage language = data.GetExistingLanguage(static_cast<XLanguage>(FLAGS_user_language_storage_()));
  std::error_code ec;
  // An error here is not reported: the picture's stream then fails to open and the achievement is
  // registered without an icon path.
  fs::create_directories(icons, ec);
  int registered = 0;
  for (const auto& entry : data.GetAchievements()) {
    // Ids outside the pack's range are passed over, so an achievement is not registered on behalf
    // of another pack.
    if (entry.id < pack.first || entry.id > pack.last) continue;
    rex::system::AchievementInfo info;
    info.id = entry.id;
    info.label = data.GetStringTableEntry(language, entry.label_id);
    info.description = data.GetStringTableEntry(language, entry.description_id);
    info.unachieved_description = data.GetStringTableEntry(language, entry.unachieved_id);
    info.gamerscore = entry.gamerscore;
    info.flags = entry.flags;
    if (const auto image = data.GetEntry(rex::system::util::kImage, entry.image_id); image && image.size > 0) {
      const fs::path file = icons / fmt::format("{}.png", entry.image_id);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(image.data), static_cast<std::streamsize>(image.size));
      // Closing writes out what is still buffered, so an error in the last bytes shows in the
      // check that follows.
      out.close();
      // A picture that is not on disk would name a file that is not there.
      if (!out.fail()) info.icon_path = file.string();
    }
    if (rex::system::RegisterAchievement(info)) ++registered;
  }
  return registered;
}

}  // namespace

// Reads lines of a key and its numbers. "standard 31 x 33" adds 31 and 33 and passes over x.
// Chapters join those already in progress, while death_from_above replaces the count with the
// line's last number. Lines with another key are ignored.
void ParseProgress(std::string_view text, Progress& progress) {
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::vector<int> numbers;
    for (std::string word; words >> word;)
      if (IsNumber(word)) numbers.push_back(Saturated(word));
    if (key == "standard")
      progress.standard.insert(numbers.begin(), numbers.end());
    else if (key == "arcade")
      progress.arcade.insert(numbers.begin(), numbers.end());
    else if (key == "death_from_above" && !numbers.empty())
      progress.death_from_above = numbers.back();
  }
}

// Writes what ParseProgress reads. Chapters 31 and 33 in the standard campaign, none in arcade and
// 12 kills give the lines "standard 31 33", "arcade" and "death_from_above 12".
std::string FormatProgress(const Progress& p) {
  std::string out = "standard";
  for (int c : p.standard) out += fmt::format(" {}", c);
  out += "\narcade";
  for (int c : p.arcade) out += fmt::format(" {}", c);
  out += fmt::format("\ndeath_from_above {}\n", p.death_from_above);
  return out;
}

fs::path FindAshenVeilPackage(const fs::path& root) {
  if (root.empty()) return {};
  for (const auto& folder : Packages(root))
    if (IsFile(folder / kAshenVeilMarker)) return folder;
  return {};
}

void RegisterDlcAchievements(const fs::path& root, const fs::path& cache_root) {
  if (root.empty()) return;
  g_package = FindAshenVeilPackage(root);
  int ashen_veil = 0;
  for (const auto& folder : Packages(root)) {
    const std::string name = folder.filename().string();
    auto bytes = ReadBytes(folder / "spa.bin");
    // A package without spa.bin is passed over without a warning.
    if (!bytes) continue;
    const rex::system::util::XdbfGameData data(bytes->data(), bytes->size());
    if (!data.is_valid()) {
      Warn("[Tolva achievements] package {}: its achievement data (spa.bin) cannot be read", name);
      continue;
    }
    std::uint32_t last = 0;
    for (const auto& entry : data.GetAchievements()) last = std::max<std::uint32_t>(last, entry.id);
    // The highest id decides: 65 gives Ashen Veil, while 60 ends no pack and the whole package is
    // left out.
    const auto pack = std::ranges::find(kPacks, last, &PackAchievements::last);
    if (pack == kPacks.end()) {
      Warn("[Tolva achievements] package {}: its achievements end at {}, which is no known pack's; none registered",
                             name, last);
      continue;
    }
    const int count = RegisterPack(data, *pack, cache_root / "achievement_icons" / pack->key);
    Info("[Tolva achievements] {} (package {}): {} achievements registered ({} to {})", pack->name, name,
                           count, pack->first, pack->last);
    if (pack->first == kAshenVeilFirstAchievement) ashen_veil = count;
  }
  // Only Ashen Veil has progress to load; the other packs are finished at this point.
  if (g_package.empty()) return;

  std::lock_guard lock(g_mutex);
  g_registered = ashen_veil > 0;
  g_progress_path = root / "achievements" / (std::string(title::kFolder) + "-ashen-veil.txt");
  std::ifstream in(g_progress_path, std::ios::binary);
  // Without a file, as on a first start, the progress stays as it is.
  if (in) ParseProgress(std::string(std::istreambuf_iterator<char>(in), {}), g_progress);
  if (g_registered) UnlockEarned();
}

// Walks through the package's configuration file, keeping track of the current section, and takes
// the icon lines of kIconSection. Only the name after AchievementId= changes:
// "AchievementId=eDA_DEATHFROMABOVE," becomes "AchievementId=61,", and the rest of the value is
// kept.
std::vector<std::string> AshenVeilAchievementIcons() {
  std::vector<std::string> icons;
  if (g_package.empty()) return icons;
  std::ifstream in(g_package / kConfigFile, std::ios::binary);
  std::string section;
  for (std::string raw; std::getline(in, raw);) {
    const std::string_view line = TrimRight(raw);
    if (line.starts_with('[')) {
      // Copied into a string, because line points into raw, which the next getline overwrites.
      section = line;
      continue;
    }
    if (section != kIconSection || !line.starts_with(kIconKey)) continue;
    std::string value(line.substr(kIconKey.size()));
    const auto at = value.find(kIdField);
    if (at == std::string::npos) continue;
    const auto name_at = at + kIdField.size();
    const auto end = value.find(',', at);
    // The name ends at the next comma; a value without one is passed over.
    if (end == std::string::npos || end < name_at) continue;
    const std::string name = value.substr(name_at, end - name_at);
    const auto known = std::ranges::find(kAchievementNames, name);
    if (known == kAchievementNames.end()) {
      Warn("[Tolva achievements] Ashen Veil icon line for an unknown achievement: {}", name);
      continue;
    }
    const auto id = kAshenVeilFirstAchievement + static_cast<std::uint32_t>(known - kAchievementNames.begin());
    value.replace(name_at, name.size(), std::to_string(id));
    icons.push_back(std::move(value));
  }
  Info("[Tolva achievements] Ashen Veil: {} Field Log icons added", icons.size());
  return icons;
}

void OnChapterCompleted(int chapter, bool arcade) {
  if (chapter < kFirstChapter || chapter > kLastChapter) return;
  std::lock_guard lock(g_mutex);
  if (!g_registered) return;
  auto& done = arcade ? g_progress.arcade : g_progress.standard;
  // False for a chapter this campaign already has: there is nothing new to save, and an unlock
  // still owed from an earlier run is left to UnlockEarned.
  if (!done.insert(chapter).second) return;
  // Saved before the unlock, so if the game ends between the two, the next registration finds the
  // chapter in the file and unlocks from it.
  SaveProgress();
  Info("[Tolva achievements] Ashen Veil chapter {} completed ({} campaign)", chapter,
                         arcade ? "arcade" : "standard");
  if (AllChapters(done)) Unlock(arcade ? kSomeFriendlyCompetition : kWelcomeToVesk);
}

void OnAchievementProgress(std::uint32_t achievement, int count) {
  if (achievement != kDeathFromAbove || count <= 0) return;
  std::lock_guard lock(g_mutex);
  if (!g_registered) return;
  // Added as long long because the sum of two ints can overflow, then capped at the int limit.
  const long long sum = static_cast<long long>(g_progress.death_from_above) + count;
  g_progress.death_from_above = static_cast<int>(std::min<long long>(sum, std::numeric_limits<int>::max()));
  SaveProgress();
  // At least, not exactly, the goal: a count can step over it, as 48 plus 5 gives 53.
  if (g_progress.death_from_above >= kDeathFromAboveKills) Unlock(kDeathFromAbove);
}

// The progress file stays on disk, so a later registration with the same root loads it again.
void ResetDlcAchievements() {
  g_package.clear();
  std::lock_guard lock(g_mutex);
  g_progress = {};
  g_progress_path.clear();
  g_registered = false;
}

}  // namespace tolva::dlc
