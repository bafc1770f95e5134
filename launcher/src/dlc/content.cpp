/*
 * Finds installed content packages below the saves folder and tells which pack each belongs to. A
 * pack is looked up first in the registry file dlc-packages.json and then by the start of its
 * folder's name, except for ashenVeil's achievements, where a marker file decides. The file
 * queries here report trouble as absent and do not throw, so a missing folder simply yields no
 * packages.
 */
#include "dlc/content.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "settings/text.h"

namespace tolva::dlc {
namespace {

struct PackRange {
  std::string_view id;
  std::uint32_t first, last;
};
// Both ends belong to the range: ironBastion stops at 55 and ashenVeil starts at 56. The order of
// the table is also the order of the results.
constexpr std::array<PackRange, 4> kAchievementPacks{{
    {"ironBastion", 51, 55},
    {"ashenVeil", 56, 65},
    {"emberCrown", 66, 72},
    {"tempestFields", 73, 82},
}};

bool is_folder(const fs::path& p) {
  // The error_code form returns false for a path that is missing or cannot be examined, where the
  // other form could throw.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string lower(std::string text) {
  // Only ASCII letters change, whatever the locale, so the bytes of other UTF-8 characters stay
  // whole.
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return text;
}

std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return text;
}

// Exactly one plain component ("name" or "name/"): never "..", a root or a path.
bool one_component(const fs::path& value) {
  // Normalizing first settles the dots: "a/.." becomes "." and is refused, "../x" has two parts,
  // and an empty value has none. "name/" ends in an empty part, which is skipped.
  std::vector<fs::path> parts;
  for (const auto& part : value.lexically_normal())
    if (!part.empty()) parts.push_back(part);
  return !value.is_absolute() && parts.size() == 1 && parts[0] != "." && parts[0] != "..";
}

}  // namespace

fs::path content_dir(const fs::path& saves, std::string_view title_id) {
  // The id is put in upper case because folder names can be case-sensitive: "ab12" leads to the
  // folder "AB12".
  return saves / "0000000000000000" / upper(std::string(title_id)) / "00000002";
}

std::map<std::string, std::string> load_registry(const fs::path& saves) {
  std::ifstream in(saves / "dlc-packages.json", std::ios::binary);
  if (!in) return {};
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // With false as the last argument, bad JSON gives a discarded value and no exception.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : j.items()) {
    // One value that is not a string voids the whole registry, and pack_folder then goes by folder
    // names alone.
    if (!value.is_string()) return {};
    out[key] = value.get<std::string>();
  }
  return out;
}

std::vector<fs::path> installed_packages(const fs::path& saves, std::string_view title_id) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(content_dir(saves, title_id), ec), end;
  // An error on opening or on moving forward ends the loop, and the folders found so far are still
  // returned.
  for (; !ec && it != end; it.increment(ec))
    if (is_folder(it->path())) out.push_back(it->path());
  // Folder listings come in no fixed order; sorting by name makes "the first match" the same on
  // each call.
  std::ranges::sort(out, [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return out;
}

std::optional<fs::path> ashen_veil(const fs::path& saves, std::string_view title_id) {
  for (const auto& folder : installed_packages(saves, title_id))
    if (is_file(folder / kAshenVeilMarker)) return folder;
  return std::nullopt;
}

std::optional<fs::path> pack_folder(const fs::path& saves, std::string_view title_id, std::string_view pack) {
  const auto registry = load_registry(saves);
  // The registered name is used only if it is a single component, so an entry such as "../x"
  // cannot lead out of the content folder. If the named folder is gone, the search goes on below.
  if (auto it = registry.find(std::string(pack)); it != registry.end() && one_component(it->second)) {
    const fs::path folder = content_dir(saves, title_id) / fs::path(it->second);
    if (is_folder(folder)) return folder;
  }
  auto known = std::ranges::find(kMapPacks, pack, &MapPack::id);
  if (known == kMapPacks.end()) return std::nullopt;
  // The folder name is lowered before the comparison, so content_id has to be in lower case to
  // match. The first match in name order wins.
  for (const auto& folder : installed_packages(saves, title_id))
    if (lower(settings::lossy_utf8(folder.filename().string())).starts_with(known->content_id)) return folder;
  return std::nullopt;
}

std::vector<achievements::PackAchievements> installed_pack_achievements(const fs::path& saves,
                                                                        std::string_view title_id) {
  std::vector<achievements::PackAchievements> out;
  for (const auto& pack : kAchievementPacks) {
    auto folder = pack.id == "ashenVeil" ? ashen_veil(saves, title_id) : pack_folder(saves, title_id, pack.id);
    // A pack that is installed but has no spa.bin is left out as if it were absent.
    if (!folder || !is_file(*folder / "spa.bin")) continue;
    out.push_back({std::string(pack.id), *folder / "spa.bin", pack.first, pack.last});
  }
  return out;
}

}  // namespace tolva::dlc
