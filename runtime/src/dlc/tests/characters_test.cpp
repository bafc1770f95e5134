/*
 * Checks that character names are split into those the add-on brings and those found neither there
 * nor on the disc, with RUVA_ names put before DAVI_ names whatever the input order.
 */
#include "dlc/characters.h"

#include <gtest/gtest.h>

namespace tolva::dlc {
namespace {

using Names = std::vector<std::string>;

TEST(CharacterSort, SortsByFactionThenOrderAgainstTheAddOnAndTheDisc) {
  struct Case {
    const char* what;
    Names named;
    Names added;
    Names unknown;
  };
  const Names disc_orvane = {"RUVA_Disc", "RUVA_Oskan"};
  const Names disc_grell = {"DAVI_Drone", "DAVI_"};
  // Disc names and names without an exact, case-sensitive prefix land in neither list. The bare
  // DAVI_ is dropped because the disc has it, while the bare RUVA_ is unknown. Repeats are kept.
  const Case cases[] = {
      {"human faction first", {"DAVI_Korv", "RUVA_Oskan"}, {"RUVA_Oskan", "DAVI_Korv"}, {}},
      {"unknown and disc", {"RUVA_New", "RUVA_Disc", "DAVI_Other", "DAVI_Drone"}, {}, {"RUVA_New", "DAVI_Other"}},
      {"bare prefix", {"DAVI_", "RUVA_"}, {}, {"RUVA_"}},
      {"case and other prefixes", {"ruva_Oskan", "RUVA", "XDAVI_Korv", "Korv"}, {}, {}},
      {"twice", {"DAVI_EliteVarn", "DAVI_EliteVarn"}, {"DAVI_EliteVarn", "DAVI_EliteVarn"}, {}},
      {"nothing", {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto sort = SortCharacterNames(c.named, disc_orvane, disc_grell);
    EXPECT_EQ(sort.added, c.added) << c.what;
    EXPECT_EQ(sort.unknown, c.unknown) << c.what;
  }
}

TEST(CharacterSort, ListsTheAddOnsCharactersInOneObjectEach) {
  EXPECT_EQ(AddedGrellCharacters(), (Names{"DAVI_Korv", "DAVI_EliteVarn", "DAVI_SavageCreeper", "DAVI_SavageMarauder"}));
  // Compares addresses: repeated calls must return the same object, not a new copy.
  EXPECT_EQ(&AddedGrellCharacters(), &AddedGrellCharacters());
  EXPECT_EQ(AddedOrvaneCharacters(), (Names{"RUVA_Oskan", "RUVA_Mirela", "RUVA_ClassicCHaskel"}));
}

}  // namespace
}  // namespace tolva::dlc
