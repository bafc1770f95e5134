#include "game_app.h"

namespace tolva {

GameApp::GameApp(rex::ui::WindowedAppContext& ctx) : ReXApp(ctx, kName, GeneratedImageInfo(), "") {}

void GameApp::OnPostInitLogging() {}

void GameApp::OnPreSetup(rex::RuntimeConfig&) {}

void GameApp::OnPostSetup() {}

void GameApp::OnCreateDialogs(rex::ui::ImGuiDrawer*) {}

}  // namespace tolva

REX_DEFINE_APP(tolva::GameApp)
