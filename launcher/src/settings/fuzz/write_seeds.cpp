// Writes the settings fuzz target's starting inputs: launcher files as the tests write them.
#include <string>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  const char* seeds[] = {
      "game_folder = \"/games/Dunmere 3\"\nsaves_folder = \"/saves\"\nlanguage = \"fr\"\n",
      "[launcher]\ncheck_updates = true\noverlay_key = \"F1\"\n\n[graphics]\nwidth = 1920\n",
      "# only a comment\n",
      "game_folder = 'single'\nresolution = [1280, 720]\nx = { a = 1 }\n",
  };
  int i = 0;
  for (const char* s : seeds) tolva::fuzz::WriteSeed(dir / ("settings" + std::to_string(i++) + ".toml"), std::string_view(s));
  return 0;
}
