// Writes the XEX header fuzz target's starting inputs: headers the tests' fake executable makes.
#include <string>

#include "disc_image/testing/image_writer.h"
#include "seed_folder.h"

using tolva::disc_image::fixture::FakeXex;
using tolva::disc_image::fixture::xex_bytes;

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  FakeXex game{.title_id = 0x4D5307E6, .media_id = 0x1A2B3C4D, .image_offset = 0x3000};
  FakeXex others = game;
  others.other_entries = {{0x000003FF, 0x10}, {0x00010001, 0x20}, {0x00040005, 0x30}};
  FakeXex bare = others;
  bare.execution_info = false;
  int i = 0;
  for (const FakeXex& x : {game, others, bare}) tolva::fuzz::WriteSeed(dir / ("xex" + std::to_string(i++)), xex_bytes(x));
  return 0;
}
