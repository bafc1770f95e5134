// Debug scripts in the game program the launcher built.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_program.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// A debug script in the game program the launcher built: its commands ask
// the game where it is (the level around the world, its streamed levels,
// player 1's pawn, the open screens), and while it runs player 1's death and
// new pawn, which the game's own ticks leave in its objects, are reported as
// results; getting into a vehicle and out again is no new pawn.
TEST(ProjectKit, ProbesTheGameForADebugScript) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path debug = l.root / "debug script";
  const fs::path out = l.root / "debug-out";  // a fixture word holds no space
  // Its capture tells the game's calls that the probes are done: the player dies after them.
  runtime::testing::write(debug / "probe.txt", "wait_loaded timeout=20\nexpect_pawn class=soldier\nlist_levels\n"
                                               "list_screens\ncapture probed\nwait 4\n");
  // The game program has the test's environment.
  setenv("TOLVA_DEBUG_SCRIPT", (debug / "probe.txt").c_str(), 1);
  setenv("TOLVA_DEBUG_OUTPUT", out.c_str(), 1);
  struct Unset {
    ~Unset() {
      unsetenv("TOLVA_DEBUG_SCRIPT");
      unsetenv("TOLVA_DEBUG_OUTPUT");
    }
  } unset;
  std::string script = fixture_calls_with(R"(class Package Object
class WorldInfo Actor
class LevelStreaming Object
class Level Object
class DunPawn_Soldier Actor
class DunVehicle_Skiff Actor
class DunViewportClient Object
class DunUIController Object
class DunSceneClient Object
class UIScene_PauseMenu Object
property WorldInfo.TimeSeconds float
property WorldInfo.StreamingLevels array
property LevelStreaming.PackageName name
property LevelStreaming.LoadedLevel object
property LevelStreaming.bIsVisible bool
property DunPawn_Soldier.Health int
property DunVehicle_Skiff.Health int
property DunMenuPC.WorldInfo object
property DunMenuPC.Pawn object
property LocalPlayer.ViewportClient object
property DunViewportClient.UIController object
property DunUIController.SceneClient object
property DunSceneClient.ActiveScenes array
object DunGame_P_Harbor Package
object harborworld WorldInfo DunGame_P_Harbor
object docks LevelStreaming
object docksgeometry Level
object cliffs LevelStreaming
object soldier DunPawn_Soldier
object skiff DunVehicle_Skiff
object soldier2 DunPawn_Soldier
object viewport DunViewportClient
object uicontroller DunUIController
object sceneclient DunSceneClient
object pausemenu UIScene_PauseMenu
set harborworld.TimeSeconds 12.5
array harborworld.StreamingLevels 4 @docks @cliffs
set docks.PackageName "DunGame_Docks"
set docks.LoadedLevel @docksgeometry
set docks.bIsVisible 1
set cliffs.PackageName "DunGame_Cliffs"
set pc.WorldInfo @harborworld
set pc.Pawn @soldier
set soldier.Health 100
set skiff.Health 400
set soldier2.Health 100
set player.ViewportClient @viewport
set viewport.UIController @uicontroller
set uicontroller.SceneClient @sceneclient
array sceneclient.ActiveScenes 4 @pausemenu
)");
  script += "until exists:" + (out / "probed.ppm").string() + " 120 body input PlayerInput.PlayerInput DeltaTime=0.016\n";
  script += R"(during PlayerInput.PlayerInput set soldier.Health 0
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
during PlayerInput.PlayerInput set pc.Pawn @soldier2
body input PlayerInput.PlayerInput DeltaTime=0.016
during PlayerInput.PlayerInput set pc.Pawn @skiff
body input PlayerInput.PlayerInput DeltaTime=0.016
during PlayerInput.PlayerInput set pc.Pawn @soldier2
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "probes.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  ASSERT_TRUE(in_order(lines, {
      "[Tolva debug script] Player 1 is DunPawn_Soldier (health 100)",
      "[Tolva debug script] Streamed level DunGame_Docks (shown)",
      "[Tolva debug script] Screens open (top last): pausemenu (UIScene_PauseMenu)",
      "[Tolva debug script] Player 1 died in 'DunGame_P_Harbor' (health 0)",
      "[Tolva debug script] Player 1 new pawn in 'DunGame_P_Harbor' (health 100)",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("[Tolva debug script] Player 1 died"), 1) << "a death is reported once, however long it lasts";
  EXPECT_EQ(count("[Tolva debug script] Player 1 new pawn"), 1) << "a vehicle is no new pawn";
  EXPECT_EQ(count("Streamed level DunGame_Cliffs"), 0) << "not loaded";
  const std::string results = runtime::testing::read(out / "results.jsonl");
  EXPECT_NE(results.find(R"("map": "DunGame_P_Harbor", "what": "died")"), std::string::npos) << results;
  EXPECT_NE(results.find(R"({"name": "DunGame_Cliffs", "loaded": false, "visible": false})"), std::string::npos) << results;
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A debug script's probes in the game program the launcher built: a travel
// to the level the game is on arrives once the world's clock goes back at
// the same address (the level loaded anew), and with no menu scene open the
// screens listed are the game's movies still open, not one that closed.
TEST(ProjectKit, SeesTheLevelLoadedAnewAndTheMoviesOpenForADebugScript) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path debug = l.root / "debug script";
  const fs::path out = l.root / "debug-out";  // a fixture word holds no space
  runtime::testing::write(debug / "reload.txt", "wait_loaded timeout=20\ntravel DunGame_P_Harbor\ncapture travelled\n"
                                                "wait_loaded timeout=20\nlist_screens\ncapture loaded\n");
  setenv("TOLVA_DEBUG_SCRIPT", (debug / "reload.txt").c_str(), 1);
  setenv("TOLVA_DEBUG_OUTPUT", out.c_str(), 1);
  struct Unset {
    ~Unset() {
      unsetenv("TOLVA_DEBUG_SCRIPT");
      unsetenv("TOLVA_DEBUG_OUTPUT");
    }
  } unset;
  std::string script = fixture_calls_with(R"(class Package Object
class WorldInfo Actor
class GFxMoviePlayer Object
class DunGFxMoviePlayer GFxMoviePlayer
class DunGFxHud DunGFxMoviePlayer
class DunGFxMapScreen DunGFxMoviePlayer
class DunViewportClient Object
class DunUIController Object
class DunSceneClient Object
property WorldInfo.TimeSeconds float
property DunMenuPC.WorldInfo object
property LocalPlayer.ViewportClient object
property DunViewportClient.UIController object
property DunUIController.SceneClient object
property DunSceneClient.ActiveScenes array
function WorldInfo.ServerTravel URL:string bAbsolute:bool
function GFxMoviePlayer.WidgetInitialized
function GFxMoviePlayer.OnClose
object DunGame_P_Harbor Package
object harborworld WorldInfo DunGame_P_Harbor
object hud DunGFxHud
object mapscreen DunGFxMapScreen
object viewport DunViewportClient
object uicontroller DunUIController
object sceneclient DunSceneClient
set harborworld.TimeSeconds 120.0
set pc.WorldInfo @harborworld
set player.ViewportClient @viewport
set viewport.UIController @uicontroller
set uicontroller.SceneClient @sceneclient
)");
  script += "body hud GFxMoviePlayer.WidgetInitialized\n"
            "body mapscreen GFxMoviePlayer.WidgetInitialized\n"
            "body mapscreen GFxMoviePlayer.OnClose\n"
            "until exists:" + (out / "travelled.ppm").string() + " 120 body input PlayerInput.PlayerInput DeltaTime=0.05\n"
            "set harborworld.TimeSeconds 3.5\n"
            // The outcome comes after the last capture, and the game must not quit before it.
            "until exists:" + (out / "outcome.json").string() + " 120 body input PlayerInput.PlayerInput DeltaTime=0.05\n";
  auto lines = play_calls(l, app, script, "", false);
  ASSERT_TRUE(in_order(lines, {
      "ServerTravel 'DunGame_P_Harbor' from 'DunGame_P_Harbor'",
      "[Tolva debug script] Captured " + (out / "travelled.ppm").string(),
      "[Tolva debug script] Screens open (top last): hud (DunGFxHud)",
      "[Tolva debug script] Captured " + (out / "loaded.ppm").string(),
      "[Tolva menu] Quit Game chosen",
  }));
  const std::string outcome = runtime::testing::read(out / "outcome.json");
  EXPECT_NE(outcome.find(R"("passed": true)"), std::string::npos) << outcome;
  EXPECT_EQ(count_lines(lines, "mapscreen"), 0) << "a movie that closed is no screen open";
  EXPECT_EQ(count_lines(lines, "[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva
