// The script hooks reached from the game's own calls in the game program the
// launcher built: the fixture edition's calls, the player's camera, and what
// the game's bodies return.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_program.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// The fixture edition's scripted calls reach the script hooks in the game
// program the launcher built and started: the front end plays a menu sound the
// port asked for, and the patched main menu's Quit Game ends the game.
TEST(ProjectKit, PlaysTheFixtureCallsThroughTheScriptHooks) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const auto calls = l.root / "quit.calls";
  // Bad guest data, twice each: a name index past the name table, bytecode that runs past the
  // guest memory, a float that is not a number. The world goes first: the hooks learn names on
  // their first call.
  const std::string bad_world = R"(class UIScene_Options
function UIScene_Options.Callback_MenuOptionSelected
function UIScene_Options.Unnamed
object options UIScene_Options
set UIScene_Options.Unnamed+0x2C 0x7FFFFFF0
set UIScene_Options.Callback_MenuOptionSelected+0x4C 0xFFFFFF00
set UIScene_Options.Callback_MenuOptionSelected+0x50 0x1000
)";
  const std::string bad_calls = R"(
body options UIScene_Options.Unnamed
body options UIScene_Options.Unnamed
body options UIScene_Options.Callback_MenuOptionSelected
body options UIScene_Options.Callback_MenuOptionSelected
body input PlayerInput.PlayerInput DeltaTime=nan
body input PlayerInput.PlayerInput DeltaTime=nan
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  runtime::testing::write(calls, bad_world + runtime::testing::read(kKit / "manifests" / "tolva_00000000.calls") +
                                     bad_calls);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nscript_trace = true\n");

  auto exits = app->log.events();
  ASSERT_FALSE(exits.empty());
  EXPECT_EQ(exits.back().name, "game-exit");
  EXPECT_EQ(exits.back().payload.dump(), R"({"code":0,"success":true})");
  // In order: the theme is learnt, player 1's tick, the queued sound plays, the next tick.
  const std::vector<std::string> wanted = {
      "[Tolva fixture] The game's body of UISoundTheme.ProcessSoundEvent runs",
      "[Tolva menus] Player 1 is in the front end (DunMenuPC)",
      "[Tolva fixture] The game's body of PlayerInput.PlayerInput runs",
      "[Tolva fixture] The game's body of UISoundTheme.ProcessSoundEvent runs",
      "[Tolva fixture] The game's body of PlayerInput.PlayerInput runs",
      "[Tolva fixture] Where in the menus: 2",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  // Each refused once, and the game's own body runs every time.
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("lies past the name table"), 1);
  EXPECT_EQ(count("The game's body of UIScene_Options. runs"), 2);
  EXPECT_EQ(count("run past the guest memory; left as the game has it"), 1);
  EXPECT_EQ(count("The game's body of UIScene_Options.Callback_MenuOptionSelected runs"), 2);
  EXPECT_EQ(count("DeltaTime is not a number"), 1);
  EXPECT_EQ(count("The game's body of PlayerInput.PlayerInput runs"), 4);

  // The trace goes to the run's log file.
  std::string log;
  for (const auto& file : fs::directory_iterator(l.runtime() / "logs")) log += runtime::testing::read(file.path());
  EXPECT_NE(log.find("[Tolva script] UISoundTheme.ProcessSoundEvent"), std::string::npos) << log;
  EXPECT_EQ(log.find("[Tolva fixture] line"), std::string::npos) << "a scripted call was skipped:\n" << log;
}

// Player 1 leaves the front end for a match: one tick of the player's input,
// camera and weapon runs through the script hooks of the game program the
// launcher built, with the field-of-view and film-grain options of its settings.
TEST(ProjectKit, TurnsTheCameraThroughTheScriptHooks) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  l.vars["TOLVA_KIT"] = kKit.string();
  l.vars["PATH"] = std::getenv("PATH");
  const auto game = l.make_game();
  ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_MENUS) + " '" + game.string() + "'").c_str()), 0);
  l.set_game_folder(game);
  auto app = std::make_shared<runtime::testing::FakeApp>();
  commands_install(l, app);
  // The match's world joins the fixture's, before its calls; the player input's
  // class and the controller's take their properties from the fixture's own.
  std::string script = runtime::testing::read(kKit / "manifests" / "tolva_00000000.calls");
  const auto calls_start = script.find("\nbody ");
  ASSERT_NE(calls_start, std::string::npos);
  script.insert(calls_start + 1, R"(class DunPlayerController PlayerController
class DunPlayerInput PlayerInput
class WorldInfo Object
class DunPawn Actor
class DSM_Sprint Object
class DunWeapon Actor
class GameThirdPersonCameraMode Object
class DunCameraMode_Follow GameThirdPersonCameraMode
class PostProcessChain Object
class UberPostProcessEffect Object
property PlayerInput.aTurn float
property PlayerInput.aLookUp float
property PlayerInput.LookRightScale float
property PlayerController.WorldInfo object
property PlayerController.PlayerInput object
property PlayerController.MyDunPawn object
property LocalPlayer.PlayerPostProcess object
property WorldInfo.TimeDilation float
property DunPawn.SpecialMove byte
property DunPawn.SpecialMoves array
property DSM_Sprint.SteeringPct float
property DunWeapon.AimAssistScale float
property DunWeapon.AimAssistScaleWhileTargeting float
property GameThirdPersonCameraMode.FOVAngle float
property PostProcessChain.Effects array
property UberPostProcessEffect.bEnableImageGrain bool
function DunPlayerInput.PlayerInput DeltaTime:float
function DunPlayerController.ApplySensitivityScaling
function DunPlayerController.ViewAdhesion DeltaTime:float out_YawRot:int out_PitchRot:int
function DunPlayerController.GetAdjustedAimFor W:object
function GameThirdPersonCameraMode.GetDesiredFOV
object soldier DunPlayerController
object look DunPlayerInput soldier
object world WorldInfo
object pawn DunPawn
object sprint DSM_Sprint
object rifle DunWeapon
object follow DunCameraMode_Follow
object chain PostProcessChain
object grain UberPostProcessEffect
set soldier.Player @player
set soldier.WorldInfo @world
set soldier.PlayerInput @look
set soldier.MyDunPawn @pawn
set look.LookRightScale 300.0
set world.TimeDilation 1.0
set pawn.SpecialMove 4
array pawn.SpecialMoves 4 0 0 0 0 @sprint
set sprint.SteeringPct 0.5
set rifle.AimAssistScale 0.6
set rifle.AimAssistScaleWhileTargeting 0.9
set follow.FOVAngle 70.0
array chain.Effects 4 @grain
set grain.bEnableImageGrain 1
set player.PlayerPostProcess @chain
)");
  // The mouse moves first, so player 1 plays with it from the first take on.
  // What the hooks wrote is read back from the guest's memory: the grain bit
  // after the first tick, the aim assist while the game's body aims and after
  // it, the camera mode's field of view once the game asked for it.
  script += R"(mouse 12 -3
body look PlayerInput.PlayerInput DeltaTime=0.016
show grain.bEnableImageGrain
body soldier DunPlayerController.ApplySensitivityScaling
body soldier DunPlayerController.ViewAdhesion DeltaTime=0.016 out_YawRot=1000 out_PitchRot=2000
during DunPlayerController.GetAdjustedAimFor show rifle.AimAssistScale ; show rifle.AimAssistScaleWhileTargeting
body soldier DunPlayerController.GetAdjustedAimFor W=@rifle
show rifle.AimAssistScale
show rifle.AimAssistScaleWhileTargeting
body look DunPlayerInput.PlayerInput DeltaTime=0.016
show follow.FOVAngle
body follow GameThirdPersonCameraMode.GetDesiredFOV
show follow.FOVAngle
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "camera.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nfield_of_view = 100\nfilm_grain = false\n");
  // In order: the grain switched off in player 1's chain, the mouse driving
  // player 1's look (the engine's broken sensitivity repaired), the match's
  // controller, the sprint's steering found after the engine's tick, each
  // step's game body, the bullet aim assist off while the game aims with the
  // mouse and back after it, the camera mode's 70 degrees scaled to 100 of 80.
  const std::vector<std::string> wanted = {
      "[Tolva mouse] Mouse look turns the camera directly (player 1, engine MouseSensitivity 1)",
      "[Tolva menus] Player 1 left the front end (DunPlayerController)",
      "[Tolva fixture] The game's body of PlayerInput.PlayerInput runs",
      "[Tolva mouse] Sprint: SteeringPct 0.500, a full A/D steer turns 66 degrees/s, the mouse at most 132",
      "[Tolva fixture] grain.bEnableImageGrain = 0",
      "[Tolva fixture] The game's body of DunPlayerController.ApplySensitivityScaling runs",
      "[Tolva fixture] The game's body of DunPlayerController.ViewAdhesion runs",
      "[Tolva fixture] rifle.AimAssistScale = 0",
      "[Tolva fixture] rifle.AimAssistScaleWhileTargeting = 0",
      "[Tolva fixture] The game's body of DunPlayerController.GetAdjustedAimFor runs",
      "[Tolva fixture] rifle.AimAssistScale = 0.6",
      "[Tolva fixture] rifle.AimAssistScaleWhileTargeting = 0.9",
      "[Tolva fixture] The game's body of DunPlayerInput.PlayerInput runs",
      "[Tolva fixture] follow.FOVAngle = 70",
      "[Tolva fixture] The game's body of GameThirdPersonCameraMode.GetDesiredFOV runs",
      "[Tolva fixture] follow.FOVAngle = 87.5",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

// Script hooks whose step depends on what the game's own body returned, in
// the game program the launcher built: a squadmate's fallback command is
// noted from the object the game gives back; the campaign's travel URL the
// game built loses its listen option, and once the add-on's campaign is
// chosen in the menu it travels to the add-on's first chapter.
TEST(ProjectKit, ActsOnWhatTheGamesScriptBodiesReturn) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class DunAI_HumanDun Object
class DunSquadCommand Object
class UIScene_CampaignLobby Object
function DunAI_HumanDun.GetDefaultCommand
function UIScene_CampaignLobby.BuildCampaignURL
object squadmate DunAI_HumanDun
object hold DunSquadCommand
object regroup DunSquadCommand
object lobby UIScene_CampaignLobby
)");
  script += R"(returns DunAI_HumanDun.GetDefaultCommand @hold
body squadmate DunAI_HumanDun.GetDefaultCommand
body squadmate DunAI_HumanDun.GetDefaultCommand
returns DunAI_HumanDun.GetDefaultCommand @regroup
body squadmate DunAI_HumanDun.GetDefaultCommand
returns UIScene_CampaignLobby.BuildCampaignURL string "DunGame_P_Harbor?listen?Difficulty=2"
body lobby UIScene_CampaignLobby.BuildCampaignURL
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=3 SelectedOption=2 bIsSimulating=0
returns UIScene_CampaignLobby.BuildCampaignURL string "DunGame_P_Harbor?chapter=4?loadcheckpoint?Difficulty=2"
body lobby UIScene_CampaignLobby.BuildCampaignURL
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "results.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::vector<std::string> wanted = {
      "[Tolva fixture] The game's body of DunAI_HumanDun.GetDefaultCommand runs and returns its result",
      " falls back to hold",
      " falls back to regroup",  // noted again only once it changes
      "[Tolva fixture] The game's body of UIScene_CampaignLobby.BuildCampaignURL runs and returns its result",
      "[Tolva campaign] Travel URL: 'DunGame_P_Harbor?listen?Difficulty=2' -> 'DunGame_P_Harbor?Difficulty=2'",
      // The add-on campaign chosen, its travel starts at the add-on's first chapter, anew.
      "[Tolva campaign] Ashen Veil chosen",
      "[Tolva campaign] Travel URL: 'DunGame_P_Harbor?chapter=4?loadcheckpoint?Difficulty=2' -> "
      "'DunGame_P_Harbor?chapter=31?Difficulty=2'",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& s) { return s.find(" falls back to ") != std::string::npos; }), 2);
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

}  // namespace
}  // namespace tolva
