// Writes the registry fuzz target's starting inputs: registries as the
// launcher writes them and files it reads as empty.
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  const std::string_view seeds[] = {
      "{}",
      "{\n  \"emberCrown\": \"first.pkg\",\n  \"tempestFields\": \"b\"\n}",
      " {\"arenaSurge\":\"caf\\u00e9 \\ud83d\\ude00.pkg\"}\n",
      "{\"a\": 1}",
      "[\"ironBastion\"]",
  };
  tolva::fuzz::WriteSeeds(dir, "registry", seeds, ".json");
  return 0;
}
