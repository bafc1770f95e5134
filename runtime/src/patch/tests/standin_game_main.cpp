// The stand-in game for other programs' tests: writes a game folder whose
// packages have what the add-on's tables need, with the add-on installed
// under a saves folder, and reads a patch file back as counts of its parts.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "addon_game.h"
#include "dlc/lzx.h"
#include "patch/maker.h"

namespace fs = std::filesystem;
using tolva::dlc::ue3::Bytes;

namespace {

// Parent folders are made first, because an ofstream creates the file but not its directories.
// Binary mode keeps the bytes from newline translation, and an existing file is replaced.
void Write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns 2 for a wrong command line, which keeps it apart from the 1 returned for a patch that
// cannot be read.
int Usage(const char* self) {
  std::cerr << "usage: " << self << " write <game folder> <saves folder>\n"
            << "       " << self << " read <patch file>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  try {
    // argc counts the program name too, so the command and its two folders make 4.
    if (what == "write" && argc == 4) {
      const auto& game = tolva::dlc::testing::StandInGame();
      const fs::path cooked = fs::path(argv[2]) / "DunGame" / "CookedXbox360";
      Write(cooked / "DunGame.xxx", tolva::dlc::PackStored(game.Script()));
      Write(cooked / "Engine.xxx", tolva::dlc::PackStored(game.Engine()));
      // The add-on's package is one zero byte: the file exists at its path but holds no package to
      // parse.
      Write(fs::path(argv[3]) / "0000000000000000" / tolva::dlc::kTitleFolder / "00000002" / "ashenveil" / "DunGame" /
                "CookedXbox360" / "SP_Bank_P.xxx",
            {0});
      return 0;
    }
    if (what == "read" && argc == 3) {
      std::ifstream in(argv[2], std::ios::binary);
      // The extra parentheses keep this from being parsed as a function declaration.
      const Bytes packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto bytes = tolva::dlc::DecompressChunk(packed);
      if (!bytes) {
        std::cerr << "not a packed patch\n";
        return 1;
      }
      // Read takes the decompressed bytes; a FormatError it throws ends in the handler below.
      const auto p = tolva::dlc::ue3::Patch::Read(*bytes);
      std::cout << p.package << " exports=" << p.exports.size() << " enums=" << p.enums.size()
                << " scripts=" << p.scripts.size() << " defaults=" << p.defaults.size() << "\n";
      return 0;
    }
  } catch (const tolva::dlc::ue3::FormatError& e) {
    std::cerr << e.what << "\n";
    return 1;
  }
  // Reached for an unknown command and for a known one with the wrong number of arguments.
  return Usage(argv[0]);
}
