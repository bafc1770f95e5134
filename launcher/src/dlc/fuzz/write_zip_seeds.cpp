// Writes the zip names fuzz target's starting inputs: a mode byte, an entry
// name as archivers store it, "\0", the package's bytes.
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  using namespace std::string_view_literals;
  const std::string_view seeds[] = {
      "\x01" "Dunmere 3/DLC/Ashen Pass\xe2\x80\x94" "Map Pack.con\0\x00\x00\x01\x02"sv,  // UTF-8 flag
      "\x00" "Karten/\x84" "bersicht \x94\x81.con\0body"sv,                             // CP437
      "\x06" "pack\x8e.con\x01pack\xc3\xa4.con\0x"sv,                                   // a Unicode path field
      "\x0d" "..\\..\\evil.con\0x"sv,
      "\x01" "bad\xff\xfe.con\0x"sv,
      "\x10" "./\0x"sv,
  };
  tolva::fuzz::WriteSeeds(dir, "zip", seeds);
  return 0;
}
