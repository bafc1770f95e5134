/*
 * Calls game_build() on one Launcher while the saved settings change between calls: no game
 * folder, a game the registry lacks, the fixture game, and at last no data folder at all.
 */
#include "runtime_status/game_build.h"

#include <gtest/gtest.h>

#include "disc_image/testing/image_writer.h"
#include "runtime_status/tests/helpers.h"

namespace tolva::runtime {
namespace {

using testing::Launcher;
using testing::write;

TEST(GameBuild, NeedsAKnownGameInTheSettings) {
  Launcher l;
  const auto registry = testing::fixture_registry();
  using K = builder::BuildError::Kind;
  EXPECT_EQ(game_build(l.where().env, registry).error().kind, K::unsupportedGame) << "no game folder";

  const auto other = l.root / "other";
  write(other / "default.xex", disc_image::fixture::xex_bytes({.title_id = 0x12345678}));
  l.set_game_folder(other);
  EXPECT_EQ(game_build(l.where().env, registry).error().kind, K::unsupportedGame) << "another game";

  const auto game = l.make_game();
  l.set_game_folder(game);
  auto found = game_build(l.where().env, registry);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, game.string());
  EXPECT_EQ(found->second.id, "world");

  // Two versions with the same id: the first.
  auto twice = registry;
  // The renaming below hits this copy only while the fixture registry holds exactly one version,
  // which puts the copy at index 1.
  twice.versions.push_back(registry.versions[0]);
  twice.versions[1].name = "second";
  EXPECT_EQ(game_build(l.where().env, twice)->second.name, registry.versions[0].name);

  // With both variables gone the settings cannot be located, which is an io error and not an
  // unsupported game.
  l.vars.erase("XDG_DATA_HOME");
  l.vars.erase("HOME");
  EXPECT_EQ(game_build(l.where().env, registry).error().kind, K::io);
}

}  // namespace
}  // namespace tolva::runtime
