/*
 * Carries one guest title from its data to a thread that can run it: mounts the game data, creates
 * memory, kernel state and the graphics, audio and input systems, and loads the XEX. Call Setup
 * first, then LoadXexImage, then PrepareModuleLaunch, as each relies on what the one before it
 * stored. Executables are looked for as host files first and then through the virtual file system,
 * which is how a disc image is read.
 */
#include "rex/runtime.h"

#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "rex/audio/audio_system.h"
#include "rex/filesystem/disc_image_device.h"
#include "rex/input/input_system.h"
#include "rex/logging.h"
#include "rex/memory/memory.h"
#include "rex/sdk_flags.h"
#include "rex/system/graphics_system.h"
#include "rex/system/kernel_state.h"
#include "xex_image.h"

namespace rex {
namespace {

constexpr std::uint32_t kGuestStackSize = 256 * 1024;
// The device and both symbolic links use this one name; they must match for "game:" and "d:" to
// resolve.
constexpr const char* kGameDevice = "\\Device\\Harddisk0\\Partition1";
// Space above the initial stack pointer for the entry's own back chain.
constexpr std::uint32_t kStackTopReserve = 0x100;

// Folds ASCII letters only, so the result does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

RuntimeConfig::RuntimeConfig() = default;
RuntimeConfig::RuntimeConfig(RuntimeConfig&&) noexcept = default;
RuntimeConfig& RuntimeConfig::operator=(RuntimeConfig&&) noexcept = default;
RuntimeConfig::~RuntimeConfig() = default;

Runtime::Runtime(std::filesystem::path game_data_root, std::filesystem::path user_data_root,
                 std::filesystem::path update_data_root, std::filesystem::path cache_root,
                 std::filesystem::path metadata_root)
    : game_data_root_(std::move(game_data_root)),
      user_data_root_(std::move(user_data_root)),
      update_data_root_(std::move(update_data_root)),
      cache_root_(std::move(cache_root)),
      metadata_root_(std::move(metadata_root)),
      file_system_(std::make_unique<filesystem::VirtualFileSystem>()) {
  // Without a game root the file system exists but has no devices.
  if (game_data_root_.empty()) return;
  // The game root is a folder or a disc image; "game:" and "d:" lead to it.
  std::unique_ptr<filesystem::Device> game;
  std::error_code ec;
  // The error_code form does not throw. A path that does not exist counts as no regular file and
  // goes to the folder device, whose Initialize then decides.
  if (std::filesystem::is_regular_file(game_data_root_, ec)) {
    game = std::make_unique<filesystem::DiscImageDevice>(kGameDevice, game_data_root_);
  } else {
    game = std::make_unique<filesystem::HostPathDevice>(kGameDevice, game_data_root_, true, false);
  }
  if (!game->Initialize()) {
    // Remembered so that LoadXexImage can tell unreadable game data from a file that is not in it.
    game_unreadable_ = true;
    log::core()->error("The game data {} cannot be read: it is not an Xbox 360 disc image or a game folder",
                       game_data_root_.string());
    return;
  }
  file_system_->RegisterDevice(std::move(game));
  file_system_->RegisterSymbolicLink("game:", kGameDevice);
  file_system_->RegisterSymbolicLink("d:", kGameDevice);
}

// The title is terminated while everything it uses still exists. The audio system goes before the
// dispatcher it was built on, and memory goes last because the kernel state and the main thread
// hold plain pointers to it.
Runtime::~Runtime() {
  if (kernel_state_) kernel_state_->TerminateTitle();
  main_thread_.reset();
  input_system_.reset();
  audio_system_.reset();
  graphics_system_.reset();
  kernel_state_.reset();
  audio_dispatcher_.reset();
  memory_.reset();
}

std::uint32_t Runtime::SetupCommon(RuntimeConfig& config) {
  tool_mode_ = config.tool_mode;
  try {
    memory_ = std::make_unique<memory::Memory>();
  } catch (const std::system_error& e) {
    log::core()->error("Guest memory could not be reserved: {}", e.what());
    return X_STATUS_UNSUCCESSFUL;
  }
  kernel_state_ = std::make_unique<system::KernelState>(memory_.get());
  // Made global before kernel_init runs, so the hook can already reach it. Audio and input do not
  // exist yet at that point.
  system::set_kernel_state(kernel_state_.get());
  graphics_system_ = std::move(config.graphics);
  if (config.kernel_init) config.kernel_init(this, kernel_state_.get());
  // Tool mode gets neither audio nor input, and PrepareModuleLaunch refuses to start a thread in
  // it.
  if (!tool_mode_) {
    if (config.audio_factory) {
      audio_dispatcher_ = std::make_unique<audio::Dispatcher>();
      audio_system_ = config.audio_factory(audio_dispatcher_.get());
    }
    if (config.input_factory) input_system_ = config.input_factory(tool_mode_);
  }
  return X_STATUS_SUCCESS;
}

std::uint32_t Runtime::Setup(const PPCImageInfo& image_info, RuntimeConfig&& config) {
  // Holds the function table PrepareModuleLaunch searches; the other overload sets none.
  image_info_ = image_info;
  return SetupCommon(config);
}

std::uint32_t Runtime::Setup(RuntimeConfig config) { return SetupCommon(config); }

// Maps a guest path to a host path without checking that the file exists. The result is empty for
// a root that is not a folder, an unknown prefix or a ".." part.
std::filesystem::path Runtime::ResolveGamePath(std::string_view guest_path) const {
  std::error_code ec;
  if (game_data_root_.empty() || !std::filesystem::is_directory(game_data_root_, ec)) return {};
  std::string_view rest;
  if (StartsWithNoCase(guest_path, "game:\\")) {
    rest = guest_path.substr(6);
  } else if (StartsWithNoCase(guest_path, "d:\\")) {
    rest = guest_path.substr(3);
  } else {
    return {};
  }
  std::filesystem::path out = game_data_root_;
  std::size_t start = 0;
  // Splits at either slash and drops empty and "." parts: "game:\media\\.\a.bin" becomes
  // media/a.bin under the root. The step past the last part makes start larger than the size,
  // which ends the loop.
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    // The guest path stays inside the game folder.
    if (part == "..") return {};
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  return out;
}

bool Runtime::ReadGuestFile(std::string_view guest_path, std::vector<std::uint8_t>& out) const {
  return file_system_ && filesystem::ReadEntry(file_system_->ResolvePath(guest_path), out);
}

std::uint32_t Runtime::LoadXexImage(std::string_view guest_path) {
  if (!memory_ || !kernel_state_) return X_STATUS_UNSUCCESSFUL;
  std::filesystem::path host = ResolveGamePath(guest_path);
  std::vector<std::uint8_t> bytes;
  if (!host.empty()) {
    std::ifstream in(host, std::ios::binary);
    if (!in) return X_STATUS_NO_SUCH_FILE;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else if (!ReadGuestFile(guest_path, bytes)) {
    // A disc image is read through its device.
    if (game_unreadable_)
      log::core()->error("LoadXexImage: {}: the game data {} cannot be read", guest_path, game_data_root_.string());
    else
      log::core()->error("LoadXexImage: {} is not a file of the game data", guest_path);
    return X_STATUS_NO_SUCH_FILE;
  } else {
    // From here on host only names the image in log lines; the bytes are already read.
    host = game_data_root_ / std::string(guest_path);
  }
  std::string why;
  const auto image = xex::Parse(bytes, &why);
  if (!image) {
    log::core()->error("LoadXexImage: {}: {}", host.string(), why);
    // The reasons are compared as text, so these strings must stay equal to the ones xex::Parse
    // writes.
    return why == "encrypted image" || why == "compressed image" ? X_STATUS_NOT_SUPPORTED
                                                                 : X_STATUS_INVALID_IMAGE_FORMAT;
  }
  std::memcpy(memory_->TranslateVirtual(image->load_address), bytes.data() + image->data_offset,
              image->image_size);
  entry_point_ = image->entry_point;
  kernel_state_->set_title_id(image->title_id);
  // The title's resource is named by its id in eight hex digits: 0x1234 gives "00001234".
  const std::string xdbf_name = fmt::format("{:08X}", image->title_id);
  if (!user_data_root_.empty())
    kernel_state_->achievement_manager()->SetStore(user_data_root_ / "achievements" / (xdbf_name + ".toml"));
  // Cleared first, so a title without that resource does not keep the data of one loaded earlier.
  kernel_state_->set_title_xdbf({});
  for (const auto& r : image->resources) {
    if (r.name != xdbf_name) continue;
    // Turns the guest address into a file offset: with load address 0x82000000, data offset 0x3000
    // and resource address 0x82010000 the data starts at 0x13000.
    kernel_state_->set_title_xdbf(system::util::XdbfGameData(
        bytes.data() + image->data_offset + (r.address - image->load_address), r.size));
    break;
  }
  RegisterTitleAchievements();
  log::core()->debug("Loaded {} at {:08X} ({} bytes), entry {:08X}, title {:08X}", host.string(),
                     image->load_address, image->image_size, image->entry_point, image->title_id);
  return X_STATUS_SUCCESS;
}

void Runtime::RegisterTitleAchievements() {
  const auto& data = kernel_state_->title_xdbf();
  // Chosen once, so label and descriptions all come from the same language.
  const auto language = data.GetExistingLanguage(static_cast<system::XLanguage>(FLAGS_user_language_storage_()));
  for (const auto& entry : data.GetAchievements()) {
    system::AchievementInfo info;
    info.id = entry.id;
    info.label = data.GetStringTableEntry(language, entry.label_id);
    info.description = data.GetStringTableEntry(language, entry.description_id);
    info.unachieved_description = data.GetStringTableEntry(language, entry.unachieved_id);
    info.image_id = entry.image_id;
    info.gamerscore = entry.gamerscore;
    info.flags = entry.flags;
    kernel_state_->achievement_manager()->Register(info);
  }
}

// Returns an empty reference in tool mode, before an image is loaded, or when no code or stack is
// found for the entry point.
system::object_ref<system::XThread> Runtime::PrepareModuleLaunch() {
  if (tool_mode_ || !memory_ || entry_point_ == 0) return {};
  PPCFunc* entry = nullptr;
  // The table ends at the first entry with a null host function.
  for (const PPCFuncMapping* m = image_info_.func_mappings; m && m->host; ++m) {
    if (m->guest == entry_point_) {
      entry = m->host;
      break;
    }
  }
  if (!entry) {
    log::core()->error("No recompiled code for the entry point {:08X}", entry_point_);
    return {};
  }
  const std::uint32_t stack = memory_->SystemHeapAlloc(kGuestStackSize, 0x1000);
  if (!stack) return {};
  memory::Memory* memory = memory_.get();
  auto* thread = new system::XThread("Main XThread", [entry, memory, stack] {
    auto ctx = std::make_unique<PPCContext>();
    // The stack grows down, so r1 starts near the top: the base plus 0x40000 - 0x100, that is base
    // + 0x3FF00.
    ctx->r1.u64 = stack + kGuestStackSize - kStackTopReserve;
    entry(*ctx, memory->virtual_membase());
  });
  main_thread_ = system::object_ref<system::XThread>(thread);
  return main_thread_;
}

}  // namespace rex
