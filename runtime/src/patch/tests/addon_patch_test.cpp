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

}  // namespace
}  // namespace tolva::dlc
