// Writes the XDBF fuzz target's starting inputs: title data the tests' builder makes.
#include <string>

#include "seed_folder.h"

#include "rex/testing/xdbf_builder.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  using rex::system::XLanguage;
  // The achievement's ids match the English strings 1 to 3 and the image below. German has only
  // string 1, so its other texts are missing.
  const auto full = rex::testing::XdbfBuilder()
                        .Achievements({{.id = 1, .label_id = 1, .description_id = 2, .unachieved_id = 3,
                                        .image_id = 0x8000, .gamerscore = 20, .flags = 8}})
                        .Strings(XLanguage::kEnglish, {{1, "First Blood"}, {2, "Win a fight"}, {3, "Fight"}})
                        .Strings(XLanguage::kGerman, {{1, "Erstes Blut"}})
                        .Image(0x8000, {0x89, 'P', 'N', 'G'})
                        .Build();
  // Strings alone, without achievements or English, the language the fuzz target asks for.
  const auto strings = rex::testing::XdbfBuilder().Strings(XLanguage::kFrench, {{7, "Sept"}}).Build();
  int i = 0;
  // Gives the files xdbf0 and xdbf1; the counter keeps the second from overwriting the first.
  for (const auto& bytes : {full, strings})
    tolva::fuzz::WriteSeed(dir / ("xdbf" + std::to_string(i++)), bytes);
  return 0;
}
