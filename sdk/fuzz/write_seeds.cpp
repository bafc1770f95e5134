// Writes the package fuzz target's starting corpus into the given folder.
#include <filesystem>
#include <string>

#include "rex/testing/stfs_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  rex::testing::StfsBuilder().File("spa.bin", "data").Write(dir / "small");
  rex::testing::StfsBuilder()
      .Magic("CON ")
      .DisplayName(u"Pack")
      .File("DunGame/CookedXbox360/a.xxx", std::string(9000, 'a'), true)
      .File("DunGame/b.txt", "b")
      .Write(dir / "nested");
  return 0;
}
