// Pictures of both menus in two languages, drawn by SDL's software renderer
// through the drawer the game uses, kept under the build's test artifacts.
#include <SDL2/SDL.h>
#include <stb/stb_image_write.h>

#include "dialog_fixture.h"
#include "menu_dialogs/controls_menu.h"
#include "menu_dialogs/graphics_menu.h"

namespace tolva {
namespace {

class DialogSnapshots : public testing::DialogBench {
 protected:
  void SetUp() override {
    DialogBench::SetUp();
    // On a little-endian host this format lays bytes out as R, G, B, A, the order the PNG writer
    // expects and the one that makes p[0] red in Snapshot.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    immediate_.BindRenderer(renderer_);
    std::filesystem::create_directories(TOLVA_TEST_ARTIFACTS);
  }
  void TearDown() override {
    // Undone in reverse: the drawer lets go of the renderer, its textures go while the renderer
    // still exists, and the surface goes last because the renderer draws into it.
    immediate_.BindRenderer(nullptr);
    rex::ui::SDLImmediateDrawer::ReleaseRendererTextures(renderer_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    DialogBench::TearDown();
  }
  // The frame after the fade-in, saved; returns how many pixels are not the backdrop.
  int Snapshot(const std::string& name) {
    Advance(std::chrono::milliseconds(300));
    SDL_SetRenderDrawColor(renderer_, 60, 90, 120, 255);  // a stand-in for the game picture
    SDL_RenderClear(renderer_);
    Frame();
    // SDL may hold draw calls back in a batch, and nothing is presented here, so the pixels are
    // complete only after this flush.
    SDL_RenderFlush(renderer_);
    const std::string path = std::string(TOLVA_TEST_ARTIFACTS) + "/" + name + ".png";
    EXPECT_NE(stbi_write_png(path.c_str(), surface_->w, surface_->h, 4, surface_->pixels, surface_->pitch), 0);
    const auto* pixels = static_cast<const std::uint8_t*>(surface_->pixels);
    int accent = 0;
    for (int i = 0; i < surface_->w * surface_->h; ++i) {
      // Steps through the rows as one block, which works because 1280 pixels of 4 bytes make 5120,
      // the surface's pitch.
      const std::uint8_t* p = pixels + i * 4;
      // Red above 200, green 141 to 219 and blue below 80. The backdrop (60, 90, 120) fails on
      // red, so what is counted was drawn by the menu.
      if (p[0] > 200 && p[1] > 140 && p[1] < 220 && p[2] < 80) ++accent;  // the accent colour
    }
    return accent;
  }
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(DialogSnapshots, BothMenusInEnglishAndGerman) {
  // The faked profile hooks return false for an id that is not in this map.
  testing::Hooks().profile = {{1, 3}, {2, 0}, {38, 0}, {39, 0}, {58, 0}, {375, 1}, {368, 0x3F000000}, {59, 0x3F000000}};
  for (const auto& [language, code] : {std::pair{"en", 1u}, std::pair{"de", 3u}}) {
    // The options' own texts follow the player's language.
    rex::cvar::SetFlagByName("user_language", std::to_string(code));
    std::atomic<ControlsMenu*> controls{nullptr};
    controls = new ControlsMenu(&drawer_, &input_, &assignment_, ControlsMenu::kKeyboardMouse, code, nullptr, nullptr,
                                &controls);
    // 1000 of 921,600 pixels is about 0.1 %: enough to tell a drawn menu from an empty picture,
    // but no check of its layout.
    EXPECT_GT(Snapshot(std::string("controls_keyboard_") + language), 1000) << language;
    controls.load()->SelectForTesting(1, 2, 0);
    EXPECT_GT(Snapshot(std::string("controls_keyboard_settings_") + language), 1000);
    // Deleted before the next menu is made, so each picture shows one menu.
    delete controls.load();
    controls = new ControlsMenu(&drawer_, &input_, &assignment_, ControlsMenu::kController, code, nullptr, nullptr,
                                &controls);
    EXPECT_GT(Snapshot(std::string("controls_controller_") + language), 1000);
    controls.load()->SelectForTesting(1, 3, 0);
    EXPECT_GT(Snapshot(std::string("controls_controller_settings_") + language), 1000);
    delete controls.load();
    std::atomic<GraphicsMenu*> graphics{nullptr};
    graphics = new GraphicsMenu(&drawer_, &input_, &assignment_, code, nullptr, nullptr, &graphics);
    // A restart-only change shows its tag.
    graphics.load()->Change(3, 1);
    graphics.load()->FocusForTesting(2);
    EXPECT_GT(Snapshot(std::string("graphics_") + language), 1000);
    delete graphics.load();
  }
  // The flag outlives this test, so it returns to 1, the value SetUp writes to the settings file.
  rex::cvar::SetFlagByName("user_language", "1");
}

}  // namespace
}  // namespace tolva
