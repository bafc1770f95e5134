#pragma once
// The seed writers of the fuzz targets: each is given the corpus folder and
// writes a few small inputs into it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace tolva::fuzz {

// The corpus folder named on the command line, created; ends the program
// with its usage when none is named.
inline std::filesystem::path SeedFolder(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "write_seeds") << " <folder>\n";
    std::exit(2);
  }
  std::filesystem::create_directories(argv[1]);
  return argv[1];
}

template <typename Bytes>
void WriteSeed(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(std::data(bytes)), static_cast<std::streamsize>(std::size(bytes)));
}

// Writes seed n of the list as <prefix><n><extension>.
template <typename Seeds>
void WriteSeeds(const std::filesystem::path& dir, std::string_view prefix, const Seeds& seeds,
                std::string_view extension = "") {
  int n = 0;
  for (const auto& seed : seeds)
    WriteSeed(dir / (std::string(prefix) + std::to_string(n++) + std::string(extension)), std::string_view(seed));
}

}  // namespace tolva::fuzz
