#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "addon_game.h"
#include "patch/builder.h"

namespace tolva::dlc {
namespace {

// The stand-in game takes a while to find; one serves every test.
const testing::AddOnGame& Game() {
  static const testing::AddOnGame game(AshenVeilTables());
  return game;
}

TEST(AddOnPatch, BuildsAgainstTheStandInGame) {
  const Package pkg(Game().Script());
  const Package engine(Game().Engine());
  const ue3::Patch p = ue3::Patch::Read(Builder(pkg, engine, "DunGame").Build());
  EXPECT_EQ(p.scripts.size(), 34u);
}

TEST(AddOnPatch, TheCharactersPatchCarriesOnlyTheTwoCharacterEnums) {
  const ue3::Patch p = ue3::Patch::Read(BuildCharactersPatch(Game().Script()));
  ASSERT_EQ(p.enums.size(), 2u);
  EXPECT_EQ(p.enums[0].name, "EVantorMPCharacter");
  EXPECT_EQ(p.enums[1].name, "EGrellMPCharacter");
  for (const std::string& added : AddedOrvaneCharacters())
    EXPECT_THAT(p.enums[0].values, ::testing::Contains(added));
  for (const std::string& added : AddedGrellCharacters())
    EXPECT_THAT(p.enums[1].values, ::testing::Contains(added));
  EXPECT_TRUE(p.exports.empty());
  EXPECT_TRUE(p.new_objects.empty());
  EXPECT_TRUE(p.defaults.empty());
  EXPECT_TRUE(p.scripts.empty());
}

TEST(AddOnPatch, SortsInstalledCharactersAgainstTheGamesOwnEnums) {
  const Package pkg(Game().Script());
  const Package engine(Game().Engine());
  const std::string vantor = AddedOrvaneCharacters().front();
  const std::string grell = AddedGrellCharacters().back();
  // The call gives the grell name before the vantor one, yet added must come back with vantor
  // first, so its order does not follow the input. The unknown names do keep the order they were
  // given in.
  const CharacterSort sort =
      Builder(pkg, engine, "DunGame").SortCharacters({grell, "RUVA_NoSuchOne", vantor, "DAVI_NorThisOne"});
  EXPECT_THAT(sort.added, ::testing::ElementsAre(vantor, grell));
  EXPECT_THAT(sort.unknown, ::testing::ElementsAre("RUVA_NoSuchOne", "DAVI_NorThisOne"));
}

}  // namespace
}  // namespace tolva::dlc
