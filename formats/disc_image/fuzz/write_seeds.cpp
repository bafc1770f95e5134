// Writes the fuzz target's starting inputs: valid images from the descriptor on.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "disc_image/testing/image_writer.h"

namespace fs = std::filesystem;
using tolva::disc_image::fixture::ImageWriter;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_seeds <folder>\n";
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  // The shapes differ on purpose: a single entry, nested folders including an empty one, and a
  // root with several children beside a deep chain.
  ImageWriter images[3];
  images[0].file("default.xex", "XEX2 header");
  images[1]
      .file("default.xex", "XEX2")
      .file("DunGame/CookedXbox360/Coalesced_INT.bin", "int")
      .file("DunGame/CookedXbox360/Coalesced_FRA.bin", "fra")
      .folder("DunGame/Movies")
      .file("media/a.bik", "abc");
  images[2].file("a", "1").file("b", "2").file("c", "3").file("d/e/f/g", "deep");
  int i = 0;
  for (const ImageWriter& w : images) {
    const fs::path image = dir / "image.tmp";
    w.write(image);
    std::ifstream in(image, std::ios::binary);
    // The fuzz target puts its input at 0x10000 itself, so a seed must start with the descriptor
    // and leave out the 64 KiB before it.
    in.seekg(0x10000);
    std::ofstream out(dir / ("seed-" + std::to_string(i++)), std::ios::binary);
    out << in.rdbuf();
    // Closed before the removal, since the next image reuses the same temporary name.
    in.close();
    fs::remove(image);
  }
  return 0;
}
