// Writes the release description fuzz target's starting inputs.
#include <string>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  const std::string signature(86, 'A');
  // The first seed is a full offer, the second has an empty build list, and the third puts a
  // number and an array where the first has strings.
  const std::string seeds[] = {
      R"({"version":"0.7.0","notes":"- New","builds":[{"platform":"linux-amd64","url":"https://u.example/p.tgz","signature":")" +
          signature + R"(=="}]})",
      R"({"version":"0.6.14","builds":[]})",
      R"({"version":"1.0.0-rc.1+b","builds":[{"platform":7},{"platform":"linux-amd64","url":["x"]}]})",
  };
  int i = 0;
  // The post-increment numbers the files from release0.json to release2.json.
  for (const auto& s : seeds) tolva::fuzz::WriteSeed(dir / ("release" + std::to_string(i++) + ".json"), s);
  return 0;
}
