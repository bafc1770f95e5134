// Writes the runtime settings fuzz target's starting inputs: settings files
// as the launcher and the game's menus write them, with a few wrong values.
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  const std::string_view seeds[] = {
      "# Tolva runtime settings.\n\nfuzz_fullscreen = false\nfuzz_user_language = 3\nfuzz_scale = 2.5\n"
      "fuzz_network_mode = \"system_link\"\nfuzz_user_name = \"Ash\"\n",
      "fuzz_user_language = 40\nfuzz_scale = nan\nfuzz_network_mode = \"lan\"\nfuzz_user_language = 2\n",
      "fuzz_fullscreen = \"yes\"\nfuzz_scale = 1e400\nfuzz_user_name = [1, 2]\nunknown = 1\n\n[log_levels]\nnet = \"debug\"\n",
      "fuzz_user_language = 1979-05-27\nfuzz_scale = -0.0\nfuzz_user_name = '''line\none'''\n",
  };
  tolva::fuzz::WriteSeeds(dir, "config", seeds, ".toml");
  return 0;
}
