// tolva_fixture_menus GAME_FOLDER: gives a fixture game a coalesced bundle
// whose main menu the menu patches understand, so the game program knows the
// patched main menu's entries, and a Versus screen that takes its online entry.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "menu/coalesced.h"
#include "menu_patch_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolva_fixture_menus GAME_FOLDER\n");
    return 2;
  }
  using tolva::menu::Coalesced;
  namespace testing = tolva::menu::testing;
  Coalesced bundle;
  bundle.files.push_back({testing::A("..\\DunGame\\Config\\Xbox360-DunUI.ini"),
                          {testing::Section("DunGame.UIWidget_MainMenu",
                                            {{"AllOptions", testing::Screen("MAINMENUOP_MainMenu",
                                                                            {testing::Row("Campaign"),
                                                                             testing::Row("Versus")})},
                                             {"AllOptions", testing::Screen("MAINMENUOP_VS_Competitiveness",
                                                                            {testing::Row("Recreational"),
                                                                             testing::Row("Competitive")})}})}});
  const auto folder = std::filesystem::path(argv[1]) / "DunGame" / "CookedXbox360";
  std::filesystem::create_directories(folder);
  const auto bytes = tolva::menu::SerializeCoalesced(bundle);
  std::ofstream out(folder / "Coalesced_INT.bin", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
