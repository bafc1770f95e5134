#pragma once
// The application object of the game program: folders, configuration and
// logging, the window with its presentation and overlays, the runtime with
// the title's image, and the guest module's thread. A game derives from it
// and overrides the hooks it needs.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <imgui.h>

#include "rex/runtime.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/log_capture_sink.h"
#include "rex/ui/overlay_dialogs.h"
#include "rex/ui/system_fonts.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app.h"

namespace rex {

namespace system {
class AchievementManager;
class XThread;
}  // namespace system

struct PathConfig {
  std::filesystem::path game_data_root;
  std::filesystem::path user_data_root;
  std::filesystem::path update_data_root;
  std::filesystem::path cache_root;
  std::filesystem::path metadata_root;
  std::filesystem::path config_path;
};

class ReXApp : public ui::WindowedApp, public ui::WindowListener, public ui::WindowInputListener {
 public:
  // Text after the application name in the window title.
  static constexpr std::string_view kTitleSuffix = "[rexglue-v0.10.0-RelWithDebInfo]";
  static constexpr std::uint32_t kWindowWidth = 1280;
  static constexpr std::uint32_t kWindowHeight = 720;
  static constexpr std::uint32_t kImGuiOrder = 64;

  ReXApp(ui::WindowedAppContext& ctx, std::string_view name, PPCImageInfo ppc_info,
         std::string_view usage);
  ~ReXApp() override;

  bool OnInitialize() override;
  void OnDestroy() override;

  // A callable that builds the runtime from the given folders and launches
  // the module; UI thread only. It does nothing once the window is closing.
  std::function<void(PathConfig)> MakeResumeCallback();
  void SetupOverlays(ui::Presenter* presenter, ui::ImmediateDrawer* immediate);
  void SetGuestFrameStats(std::function<ui::FrameStats()> provider);

  Runtime* runtime() const { return runtime_.get(); }
  ui::Window* window() const { return window_.get(); }
  ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_.get(); }
  ui::ImmediateDrawer* immediate_drawer() const { return immediate_drawer_.get(); }
  system::AchievementManager* achievements() const;
  const std::filesystem::path& game_data_root() const { return game_data_root_; }
  const std::filesystem::path& user_data_root() const { return user_data_root_; }
  const std::filesystem::path& update_data_root() const { return update_data_root_; }
  const std::filesystem::path& cache_root() const { return cache_root_; }
  const std::filesystem::path& metadata_root() const { return metadata_root_; }
  const std::filesystem::path& config_path() const { return config_path_; }

 protected:
  // Hooks for the game's class; each does nothing here unless noted.
  virtual void OnPreSetup(RuntimeConfig&) {}
  virtual void OnLoadXexImage(std::string&) {}
  virtual void OnPostSetup() {}
  virtual void OnCreateDialogs(ui::ImGuiDrawer*) {}
  virtual void OnShutdown() {}
  virtual void OnConfigurePaths(PathConfig&) {}
  // Default: the folders as resolved. None keeps the window open without a
  // runtime until `resume` is called.
  virtual std::optional<PathConfig> OnFinalizePaths(const PathConfig& defaults,
                                                    std::function<void(PathConfig)> resume);
  virtual void OnConfigureFonts(ImFontAtlas*) {}
  virtual void OnConfigureStyle(ImGuiStyle&, ui::Style&) {}
  virtual void OnPostInitLogging() {}
  virtual void OnPostLoadXexImage() {}
  virtual void OnPreLaunchModule() {}
  virtual void OnPostLaunchModule(system::XThread*) {}
  // On the module thread, after the guest main thread ended.
  virtual void OnGuestThreadExit(system::XThread*) {}
  virtual std::unique_ptr<ui::ImmediateDrawer> OnCreateImmediateDrawer() { return nullptr; }
  virtual void OnWindowResized(std::uint32_t, std::uint32_t) {}
  virtual void OnWindowPixelSizeChanged(std::uint32_t, std::uint32_t) {}
  virtual bool OnWindowCloseRequested() { return true; }
  virtual void OnWindowFocusChanged(bool) {}
  virtual void OnDpiScaleChanged(float) {}
  virtual void OnWindowMinimized() {}
  virtual void OnWindowRestored() {}

  virtual std::unique_ptr<ui::ImGuiDialog> CreateAchievementsOverlay();
  virtual std::unique_ptr<ui::AchievementNotificationDialog> CreateAchievementNotificationDialog();

  // The start-up steps.
  virtual bool SetupEnvironment();
  virtual bool ConstructRuntime(const PathConfig& paths);
  virtual bool SetupPresentation();
  virtual void LaunchModule();

  // Window events.
  void OnClosing(ui::UIEvent& e) override;
  bool OnCloseRequested(ui::UIEvent& e) override;
  void OnResize(ui::UIEvent& e) override;
  void OnDpiChanged(ui::UIEvent& e) override;
  void OnGotFocus(ui::UIEvent& e) override;
  void OnLostFocus(ui::UIEvent& e) override;
  void OnMinimized(ui::UIEvent& e) override;
  void OnRestored(ui::UIEvent& e) override;
  void OnKeyDown(ui::KeyEvent& e) override;

  // The process end when the window closes; tests replace it.
  virtual void HardExit(int code);

  PPCImageInfo ppc_info_;
  PathConfig resolved_defaults_;
  RuntimeConfig config_;
  std::filesystem::path game_data_root_, user_data_root_, update_data_root_, cache_root_, metadata_root_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<ui::Window> window_;
  std::thread module_thread_;
  std::atomic<bool> shutting_down_{false};
  std::unique_ptr<ui::ImmediateDrawer> immediate_drawer_;
  std::unique_ptr<ui::ImGuiDrawer> imgui_drawer_;
  std::shared_ptr<LogCaptureSink> log_sink_;
  // The faces of the dialog font, looked up once.
  std::unique_ptr<ui::SystemFonts> dialog_fonts_;
  ui::SystemFonts& DialogFonts();
  std::unique_ptr<ui::DebugOverlayDialog> debug_overlay_;
  std::unique_ptr<ui::ConsoleDialog> console_overlay_;
  std::unique_ptr<ui::SettingsDialog> settings_overlay_;
  std::unique_ptr<ui::ImGuiDialog> achievements_overlay_;
  std::shared_ptr<ui::AchievementNotificationDialog> achievement_notification_;
  std::uint64_t achievement_notification_listener_ = 0;
  std::function<ui::FrameStats()> frame_stats_provider_;
  std::filesystem::path config_path_;

 private:
  void UpdateOverlaysOpen();
  template <typename Dialog, typename Make>
  void Toggle(std::unique_ptr<Dialog>& field, Make&& make);

  // Read by the input system's threads.
  std::atomic<bool> overlays_open_{false};
  // Change callbacks of flags cannot be removed; they reach the app only
  // while this token is alive.
  std::shared_ptr<ReXApp*> self_token_;
};

}  // namespace rex
