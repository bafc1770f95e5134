/*
 * Makes the game open patched copies of its coalesced_*.bin files from a host folder, while the
 * originals are only read. InstallMenuPatches takes each file through read, parse, patch and
 * serialize, writes the copy if it differs from the one on disk, then mounts the folder and links
 * the finished names to it. A file that fails a step is skipped and the others go on; failing to
 * create or mount the folder ends the install. The game's own files must already be mounted when
 * it runs.
 */
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/files.h"
#include "log/log.h"
#include "menu_patches/menu_patch_parts.h"
#include "rex/filesystem/virtual_file_system.h"
#include "rex/runtime.h"

namespace tolva::menu {
namespace {

constexpr const char* kGameMount = "\\Device\\Harddisk0\\Partition1";
constexpr const char* kCookedFolder = "\\DunGame\\CookedXbox360";
constexpr const char* kOverlayMount = "\\Device\\TolvaOverlay";
constexpr const char* kOverlayFolder = "menu_overlay";
// Compared unsigned, so a status such as 0xC000000F counts as failed and 0 as success.
constexpr std::uint32_t kFailedStatus = 0x40000000;

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ReadGameFile(rex::filesystem::Entry& entry, std::vector<std::uint8_t>& out) {
  rex::filesystem::File* file = nullptr;
  const std::uint32_t status = entry.Open(rex::filesystem::FileAccess::kFileReadData, &file);
  if (status >= kFailedStatus || !file) return false;
  out.assign(static_cast<std::size_t>(entry.size()), 0);
  std::size_t read = 0;
  const std::uint32_t read_status = file->ReadSync(out.data(), out.size(), 0, &read);
  // Released before the result is judged, so a failed read does not keep the file open.
  file->Release();
  // A short read fails too: with 900 of 1000 bytes read, the last 100 would be zeros that the
  // parser must not take for data.
  return read_status < kFailedStatus && read == out.size();
}

// Missing when the file cannot be opened.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::filesystem::path& path) {
  // With an error code, a missing or unreadable path gives false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void InstallMenuPatches(rex::Runtime* runtime) {
  rex::filesystem::VirtualFileSystem* vfs = runtime ? runtime->file_system() : nullptr;
  rex::filesystem::Entry* cooked = vfs ? vfs->ResolvePath(std::string(kGameMount) + kCookedFolder) : nullptr;
  if (!cooked) {
    Warn("[Tolva menu] The game has no DunGame\\CookedXbox360; no menu changes applied");
    return;
  }
  const std::filesystem::path root = runtime->cache_root().empty() ? runtime->user_data_root() : runtime->cache_root();
  const std::filesystem::path overlay = root / kOverlayFolder;
  std::error_code ec;
  // A folder left from an earlier run is not an error.
  std::filesystem::create_directories(overlay, ec);
  if (ec) {
    Error("[Tolva menu] Cannot create {}: {}", overlay.string(), ec.message());
    return;
  }

  std::vector<std::string> patched;
  int quit_option = -1;
  for (rex::filesystem::Entry* entry : cooked->children()) {
    const std::string name = entry->name();
    const std::string lower = Lower(name);
    // Matched in lower case, but the copy and the link keep the name as the game spells it.
    if (!lower.starts_with("coalesced_") || !lower.ends_with(".bin")) continue;
    // The name becomes a host file name and a link path: a separator would lead elsewhere.
    if (name.find_first_of("/\\") != std::string::npos) continue;
    std::vector<std::uint8_t> bytes;
    std::optional<Coalesced> bundle;
    if (ReadGameFile(*entry, bytes)) bundle = ParseCoalesced(bytes);
    if (!bundle) {
      Warn("[Tolva menu] {} is not a coalesced file the menu patch understands; left as is", name);
      continue;
    }
    const int result = PatchMenus(*bundle);
    if (result < 0) {
      Warn("[Tolva menu] {} has no main menu definition; left as is", name);
      continue;
    }
    const std::vector<std::uint8_t> out = SerializeCoalesced(*bundle);
    const std::filesystem::path target = overlay / name;
    // A missing copy reads as nullopt, which differs from any bytes, so it is written; an
    // identical one is left untouched.
    if (ReadFile(target) != out) {
      auto written = common::write_atomically(
          target, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()), {.mode = 0644});
      if (!written) {
        Warn("[Tolva menu] {} could not be written ({}: {}); left as is", name,
                     written.error().path.string(), written.error().error.message());
        continue;
      }
    }
    // Also reached when the copy was already up to date, since it still needs its link.
    patched.push_back(name);
    quit_option = result;
  }
  if (patched.empty()) {
    Warn("[Tolva menu] No menu changes applied");
    return;
  }

  // Initialize comes before RegisterDevice, which takes the device over.
  auto device = std::make_unique<rex::filesystem::HostPathDevice>(kOverlayMount, overlay, true, false);
  if (!device->Initialize() || !vfs->RegisterDevice(std::move(device))) {
    Error("[Tolva menu] Cannot mount {}", overlay.string());
    return;
  }
  // Linked only once the mount has worked, so a game path never leads to an absent device. Names
  // not in this list still open the game's own file.
  for (const std::string& name : patched) {
    vfs->RegisterSymbolicLink(std::string(kGameMount) + kCookedFolder + "\\" + name,
                              std::string(kOverlayMount) + "\\" + name);
  }
  // Stored last, so the early returns above leave it unchanged. With several files, the index
  // comes from the last one patched.
  detail::g_quit_option.store(quit_option);
  Info("[Tolva menu] Menu changes applied to {} file(s); Quit Game is main menu option {}", patched.size(),
               quit_option);
}

}  // namespace tolva::menu
