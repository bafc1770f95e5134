#pragma once
// Dunmere 3's application class: the shell of the game program with the
// port's own start-up work and overlays hooked in.
#include <memory>

#include "rex_app.h"

namespace tolva {

namespace menu {
class MenuDialogs;
}
namespace prompts {
class ButtonPrompts;
}
namespace online {
class OnlineDialogs;
}
class OnlineRoomOverlay;
class PerfMarker;
class PerfOverlay;
class PilotNotice;
class ShaderCompileOverlay;
class ShaderPrecompile;

// Defined by the generated code of the recompiled image.
const rex::PPCImageInfo& GeneratedImageInfo();

class GameApp final : public rex::ReXApp {
 public:
  static constexpr std::string_view kName = "tolva";

  explicit GameApp(rex::ui::WindowedAppContext& ctx);
  ~GameApp() override;

 protected:
  // Flags are final and logging is up: a one-shot run (install, patch,
  // export, GPU list) happens here, before any window or runtime, stores its
  // exit code in the context and stops the start-up.
  void OnPrepareEnvironment() override;
  bool SetupEnvironment() override;
  // Before the window exists.
  void OnPreSetup(rex::RuntimeConfig& config) override;
  // The window is open: the port's own dialogs and binds.
  void OnCreateDialogs(rex::ui::ImGuiDrawer* drawer) override;
  // The runtime and the image exist; the module has not started: the
  // player input joins the SDK's input system here.
  void OnPostSetup() override;
  void OnWindowFocusChanged(bool focused) override;
  // The guest main thread exists and is still held.
  void OnPostLaunchModule(rex::system::XThread* thread) override;
  void OnShutdown() override;
  // The settings the menus changed last reach the file before the process ends.
  void HardExit(int code) override;
  // The port's toast (when its area is in the program) in place of the plain one.
  std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementNotificationDialog() override;

 private:
  // The pad chord for the online overlay; the overlay joins the program here.
  void OpenOnlineOverlay();
  // True when a one-shot run was asked for and has run.
  bool RunOneShot();
  void RegisterScriptHandlers();
  // From any thread: the window closes as the player's close button would, and the program ends with `status`.
  void CloseGame(int status);

  // The exit status that asks the launcher to start the game again.
  static constexpr int kRestartStatus = 75;
  std::unique_ptr<menu::MenuDialogs> menu_dialogs_;
  // Destroyed before the runtime (OnShutdown).
  std::unique_ptr<prompts::ButtonPrompts> button_prompts_;
  std::unique_ptr<online::OnlineDialogs> online_dialogs_;
  std::unique_ptr<PerfMarker> perf_marker_;
  std::unique_ptr<PerfOverlay> perf_overlay_;
  // Cleared by the notice when it closes itself; the drawer deletes it then.
  ShaderCompileOverlay* shader_notice_ = nullptr;
  // Opens shader_notice_ for each compile; owned here.
  rex::ui::ImGuiDialog* shader_watch_ = nullptr;
  std::unique_ptr<ShaderPrecompile> shader_precompile_;
  // Shown while a debug script runs; cleared by the notice when it closes.
  PilotNotice* pilot_notice_ = nullptr;
  // Cleared by the room overlay if it closes; deleted at shutdown otherwise.
  OnlineRoomOverlay* room_overlay_ = nullptr;
};

}  // namespace tolva
