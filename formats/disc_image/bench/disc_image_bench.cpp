// Reads a 1 GiB file out of a disc image and compares the time with cat
// reading the image. Both run from the page cache after a warm-up read, so the
// ratio shows the reader's own cost. Usage: tolva_disc_image_bench [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "disc_image/disc_image.h"
#include "disc_image/testing/image_writer.h"

namespace fs = std::filesystem;
using namespace tolva::disc_image;

namespace {

constexpr std::uint64_t kFileSize = 1ull << 30;

double seconds_of(auto&& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path image_path = dir / "tolva-bench-image.iso";
  std::cout << "writing a 1 GiB file into " << image_path << "\n";
  fixture::ImageWriter().file("default.xex", "XEX2").pattern_file("DunGame/big.bin", kFileSize, 1).write(image_path);

  auto opened = DiscImage::open(image_path);
  if (!opened || !*opened) {
    std::cerr << "cannot open the image\n";
    return 1;
  }
  const DiscImage& image = **opened;
  const Entry file = image.find("dungame/BIG.BIN").value().value();

  std::vector<std::uint8_t> buf(1 << 20);
  std::uint64_t total = 0;
  const auto read_image = [&] {
    auto reader = image.open_file(file).value();
    total = 0;
    for (auto n = reader.read(buf); n && *n > 0; n = reader.read(buf)) total += *n;
  };
  const std::string cat = "cat '" + image_path.string() + "' > /dev/null";
  const auto run_cat = [&] {
    if (std::system(cat.c_str()) != 0) std::abort();
  };

  read_image();  // warm the page cache
  const double ours = seconds_of(read_image);
  const double theirs = seconds_of(run_cat);
  if (total != kFileSize) {
    std::cerr << "read " << total << " bytes instead of " << kFileSize << "\n";
    return 1;
  }
  const double gib = double(kFileSize) / (1 << 30);
  std::printf("disc image reader: %.3f s (%.2f GiB/s)\n", ours, gib / ours);
  std::printf("cat of the image:  %.3f s (%.2f GiB/s)\n", theirs, gib / theirs);
  std::printf("ratio reader / cat: %.2f\n", ours / theirs);
  fs::remove(image_path);
  return 0;
}
