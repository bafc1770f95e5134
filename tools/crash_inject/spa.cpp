// Writes a content package's achievement file (spa.bin, XDBF title data) with
// the achievements FIRST to LAST, each with an English label and description.
//   tolva-crash-spa OUT FIRST LAST
#include <cstdio>
#include <fstream>
#include <string>

#include "rex/testing/xdbf_builder.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tolva-crash-spa OUT FIRST LAST\n");
    return 2;
  }
  const int first = std::stoi(argv[2]), last = std::stoi(argv[3]);
  std::vector<rex::system::util::XdbfAchievementTableEntry> list;
  std::vector<std::pair<std::uint16_t, std::string>> texts;
  for (int i = first; i <= last; ++i) {
    const auto id = static_cast<std::uint16_t>(i);
    list.push_back({.id = id, .label_id = id, .description_id = static_cast<std::uint16_t>(id + 1000), .gamerscore = 10});
    texts.emplace_back(id, "Veil test " + std::to_string(i));
    texts.emplace_back(id + 1000, "Made up for a test");
  }
  const auto bytes =
      rex::testing::XdbfBuilder().Achievements(list).Strings(rex::system::XLanguage::kEnglish, texts).Build();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? 0 : 1;
}
