// Writes the log shortener's and the log reader's starting inputs: a byte
// that says how often the rest repeats (the shortener) or picks the read
// limit (the reader), then game log lines.
#include <string>
#include <string_view>

#include "seed_folder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  using namespace std::string_view_literals;
  const std::string_view seeds[] = {
      "\xB5[2027-01-01 12:00:00.120] [t12] [info] texture 4711 not found\n[2027-01-01 12:00:00.130] [error] device lost\n"sv,
      "\x01[2027-01-01 12:00:01] [core] [warning] frame 12 took 40 ms\r\nplain line\n[12:00] [tolva_launcher_lib] [error] x"sv,
      "\xC0" "\x00\x10[1] part one\nhalf\x00\x05line\n[3] \xe2\x82 three\n"sv,
      "\x23\x00\x40[2027-01-01 12:00:00] a long first part that the limit cuts at a line break\nand more\n"
      "\x00\x00[2027-01-01 12:00:09] [info] last part without its break"sv,
  };
  tolva::fuzz::WriteSeeds(dir, "log", seeds);
  return 0;
}
