#include "game_app.h"

namespace tolva {

GameApp::GameApp(rex::ui::WindowedAppContext& ctx) : ReXApp(ctx, kName, GeneratedImageInfo(), "") {}

bool GameApp::SetupEnvironment() {
  if (!ReXApp::SetupEnvironment()) return false;
  return !RunOneShot();
}

bool GameApp::RunOneShot() { return false; }

void GameApp::OnPreSetup(rex::RuntimeConfig&) {}

void GameApp::OnCreateDialogs(rex::ui::ImGuiDrawer*) {}

void GameApp::OnPostSetup() {}

}  // namespace tolva

REX_DEFINE_APP(tolva::GameApp)
