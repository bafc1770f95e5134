// Writes a disc image holding a folder's files, for the end-to-end tests:
//   tolva_fixture_disc FOLDER OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "disc_image/testing/image_writer.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: tolva_fixture_disc FOLDER OUT\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The count is tested first, so argv[1] and argv[2] exist when their first character is read.
  // Refusing a leading dash keeps a mistyped option from being taken for a path.
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path folder = argv[1];
  tolva::disc_image::fixture::ImageWriter writer;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    // Folders enter the image only through the paths of their files, so an empty folder is left
    // out.
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // generic_string() gives "/" separators, the only ones ImageWriter splits at.
    writer.file(fs::relative(item.path(), folder).generic_string(), bytes.str());
  }
  writer.write(argv[2]);
  return 0;
}
