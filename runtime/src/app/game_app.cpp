#include "game_app.h"

#include <cstdlib>

#include "input/input.h"

namespace tolva {

GameApp::GameApp(rex::ui::WindowedAppContext& ctx) : ReXApp(ctx, kName, GeneratedImageInfo(), "") {}

bool GameApp::SetupEnvironment() {
  if (!ReXApp::SetupEnvironment()) return false;
  return !RunOneShot();
}

bool GameApp::RunOneShot() { return false; }

void GameApp::OnPreSetup(rex::RuntimeConfig&) {}

void GameApp::OnCreateDialogs(rex::ui::ImGuiDrawer*) {}

void GameApp::OnPostSetup() {
  rex::Runtime* rt = runtime();
  rex::input::InputSystem* input = rt ? rt->input_system() : nullptr;
  // Sign-ins and device notices reach the guest kernel on the UI thread.
  input::InstallPlayerAssignment(rt, [this](input::Task task) { app_context().CallInUIThread(std::move(task)); });
  input::InstallOverlayInput(input, [this] { OpenOnlineOverlay(); }, nullptr);
  input::InstallMouseLook(input);
  const char* debug_script = std::getenv("TOLVA_DEBUG_SCRIPT");
  input::InstallScriptedPad(input, debug_script && *debug_script);
}

void GameApp::OnWindowFocusChanged(bool focused) { input::SetWindowFocused(focused); }

void GameApp::OpenOnlineOverlay() {}

}  // namespace tolva

REX_DEFINE_APP(tolva::GameApp)
