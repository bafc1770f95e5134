// tolva_fixture_xex <game folder> [--achievements] [--title HEX]: writes
// <game folder>/default.xex, the fixture module's image (entry 0x82000100,
// title 4D5307E6, or the eight hexadecimal digits HEX: another game, or this
// one under another registry); with --achievements it carries title data
// with two achievements, English and German texts and one picture.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "rex/testing/xdbf_builder.h"
#include "xex_fixture.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: tolva_fixture_xex <game folder> [--achievements] [--title HEX]\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  rex::testing::XexShape layout;
  bool achievements = false;
  bool usable = argc >= 2 && argv[1][0] != '-';  // an option is never taken for the game folder
  for (int i = 2; usable && i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--achievements") {
      achievements = true;
    } else if (a == "--title" && i + 1 < argc && std::strlen(argv[i + 1]) == 8) {
      const std::string_view hex = argv[++i];
      auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), layout.title_id, 16);
      usable = error == std::errc() && end == hex.data() + hex.size();
    } else {
      usable = false;
    }
  }
  if (!usable) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (achievements) {
    using rex::system::XLanguage;
    layout.xdbf = rex::testing::XdbfBuilder()
                      .Achievements({{.id = 1, .label_id = 1, .description_id = 2, .unachieved_id = 3,
                                      .image_id = 0x8000, .gamerscore = 20, .flags = 8},
                                     {.id = 2, .label_id = 4, .description_id = 5, .unachieved_id = 6,
                                      .gamerscore = 30, .flags = 0}})
                      .Strings(XLanguage::kEnglish, {{1, "First Blood"}, {2, "Win a fight"}, {3, "Fight"},
                                                     {4, "Secret"}, {5, "Found it"}, {6, "?"}})
                      .Strings(XLanguage::kGerman, {{1, "Erstes Blut"}})
                      .Image(0x8000, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})
                      .Build();
  }
  rex::testing::WriteXex(std::filesystem::path(argv[1]) / "default.xex", layout);
  return 0;
}
