/*
 * Checks the functions that read the running game's state for debug scripts: the level's name, a
 * serial number for worlds, the streamed levels, the player's death and respawn, and the open
 * scenes. The tests lay out guest objects with the properties the probes look up, call a probe as
 * a hook would, and compare its result or its log lines. Several probes remember earlier calls, so
 * the order of calls within a test is part of what it checks.
 */
#include <gmock/gmock.h>

#include "debug_fixture.h"
#include "script/hooks.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
namespace ds = debug_script;
using script::DebugScene;
using script::DebugStreamedLevel;

using DebugProbesTest = DebugTest;

TEST_F(DebugProbesTest, NamesTheLevelAndCountsWorldsByAddressAndClock) {
  // The world object itself is called WorldInfo_0; the name comes from the package around it.
  EXPECT_EQ(script::DebugLevelName(base, world), "DunStart");
  EXPECT_EQ(script::DebugLevelName(base, 0), "");

  struct Step {
    std::uint32_t world;
    float time;
    std::uint64_t id;
  };
  std::uint32_t versus = World("MP_Marrowgate", 5.0f);
  const Step steps[] = {
      {world, 10.0f, 1}, {world, 120.0f, 1},   // the first world is 1; time goes on
      {world, 3.5f, 2},                        // the clock went back: a new world at the same address
      {world, 3.5005f, 2},                     // less than a millisecond back is none
      {versus, 5.0f, 3}, {0, 0.0f, 3},         // world 0 notes nothing
  };
  for (const Step& step : steps) {
    // World 0 has no object behind it, so there is no clock to write.
    if (step.world != 0) g.Put<float>(step.world + time_at, step.time);
    script::NoteDebugScriptLevel(base, step.world);
    EXPECT_EQ(ds::testing::LastWorldSerial(), step.id) << step.time;
  }
  // The last step passed world 0, which changes neither the serial nor the level noted before it.
  EXPECT_EQ(ds::testing::LastWorldLevel(), "MP_Marrowgate");
}

TEST_F(DebugProbesTest, ReadsAtMost512StreamedLevelsAndSkipsNonObjects) {
  std::uint32_t streaming = g.Class("LevelStreamingKismet");
  std::uint32_t package_at = g.Get<std::uint32_t>(g.Property(streaming, {.name = "PackageName", .kind = "NameProperty"}) + kPropertyOffset);
  std::uint32_t loaded_at = g.Get<std::uint32_t>(g.Property(streaming, {.name = "LoadedLevel", .kind = "ObjectProperty"}) + kPropertyOffset);
  // The property is a single bit, so visible means that bit 0x4 is set in the word at its offset.
  // The hidden level never gets it.
  std::uint32_t visible = g.Property(streaming, {.name = "bIsVisible", .kind = "BoolProperty", .mask = 0x4});
  std::uint32_t visible_at = g.Get<std::uint32_t>(visible + kPropertyOffset);
  std::uint32_t shown = g.Object(streaming, "LS_0");
  g.Put<std::uint32_t>(shown + package_at, g.Name("DunGame_P_TestShown"));
  // The test needs only some object in LoadedLevel to count as loaded, so the level points at
  // itself.
  g.Put<std::uint32_t>(shown + loaded_at, shown);
  g.Put<std::uint32_t>(shown + visible_at, 0x4);
  std::uint32_t hidden = g.Object(streaming, "LS_1");
  g.Put<std::uint32_t>(hidden + package_at, g.Name("DunGame_P_TestHidden"));
  g.Put<std::uint32_t>(hidden + loaded_at, hidden);
  std::uint32_t nameless = g.Object(g.Class("LevelStreaming"), "LS_2");

  std::vector<std::uint32_t> entries(600, hidden);
  entries[0] = shown;
  // Not the address of an object, so it is the entry left out of the result. It still counts
  // towards the 512 that are read, which is why 511 remain.
  entries[1] = 0x8000;
  // Its class declares none of the three properties. The entry is kept all the same, with "?" for
  // the name and both flags false.
  entries[2] = nameless;
  g.WriteObjectArray(world + levels_at, entries);

  std::vector<DebugStreamedLevel> levels = script::DebugStreamedLevels(base, world);
  ASSERT_EQ(levels.size(), 511u);  // 512 read, one skipped
  EXPECT_EQ(levels[0], (DebugStreamedLevel{"DunGame_P_TestShown", true, true}));
  EXPECT_EQ(levels[1], (DebugStreamedLevel{"?", false, false}));
  EXPECT_EQ(levels[2], (DebugStreamedLevel{"DunGame_P_TestHidden", true, false}));
  EXPECT_TRUE(script::DebugStreamedLevels(base, 0).empty());
}

TEST_F(DebugProbesTest, ReportsADeathOnceAndANewPawnButNoVehicle) {
  ds::testing::SetActive(true);
  std::uint32_t soldier = Pawn("DunPawn_VANTORDun", 100);
  SetPawn(soldier);
  // Stands for one tick of player 1. The probe compares each tick with what it kept from the one
  // before, so a change is seen only when frame runs after it.
  auto frame = [&] { script::NoteDebugScriptPlayer(base, controller, world); };
  auto reports = [&] {
    std::vector<std::string> out;
    for (const std::string& text : log.texts()) {
      if (text.starts_with("[Tolva debug script] Player 1 ")) out.push_back(text);
    }
    return out;
  };
  frame();  // the first frame in a world starts over
  frame();
  // Pawn puts Health at 0x60. The three ticks that follow all see health 0, yet only the change
  // from 100 is reported.
  g.Put<std::int32_t>(soldier + 0x60, 0);
  frame();
  frame();
  frame();
  EXPECT_THAT(reports(), ElementsAre("[Tolva debug script] Player 1 died in 'DunStart' (health 0)"));

  std::uint32_t respawn = Pawn("DunPawn_VANTORDun", 100);
  SetPawn(respawn);
  frame();
  // Entering a vehicle or turret changes the controller's pawn too. The probe has to keep the
  // soldier in mind meanwhile, or both getting in and getting back out would be reported as a new
  // pawn.
  std::uint32_t truck = Pawn("Vehicle_Harrow_Base", 500);
  SetPawn(truck);
  frame();
  SetPawn(respawn);
  frame();
  std::uint32_t turret = Pawn("Turret_SatelliteLNC", 300);
  SetPawn(turret);
  frame();
  SetPawn(respawn);
  frame();
  EXPECT_THAT(reports(), ElementsAre("[Tolva debug script] Player 1 died in 'DunStart' (health 0)",
                                     "[Tolva debug script] Player 1 new pawn in 'DunStart' (health 100)"));

  // A travel starts over: nothing is reported while it is pending.
  ds::ExpectLevel("MP_Marrowgate");
  SetPawn(Pawn("DunPawn_GrellBase", 100));
  frame();
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(DebugProbesTest, ListsScenesFromTheSceneClientOrElseTheOpenMovies) {
  std::uint32_t movie_class = g.Class("GFxMoviePlayer");
  std::uint32_t menu_movie = g.Class("DunGFxMainMenu", movie_class);
  std::vector<std::uint32_t> movies;
  for (int i = 0; i < 34; ++i) {
    movies.push_back(g.Object(menu_movie, "DunGFxMainMenu_" + std::to_string(i)));
  }
  std::uint32_t widget = g.Object(g.Class("UIWidget"), "NotAMovie");
  // Movie 0 opens and closes and the widget is no movie, so movie 1 is the only one left. The
  // controller has no Player yet, so there is no scene client to ask and the movies are listed.
  script::NoteMovieCall(base, movies[0], true);
  script::NoteMovieCall(base, widget, true);
  script::NoteMovieCall(base, movies[1], true);
  script::NoteMovieCall(base, movies[0], false);  // OnClose
  EXPECT_THAT(script::DebugActiveScenes(base, controller),
              ElementsAre(DebugScene{"DunGFxMainMenu_1", "DunGFxMainMenu"}));

  // Movie 1 is still open, so movies 2 to 33 bring the count to 33, one more than the 32 that are
  // kept.
  for (int i = 2; i < 34; ++i) script::NoteMovieCall(base, movies[static_cast<std::size_t>(i)], true);
  std::vector<DebugScene> scenes = script::DebugActiveScenes(base, controller);
  ASSERT_EQ(scenes.size(), 32u);
  EXPECT_EQ(scenes.front().name, "DunGFxMainMenu_2");  // the 33rd pushed out the oldest
  EXPECT_EQ(scenes.back().name, "DunGFxMainMenu_33");

  // A scene client's list comes first, bottom first.
  std::uint32_t chain_class = g.Class("Chain");
  for (const char* name : {"ViewportClient", "UIController", "SceneClient"}) {
    g.Property(chain_class, {.name = name, .kind = "ObjectProperty"});
  }
  std::uint32_t scenes_at = g.Get<std::uint32_t>(
      g.Property(chain_class, {.name = "ActiveScenes", .kind = "ArrayProperty", .element_size = 12}) + kPropertyOffset);
  std::uint32_t chain = g.Object(chain_class, "Chain_0");
  // One object plays every link from the player to the scene client: the three properties declared
  // first lie at 0x60, 0x64 and 0x68, and each points back at the object itself.
  for (std::uint32_t at = 0x60; at < 0x6C; at += 4) g.Put<std::uint32_t>(chain + at, chain);
  g.Put<std::uint32_t>(controller + player_at, chain);
  std::uint32_t scene_class = g.Class("UIScene_FrontEnd");
  std::uint32_t front = g.Object(scene_class, "FrontEnd");
  std::uint32_t video = g.Object(g.Class("UIScene_VideoOptions"), "FirstRunVideo");
  // The empty entry in the middle is skipped. The 32 movies are still noted as open but no longer
  // appear, as the scene client's list replaces them.
  g.WriteObjectArray(chain + scenes_at, std::vector<std::uint32_t>{front, 0, video});
  scenes = script::DebugActiveScenes(base, controller);
  EXPECT_THAT(scenes, ElementsAre(DebugScene{"FrontEnd", "UIScene_FrontEnd"},
                                  DebugScene{"FirstRunVideo", "UIScene_VideoOptions"}));
  EXPECT_EQ(script::DebugScenesText(scenes), "FrontEnd (UIScene_FrontEnd), FirstRunVideo (UIScene_VideoOptions)");
  EXPECT_EQ(script::DebugScenesText({}), "none");
  // A scene matches when the text is part of its name or its class, in any case: the first is
  // found in the class, the second in the name, the third in neither.
  EXPECT_TRUE(script::DebugSceneMatches(scenes[1], "videooptions"));
  EXPECT_TRUE(script::DebugSceneMatches(scenes[1], "FIRSTRUN"));
  EXPECT_FALSE(script::DebugSceneMatches(scenes[1], "FrontEnd"));
}

TEST(DebugProbes, TellsVehiclesAndTurretsByClassName) {
  EXPECT_TRUE(script::IsVehicleOrTurret("Vehicle_Harrow_Base"));
  EXPECT_TRUE(script::IsVehicleOrTurret("Turret_SatelliteLNCBase"));
  EXPECT_FALSE(script::IsVehicleOrTurret("DunPawn_VANTORDun"));
}

}  // namespace
}  // namespace tolva::testing
