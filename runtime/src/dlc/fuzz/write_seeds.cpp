// Writes the fuzz target's starting inputs: a package, the same package as a
// stored chunk, and as a chunk of compressed LZX blocks.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "dlc/lzx.h"
#include "lzx_encoder.h"
#include "package_builder.h"

namespace fs = std::filesystem;
using tolva::dlc::ue3::Bytes;

namespace {

// Imports and exports are added before whatever refers to them, because the value each call
// returns is passed on as a link in later ones.
Bytes SeedPackage() {
  tolva::dlc::ue3::testing::PackageBuilder p;
  p.N("None");
  const std::int32_t core = p.Import("Core", "Package", 0, "Core");
  const std::int32_t object = p.Import("Core", "Class", core, "Object");
  tolva::dlc::ue3::Writer tags;
  tags.WriteName({p.N("Health"), 0});
  tags.WriteName({p.N("IntProperty"), 0});
  // The rest of the tag: a value size of 4 bytes, array index 0, then the value 100.
  tags.I32(4);
  tags.I32(0);
  tags.I32(100);
  // A tag named None ends the property list.
  tags.WriteName({p.N("None"), 0});
  const std::int32_t cls = p.Export(0, 0, "DunPawn", Bytes(72, 0));
  p.Export(cls, 0, "Default__DunPawn", tags.b);
  p.Export(object, cls, "Inner", {1, 2, 3});
  return p.Build();
}

void Write(const fs::path& path, const Bytes& b) {
  // Binary mode keeps the bytes exact where text mode would translate line ends.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_seeds <folder>\n";
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  const Bytes package = SeedPackage();
  Write(dir / "seed-package", package);
  Write(dir / "seed-stored", tolva::dlc::PackStored(package));
  Bytes repeated;
  // Each copy after the first repeats the bytes one package length back, which gives the LZX
  // stream something to match.
  for (int i = 0; i < 8; ++i) repeated.insert(repeated.end(), package.begin(), package.end());
  const Bytes lzx = tolva::dlc::testing::EncodeMixed(repeated);
  // One table entry covers everything, which holds only while the eight copies fit in 0x20000
  // bytes: DecompressChunk rounds total / block size up to get its block count.
  Write(dir / "seed-lzx", tolva::dlc::testing::Chunk(0x20000, static_cast<std::uint32_t>(repeated.size()),
                                                     {{tolva::dlc::testing::Frames(lzx, repeated.size()),
                                                       static_cast<std::uint32_t>(repeated.size())}}));
  return 0;
}
