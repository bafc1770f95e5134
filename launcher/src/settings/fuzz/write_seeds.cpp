// Writes the settings fuzz target's starting inputs: launcher files and
// runtime settings files as the tests write them.
#include <string>

#include "seed_folder.h"

// Writes six small TOML texts as settings0.toml to settings5.toml into the folder taken from the
// command line. Launcher and runtime files can share that folder because the fuzz target feeds
// each input to both readers. The texts cover comments, tables, both quote styles, arrays and
// inline tables.
int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  const char* seeds[] = {
      "game_folder = \"/games/Dunmere 3\"\nsaves_folder = \"/saves\"\nlanguage = \"fr\"\n",
      "[launcher]\ncheck_updates = true\noverlay_key = \"F1\"\n\n[graphics]\nwidth = 1920\n",
      "# only a comment\n",
      "game_folder = 'single'\nresolution = [1280, 720]\nx = { a = 1 }\n",
      "# Tolva runtime settings.\n\ngpu_plugin = \"xenos\"\nfullscreen = false\ngame_data_root = \"/games/D3\"\n"
      "user_name = \" Ash \"\nuser_language = 3\ndraw_resolution_scale_x = 2\nnetwork_mode = \"system_link\"\n",
      "render_resolution = \"1920x1080\" # chosen\nbind_vastrel_overlay = \"F2\"\n\n[log_levels]\nnet = \"debug\"\n",
  };
  int i = 0;
  for (const char* s : seeds) tolva::fuzz::WriteSeed(dir / ("settings" + std::to_string(i++) + ".toml"), std::string_view(s));
  return 0;
}
