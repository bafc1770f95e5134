/*
 * Finds the add-on packages below a saves folder and turns them into the content page's state, the
 * game's launch arguments and the achievement files. Queries keep no cache: they scan the content
 * folder again and, for a map pack, read the registry file again. A map pack is looked up by its
 * registry entry first and by the content id at the start of its folder name second; the campaign
 * is known by a marker file alone. state and launch_arguments settle unfinished installs before
 * they look at the folders. read_header and identify judge a package by its header.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "builder/files.h"
#include "common/files.h"
#include "common/hex.h"
#include "common/install_area.h"
#include "dlc/dlc.h"
#include "dlc/locks.h"
#include "settings/text.h"
#include "versions/versions.h"

namespace tolva::dlc {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> kPackageMagics = {"CON ", "LIVE", "PIRS"};
constexpr std::size_t kContentIdAt = 0x32C;
constexpr std::size_t kContentTypeAt = 0x344;
constexpr std::size_t kTitleIdAt = 0x360;
constexpr std::uint32_t kMarketplaceContent = 2;

// Big-endian: the bytes 00 00 00 02 give 2. Each byte passes through unsigned char, since a
// negative char would otherwise spread its sign over the higher bits. The caller makes sure that
// at + 3 lies inside the view.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string name_text(const fs::path& folder) { return settings::lossy_utf8(folder.filename().string()); }

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// One plain component: not empty, ".", "..", absolute or nested.
bool single_component(std::string_view value) {
  fs::path p(value);
  if (p.empty() || p.is_absolute()) return false;
  // "iron/" splits into "iron" and an empty part and counts 1; "a/iron" counts 2 and is refused.
  int plain = 0;
  for (const auto& part : p) {
    if (part.empty()) continue;  // the trailing separator
    if (part == "." || part == "..") return false;
    ++plain;
  }
  return plain == 1;
}

bool same_path(const fs::path& a, const fs::path& b) { return std::ranges::equal(a, b); }

}  // namespace

// Stand-ins, one apart from the other, until the maintainers supply the ids
// that the real packages' headers carry; till then a real map pack installs
// and counts among the other packages.
const std::array<MapPack, 4> kMapPacks = {{
    {"ironBastion", "00000000000000000000000000000000000000a1"},
    {"emberCrown", "00000000000000000000000000000000000000a2"},
    {"tempestFields", "00000000000000000000000000000000000000a3"},
    {"arenaSurge", "00000000000000000000000000000000000000a4"},
}};

// state lists its entries in this order.
const std::array<std::string_view, 5> kKnownIds = {"ashenVeil", "ironBastion", "emberCrown", "tempestFields",
                                                   "arenaSurge"};

// Both ends belong to a range: 55 is followed by 56. The row order is the order of
// installed_pack_achievements, and arenaSurge has no row, so it is never listed there.
const std::array<AchievementRange, 4> kAchievementRanges = {{
    {"ironBastion", 51, 55},
    {"ashenVeil", 56, 65},
    {"emberCrown", 66, 72},
    {"tempestFields", 73, 82},
}};

std::uint32_t title_id() {
  static const std::uint32_t id = static_cast<std::uint32_t>(std::stoul(versions::title_folder(), nullptr, 16));
  return id;
}

std::string_view status_text(DlcStatus status) {
  switch (status) {
    case DlcStatus::ready: return "ready";
    case DlcStatus::notInstalled: return "notInstalled";
    case DlcStatus::needsRuntime: return "needsRuntime";
    case DlcStatus::unsupported: return "unsupported";
    case DlcStatus::installed: return "installed";
  }
  return "notInstalled";
}

void to_json(ordered_json& j, const DlcEntry& entry) {
  j = ordered_json::object();
  j["id"] = entry.id;
  j["status"] = status_text(entry.status);
}

void to_json(ordered_json& j, const DlcState& state) {
  j = ordered_json::object();
  j["entries"] = state.entries;
  j["otherPackages"] = state.other_packages;
  j["packages"] = state.packages;
  j["ashenVeil"] = state.ashen_veil;
  j["ashenVeilPlayable"] = state.ashen_veil_playable;
}

fs::path content_dir(const fs::path& saves) {
  char title[9];
  std::snprintf(title, sizeof title, "%08X", title_id());
  return saves / "0000000000000000" / title / "00000002";
}

Registry load_registry(const fs::path& saves) {
  // Only a plain file: a folder of that name fails to read, a pipe blocks.
  const fs::path file = saves / kRegistryFile;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  auto text = builder::read_file(file);
  if (!text) return {};
  return parse_registry(*text);
}

std::expected<void, std::string> save_registry(const fs::path& saves, const Registry& registry) {
  std::string text;
  try {
    // dump throws on a string that is not valid UTF-8. The text is complete before the file is
    // touched, so such a failure leaves the old registry as it was.
    text = json(registry).dump(2);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // A cut-off write must not leave a broken registry in place of a good one.
  auto written = common::write_atomically(saves / kRegistryFile, text);
  if (!written)
    return std::unexpected("cannot write " + std::string(kRegistryFile) + ": " + written.error().error.message());
  return {};
}

std::vector<fs::path> installed_packages(const fs::path& saves) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(content_dir(saves), ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    // An install's work folder is none of the packages.
    if (common::is_install_work(it->path().filename().string())) continue;
    if (it->is_directory(entry_ec)) found.push_back(it->path());
  }
  // A directory is listed in no fixed order. Sorting by name makes "the first match" in ashen_veil
  // and pack_folder the same folder on every call.
  std::ranges::sort(found, [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return found;
}

std::optional<fs::path> ashen_veil(const fs::path& saves) {
  for (auto& folder : installed_packages(saves)) {
    std::error_code ec;
    if (fs::is_regular_file(folder / kAshenVeilMarker, ec)) return folder;
  }
  return std::nullopt;
}

// A registry entry counts only if it is one plain folder name and that folder exists. Otherwise
// the search goes on by content id, so a stale or odd entry does not hide a pack that is there.
std::optional<fs::path> pack_folder(const fs::path& saves, std::string_view id) {
  const auto registry = load_registry(saves);
  if (auto it = registry.find(std::string(id)); it != registry.end() && single_component(it->second)) {
    const fs::path folder = content_dir(saves) / fs::path(it->second).lexically_normal();
    fs::path plain = folder;
    // "iron/" leaves a path with an empty last part. Without that part it equals the path from the
    // folder listing, which same_path in state relies on.
    if (!plain.has_filename()) plain = plain.parent_path();
    if (is_folder(plain)) return plain;
  }
  auto pack = std::ranges::find(kMapPacks, id, &MapPack::id);
  if (pack == kMapPacks.end()) return std::nullopt;
  // The table's ids are in lower case, so the folder name is lowered before the comparison. Only
  // the start must match; whatever follows the id is ignored.
  for (auto& folder : installed_packages(saves))
    if (lower(name_text(folder)).starts_with(pack->content_id)) return folder;
  return std::nullopt;
}

std::expected<std::string, std::string> read_header(const fs::path& package) {
  std::ifstream in(package, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + package.string() + ": " + std::strerror(errno));
  std::string head(kHeaderSize, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the header sets the fail and end flags but not bad. It comes back cut to
  // what was read, and identify says what is wrong with it.
  if (in.bad()) return std::unexpected("cannot read " + package.string() + ": " + std::strerror(errno));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

// The order of the checks picks the message: a short file with a known magic is damaged, one
// without is no package at all. The length is checked before the fields, because be32 does no
// bounds check.
std::expected<std::optional<std::string>, std::string> identify(std::string_view header) {
  if (header.size() < 4 || std::ranges::find(kPackageMagics, header.substr(0, 4)) == kPackageMagics.end())
    return std::unexpected(std::string("it is not an Xbox 360 content package"));
  if (header.size() < kHeaderSize) return std::unexpected(std::string("the package is damaged: its header is cut short"));
  if (be32(header, kTitleIdAt) != title_id()) return std::unexpected(std::string("it is not content for Dunmere 3"));
  if (be32(header, kContentTypeAt) != kMarketplaceContent)
    return std::unexpected(std::string("it is not downloadable content (a Marketplace package)"));
  const std::string content_id = common::hex({reinterpret_cast<const std::uint8_t*>(header.data()) + kContentIdAt, 20});
  auto pack = std::ranges::find(kMapPacks, content_id, &MapPack::content_id);
  // An id outside the table is no error: the package is valid content, only not one of the known
  // map packs.
  if (pack == kMapPacks.end()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(pack->id));
}

DlcState state(const fs::path& runtime, const std::optional<fs::path>& game, const fs::path& saves,
               bool runtime_ready) {
  // First of all, since settling can change both the registry and the folders read below.
  settle_installs(saves);
  const auto installed = installed_packages(saves);
  const auto addon = ashen_veil(saves);
  DlcStatus addon_status = DlcStatus::notInstalled;
  if (addon) {
    if (!runtime_ready)
      addon_status = DlcStatus::needsRuntime;
    else if (!game)
      addon_status = DlcStatus::unsupported;
    else {
      auto kind = prepare_patch(runtime, *game, saves);
      // A failed patch and a patch of another kind both leave the campaign unplayable, so both
      // read as unsupported.
      addon_status = kind && *kind == PatchKind::ashen_veil ? DlcStatus::ready : DlcStatus::unsupported;
    }
  }
  std::vector<std::pair<std::string_view, fs::path>> found;
  for (const auto& pack : kMapPacks)
    if (auto folder = pack_folder(saves, pack.id)) found.emplace_back(pack.id, *folder);

  DlcState s;
  for (auto id : kKnownIds) {
    if (id == kAshenVeil) {
      s.entries.push_back({std::string(id), addon_status});
      continue;
    }
    bool here = std::ranges::any_of(found, [&](const auto& f) { return f.first == id; });
    s.entries.push_back({std::string(id), here ? DlcStatus::installed : DlcStatus::notInstalled});
  }
  for (const auto& folder : installed) {
    // Known means the very folder that a lookup chose. Of two folders that start with the same
    // content id the first is the pack, and the second counts among the other packages.
    bool known = (addon && same_path(folder, *addon)) ||
                 std::ranges::any_of(found, [&](const auto& f) { return same_path(folder, f.second); });
    if (!known) ++s.other_packages;
    s.packages.push_back(name_text(folder));
  }
  s.ashen_veil = addon.has_value();
  s.ashen_veil_playable = addon_status == DlcStatus::ready;
  return s;
}

std::vector<std::string> launch_arguments(const fs::path& runtime, const std::optional<fs::path>& game,
                                          const fs::path& saves) {
  settle_installs(saves);
  // Without a game or a package there is nothing to patch, so prepare_patch is not called.
  if (!game || installed_packages(saves).empty()) return {};
  auto kind = prepare_patch(runtime, *game, saves);
  if (!kind) return {};
  const std::string update = "--update_data_root=" + patch_dir(runtime).string();
  switch (*kind) {
    case PatchKind::ashen_veil:
      // The campaign switch needs the marker folder as well as a patch of that kind; without the
      // folder not even the patch is passed on.
      if (ashen_veil(saves)) return {update, "--dlc_campaign=true"};
      return {};
    case PatchKind::characters: return {update};
    case PatchKind::none: return {};
  }
  return {};
}

std::vector<PackAchievements> installed_pack_achievements(const fs::path& saves) {
  std::vector<PackAchievements> packs;
  for (const auto& range : kAchievementRanges) {
    auto folder = range.id == kAshenVeil ? ashen_veil(saves) : pack_folder(saves, range.id);
    if (!folder) continue;
    std::error_code ec;
    // A pack without its spa.bin is left out, though state still shows it as installed.
    if (!fs::is_regular_file(*folder / "spa.bin", ec)) continue;
    packs.push_back({std::string(range.id), *folder / "spa.bin", range.first, range.last});
  }
  return packs;
}

}  // namespace tolva::dlc
