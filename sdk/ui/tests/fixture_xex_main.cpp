// tolva_fixture_xex <game folder>: writes <game folder>/default.xex, the
// fixture module's image (entry 0x82000100, title 4D5307E6).
#include <cstdio>

#include "xex_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  rex::testing::WriteXex(std::filesystem::path(argv[1]) / "default.xex", {});
  return 0;
}
