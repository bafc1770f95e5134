// Writes the debug script fuzz target's starting inputs: lines as scripts hold them.
#include <string>
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  const std::string_view seeds[] = {
      "travel DunGame_P?Game=Dun.DunGame",
      "wait_loaded timeout=120",
      "menu \"Versus\" \"Quick Match\" pad=1",
      "wait 0.5",
      "# a comment",
  };
  int i = 0;
  for (std::string_view s : seeds) tolva::fuzz::WriteSeed(dir / ("line" + std::to_string(i++)), s);
  return 0;
}
