#pragma once
// The runtime of one recompiled title: guest memory, kernel state, devices,
// the loaded executable image and its main guest thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rex/filesystem/virtual_file_system.h"
#include "rex/ppc/context.h"
#include "rex/system/xthread.h"

namespace rex::audio {
class AudioSystem;
class Dispatcher;
}  // namespace rex::audio
namespace rex::input {
class InputSystem;
}
namespace rex::memory {
class Memory;
}
namespace rex::system {
class IGraphicsSystem;
class KernelState;
}  // namespace rex::system
namespace rex::ui {
class ImGuiDrawer;
class Window;
class WindowedAppContext;
}  // namespace rex::ui

namespace rex {

class Runtime;

// Statuses: 0x40000000 and above fail.
inline constexpr std::uint32_t X_STATUS_SUCCESS = 0x00000000;
inline constexpr std::uint32_t X_STATUS_UNSUCCESSFUL = 0xC0000001;
inline constexpr std::uint32_t X_STATUS_NO_SUCH_FILE = 0xC000000F;
inline constexpr std::uint32_t X_STATUS_INVALID_IMAGE_FORMAT = 0xC000007B;
inline constexpr std::uint32_t X_STATUS_NOT_SUPPORTED = 0xC00000BB;
constexpr bool XFailed(std::uint32_t status) { return status >= 0x40000000; }

using PPCFunc = void(PPCContext& ctx, std::uint8_t* base);

// One entry of the generated code's table; the table ends with {0, nullptr}.
struct PPCFuncMapping {
  std::uint32_t guest;
  PPCFunc* host;
};

struct PPCCodegenFlags {
  bool skip_lr = false;
  bool ctr_as_local = false;
  bool xer_as_local = false;
  bool reserved_as_local = false;
  bool skip_msr = false;
  bool cr_as_local = false;
  bool non_argument_as_local = false;
  bool non_volatile_as_local = false;
};

// Written by the code generator together with the recompiled code.
struct PPCImageInfo {
  std::uint32_t code_base = 0;
  std::uint32_t code_size = 0;
  std::uint32_t image_base = 0;
  std::uint32_t image_size = 0;
  const PPCFuncMapping* func_mappings = nullptr;
  bool rexcrt_heap = false;
  void (*register_modules)(system::KernelState*) = nullptr;
  PPCCodegenFlags codegen_flags;
};

struct RuntimeConfig {
  std::unique_ptr<system::IGraphicsSystem> graphics;
  std::string gpu_plugin;
  std::function<std::unique_ptr<audio::AudioSystem>(audio::Dispatcher*)> audio_factory;
  std::function<std::unique_ptr<input::InputSystem>(bool)> input_factory;
  std::function<void(Runtime*, system::KernelState*)> kernel_init;
  // No module launch and no window needed (one-shot runs).
  bool tool_mode = false;

  RuntimeConfig();
  RuntimeConfig(RuntimeConfig&&) noexcept;
  RuntimeConfig& operator=(RuntimeConfig&&) noexcept;
  ~RuntimeConfig();
};

class Runtime {
 public:
  explicit Runtime(std::filesystem::path game_data_root, std::filesystem::path user_data_root = {},
                   std::filesystem::path update_data_root = {},
                   std::filesystem::path cache_root = {},
                   std::filesystem::path metadata_root = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void set_app_context(ui::WindowedAppContext* context) { app_context_ = context; }
  void set_window(ui::Window* window) { window_ = window; }
  void set_imgui_drawer(ui::ImGuiDrawer* drawer) { imgui_drawer_ = drawer; }
  ui::WindowedAppContext* app_context() const { return app_context_; }
  ui::Window* window() const { return window_; }
  ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_; }

  std::uint32_t Setup(const PPCImageInfo& image_info, RuntimeConfig&& config);
  // Tool runs: memory and kernel without generated code.
  std::uint32_t Setup(RuntimeConfig config);

  // Loads an XEX2 image that is neither encrypted nor compressed from the game
  // data folder ("game:\default.xex"): maps it at its load address and takes
  // its title id and entry point.
  std::uint32_t LoadXexImage(std::string_view guest_path);
  // The guest main thread, suspended, running the entry point's host
  // function; null when nothing is loaded or the entry has no host code.
  system::object_ref<system::XThread> PrepareModuleLaunch();

  system::KernelState* kernel_state() const { return kernel_state_.get(); }
  input::InputSystem* input_system() const { return input_system_.get(); }
  audio::AudioSystem* audio_system() const { return audio_system_.get(); }
  memory::Memory* memory() const { return memory_.get(); }
  system::IGraphicsSystem* graphics_system() const { return graphics_system_.get(); }
  // The game data (a folder or a disc image) is mounted at "\Device\Harddisk0\Partition1",
  // and "game:" and "d:" lead there.
  filesystem::VirtualFileSystem* file_system() const { return file_system_.get(); }
  const std::filesystem::path& game_data_root() const { return game_data_root_; }
  const std::filesystem::path& user_data_root() const { return user_data_root_; }
  const std::filesystem::path& update_data_root() const { return update_data_root_; }
  const std::filesystem::path& cache_root() const { return cache_root_; }
  const std::filesystem::path& metadata_root() const { return metadata_root_; }
  std::uint32_t entry_point() const { return entry_point_; }

  // The whole file at a guest path ("game:\\default.xex"), through the devices.
  bool ReadGuestFile(std::string_view guest_path, std::vector<std::uint8_t>& out) const;
  // Host path of a "game:\" or "d:\" guest path inside a game data folder;
  // empty for other devices, for ".." components and for a disc image root.
  std::filesystem::path ResolveGamePath(std::string_view guest_path) const;

 private:
  std::uint32_t SetupCommon(RuntimeConfig& config);
  // The loaded title's own achievements, in the store with their texts in the user's language.
  void RegisterTitleAchievements();

  std::filesystem::path game_data_root_, user_data_root_, update_data_root_, cache_root_,
      metadata_root_;
  ui::WindowedAppContext* app_context_ = nullptr;
  ui::Window* window_ = nullptr;
  ui::ImGuiDrawer* imgui_drawer_ = nullptr;
  PPCImageInfo image_info_;
  bool tool_mode_ = false;
  bool game_unreadable_ = false;  // the game root could not be opened as a folder or a disc image
  std::unique_ptr<filesystem::VirtualFileSystem> file_system_;
  std::unique_ptr<memory::Memory> memory_;
  std::unique_ptr<system::KernelState> kernel_state_;
  std::unique_ptr<system::IGraphicsSystem> graphics_system_;
  std::unique_ptr<audio::Dispatcher> audio_dispatcher_;
  std::unique_ptr<audio::AudioSystem> audio_system_;
  std::unique_ptr<input::InputSystem> input_system_;
  std::uint32_t entry_point_ = 0;
  system::object_ref<system::XThread> main_thread_;
};

}  // namespace rex
