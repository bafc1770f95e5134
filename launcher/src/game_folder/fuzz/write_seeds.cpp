// Writes the XEX header fuzz target's starting inputs: headers the tests' fake executable makes.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "disc_image/testing/image_writer.h"

using tolva::disc_image::fixture::FakeXex;
using tolva::disc_image::fixture::xex_bytes;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_seeds <folder>\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  FakeXex game{.title_id = 0x4D5307E6, .media_id = 0x1A2B3C4D, .image_offset = 0x3000};
  FakeXex others = game;
  others.other_entries = {{0x000003FF, 0x10}, {0x00010001, 0x20}, {0x00040005, 0x30}};
  FakeXex bare = others;
  bare.execution_info = false;
  int i = 0;
  for (const FakeXex& x : {game, others, bare}) std::ofstream(dir / ("xex" + std::to_string(i++)), std::ios::binary) << xex_bytes(x);
  return 0;
}
