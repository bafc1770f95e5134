// The game's menus and options in the game program the launcher built, and
// the port's own menus and options that they reach.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_program.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// The options scene's entries reach the online menus through the script
// hooks' handlers in the game program the launcher built.
TEST(ProjectKit, OpensTheOnlineMenusFromTheGamesOptions) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  // The options scene joins the fixture's world.
  std::string script = fixture_calls_with("class UIScene_Options Object\n"
                                          "function UIScene_Options.Callback_Credits\n"
                                          "function UIScene_Options.Callback_SelectStorageLocation\n"
                                          "object options UIScene_Options\n");
  script += "body options UIScene_Options.Callback_Credits\n"
            "body options UIScene_Options.Callback_SelectStorageLocation\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "options.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  auto has = [&](const char* text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  for (const char* text : {"[Tolva options] Opening the Vastrel menu", "[Tolva options] Opening the Local co-op menu",
                           "[Tolva online] Opening the connection menu", "[Tolva online] Opening the local co-op menu"})
    EXPECT_TRUE(has(text)) << text << " in\n" << ::testing::PrintToString(lines);
}

// Escape, the keyboard's Start, goes back in the game's menus of the program
// the launcher built: the game reads Start from the keyboard's pad, and the
// menu's button filter takes it as B, which the next read presses once. A
// Start that no key made stays the game's own.
TEST(ProjectKit, GoesBackInTheMenusWithEscapeAsStart) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class UIScene_Lobby Object
function UIScene_Lobby.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
object lobbyscene UIScene_Lobby
)");
  // Past the program's own Start press as the game starts.
  script += R"(repeat 20 16 run 0x82000180
body lobbyscene UIScene_Lobby.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_Start" InputEvent=0
key Escape down
pad
body lobbyscene UIScene_Lobby.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_Start" InputEvent=0
key Escape up
pad
pad
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "escape.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::vector<std::string> wanted = {
      "[Tolva fixture] The game's body of UIScene_Lobby.FilterButtonInput runs",
      "[Tolva fixture] Player 1's pad: status 0, buttons 0x0010",
      "[Tolva menus] UIScene_Lobby takes the keyboard's Escape as B",
      "[Tolva fixture] Player 1's pad: status 0, buttons 0x2000",
      "[Tolva fixture] Player 1's pad: status 0, buttons 0x0000",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& s) {
              return s.find("The game's body of UIScene_Lobby.FilterButtonInput runs") != std::string::npos;
            }), 1) << "the keyboard's Start is the menu's";
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

// The game's own reset message box in the game program the launcher built.
// Its accept with the game's alias resets the port's Video options; a Video
// option the game's list gives another value and the options left in the
// front end (the game's IsInFrontEnd says so) bring the same box, its texts
// and accept alias changed, and its accept restarts the game through the
// launcher. Left while the game says it is not in the front end, no box.
TEST(ProjectKit, OffersTheRestartInTheGamesOwnMessageBox) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(name GenericAccept
class UIScene_Options Object
function UIScene_Options.Callback_ReturnToMain
function UIScene_Options.IsInFrontEnd
function UIScene_Options.Callback_ResetDefaults
function UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias:name
function UIScene_Options.GetOptionValueAt Index:int
object options UIScene_Options
set options+0x404 0x01000000
code UIScene_Options.Callback_ResetDefaults 0x0F 0x1F "ResetOptions_Title" 0x1F "ResetOptions_Message" 0x21 word:"ResetAccept" word:0 0x04 0x0B 0x53
)");
  const fs::path mark = l.root / "restart mark";
  script += R"(during UIScene_Options.Callback_ResetDefaults answer UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias
body options UIScene_Options.Callback_ResetDefaults
returns UIScene_Options.GetOptionValueAt 0.0
body options UIScene_Options.GetOptionValueAt Index=5
returns UIScene_Options.IsInFrontEnd 0
body options UIScene_Options.Callback_ReturnToMain
returns UIScene_Options.IsInFrontEnd 1
restart ")" + mark.string() + R"(" body options UIScene_Options.Callback_ReturnToMain
body options UIScene_Options.Callback_ResetDefaults
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "restart-box.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::string box = "[Tolva fixture] The game's message box ResetOptions_Title: ResetOptions_Message; the player accepts (ResetAccept)";
  ASSERT_TRUE(in_order(lines, {
                                  box,
                                  "[Tolva options] motion_blur reset to ",
                                  "[Tolva fixture] The game's body of UIScene_Options.Callback_ReturnToMain runs",
                                  "[Tolva fixture] The game's body of UIScene_Options.IsInFrontEnd runs and returns its result",
                                  "[Tolva fixture] The game's body of UIScene_Options.Callback_ReturnToMain runs",
                                  "[Tolva fixture] The game's body of UIScene_Options.IsInFrontEnd runs and returns its result",
                                  "[Tolva options] Offered to restart the game to apply Video settings",
                                  "[Tolva fixture] The game's message box TolvaRestart_Title: TolvaRestart_Message; the "
                                  "player accepts (GenericAccept)",
                                  "[Tolva options] Restarting the game to apply Video settings",
                                  // The instance the launcher started again, whose box is the game's own again.
                                  "[Tolva fixture] Started again",
                                  box,
                                  "[Tolva menu] Quit Game chosen",
                              }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Offered to restart the game"), 1) << "not while the game is not in the front end";
  EXPECT_EQ(count("[Tolva options] Restarting the game"), 1) << "the game's own accept resets, never restarts";
  EXPECT_EQ(std::ranges::count(app->log.names(), std::string("game-restart")), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// The port's options in the game's own options list of the game program the
// launcher built: the game's request for a port option's value names is
// answered with bytecode that the game's interpreter runs (built once for the
// same names); on the title screen only player 1's Start and A count; with the unused main
// menu entries removed, the game's own callback gets the entry's position in
// its full menu; and on the first HUD of the run the game's package, a
// content update, gets the base game's generation beside its own through the
// engine's array growth.
TEST(ProjectKit, BridgesTheGamesOptionsListAndMenusToThePortsOptions) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class UIScene_Options Object
class UIScene_FrontEnd Object
function UIScene_Options.GetProfileSettingValue_SpecialCase ProfileSettingId:int OptionValues:array
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected Position:float
object options UIScene_Options
object frontend UIScene_FrontEnd
set options+0x404 0x01000000
code UIScene_Options.GetProfileSettingValue_SpecialCase 0x0F 0x48 word:0 word:@UIScene_Options.GetProfileSettingValue_SpecialCase.OptionValues 0x04 0x0B 0x53
during UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected params
class Package Object
class DunPC_Versus PlayerController
function DunPC_Versus.ClientSetHUD
object DunGame Package
object versuspc DunPC_Versus
set DunPC_Versus+0x28 @DunGame
set DunGame+92 0x4365494C
set DunGame+96 0x471BBA26
set DunGame+100 0x06C75190
set DunGame+104 0x7AD22C91
block generations 4
set generations+0 89804
set DunGame+128 @generations
set DunGame+132 1
set DunGame+136 1
)");
  script += R"(body versuspc DunPC_Versus.ClientSetHUD
elements DunGame+128
body versuspc DunPC_Versus.ClientSetHUD
elements DunGame+128
body options UIScene_Options.GetProfileSettingValue_SpecialCase ProfileSettingId=9113
body options UIScene_Options.GetProfileSettingValue_SpecialCase ProfileSettingId=9114
set frontend+0x3E8 0x80000000
body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=1 ButtonKeyName="XboxTypeS_A" InputEvent=0
body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=1 ButtonKeyName="XboxTypeS_A" InputEvent=1
body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body frontend UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected Position=1.0
body frontend UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected Position=3.0
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "options.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nmenu_remove_unused = true\n");
  ASSERT_TRUE(in_order(lines, {
      "[Tolva fixture] The game's array growth gives 2 elements of 4 bytes (1 kept)",
      "[Tolva online] DunGame is a content update: generations 89730 (base game) and 89804",
      "[Tolva fixture] The game's body of DunPC_Versus.ClientSetHUD runs",
      "[Tolva fixture] DunGame+128: 2 elements of 2: 89730 89804",
      "[Tolva fixture] The game's body of DunPC_Versus.ClientSetHUD runs",
      "[Tolva fixture] DunGame+128: 2 elements of 2: 89730 89804",
      "[Tolva options] Value names bytecode for 2 names (51 bytes, OptionValues token 0x48)",
      "[Tolva co-op] Title screen: player 2 pressed XboxTypeS_A; only player 1 starts",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.FilterButtonInput runs",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected(Position=2",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.Callback_ClientMenuOptionWasSelected(Position=3",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("is a content update"), 1) << "split on the first HUD of the run only";
  EXPECT_EQ(count("Value names bytecode for"), 1) << "the same names reuse their bytecode";
  EXPECT_EQ(count("only player 1 starts"), 1) << "logged for the press, not the release";
  EXPECT_EQ(count("The game's body of UIScene_FrontEnd.FilterButtonInput runs"), 1) << "player 1's A is the game's";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// What the port's own menus ask of the game, carried out on the next tick of
// the game program the launcher built: the graphics menu (opened in place of
// the game's video options) opens the game's brightness calibration and is
// back once it closes; the versus online menu opens the game's journal for the
// pad that last pressed a button, and is back once the journal closes; its
// matchmade lobby is set up through the front end's own custom match
// functions; and the graphics menu closed with a Video option changed offers
// the restart in the game's message box on the options scene, which restarts.
TEST(ProjectKit, CarriesOutThePortMenusRequestsInTheGame) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(name GenericAccept
class UIScene_Options Object
class UIScene_FrontEnd Object
class UIScene_Journal Object
class WorldInfo Actor
class DunPartyGame Object
property DunMenuPC.WorldInfo object
property WorldInfo.Game object
property DunPartyGame.CurrMatchMode byte
function UIScene_Options.Callback_VideoOptions
function UIScene_Options.Callback_ReturnToMain
function UIScene_Options.Callback_ResetDefaults
function UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias:name
function UIScene_Options.GetOptionValueAt Index:int
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.HandleOpenJournal ControllerId:byte
function UIScene_FrontEnd.HandleCustomMatchSelection SelectedGameMode:byte
function UIScene_FrontEnd.LaunchCustomMatch
function UIScene_Journal.OnClose
object options UIScene_Options
object frontend UIScene_FrontEnd
object journal UIScene_Journal
object world WorldInfo
object partygame DunPartyGame
set pc.WorldInfo @world
set world.Game @partygame
set options+0x404 0x01000000
code UIScene_Options.Callback_ResetDefaults 0x0F 0x1F "ResetOptions_Title" 0x1F "ResetOptions_Message" 0x21 word:"ResetAccept" word:0 0x04 0x0B 0x53
during UIScene_Options.Callback_ResetDefaults answer UIScene_Options.OnConfirm_ResetDefaults SelectedInputAlias
during UIScene_FrontEnd.HandleOpenJournal params
during UIScene_FrontEnd.HandleCustomMatchSelection params
)");
  const fs::path mark = l.root / "restart mark";
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=1 ButtonKeyName="XboxTypeS_A" InputEvent=0
body options UIScene_Options.Callback_VideoOptions
request calibration
body input PlayerInput.PlayerInput DeltaTime=0.016
body options UIScene_Options.Callback_ReturnToMain
request journal
body input PlayerInput.PlayerInput DeltaTime=0.016
body journal UIScene_Journal.OnClose
request lobby 5
body input PlayerInput.PlayerInput DeltaTime=0.016
show partygame+0x60
returns UIScene_Options.GetOptionValueAt 0.0
body options UIScene_Options.GetOptionValueAt Index=5
request graphics_closed
restart ")" + mark.string() + R"(" body input PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "requests.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  ASSERT_TRUE(in_order(lines, {
      "[Tolva options] Opening the graphics menu",
      "[Tolva options] Opening the brightness calibration screen from the graphics menu",
      "[Tolva fixture] The game's body of UIScene_Options.Callback_VideoOptions runs",
      "[Tolva options] The brightness calibration closed: back to the graphics menu",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleOpenJournal(ControllerId=1)",
      "[Tolva online] Versus online: the Journal opens",
      "[Tolva online] UIScene_Journal closes while the Journal from Versus online is open",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleCustomMatchSelection(SelectedGameMode=0)",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.LaunchCustomMatch runs",
      "[Tolva online] The party opens a matchmade lobby of playlist 5",
      "[Tolva fixture] partygame+0x60 = 0x02000000",
      "[Tolva options] Offered to restart the game to apply Video settings",
      "[Tolva fixture] The game's message box TolvaRestart_Title: TolvaRestart_Message; the player accepts (GenericAccept)",
      "[Tolva options] Restarting the game to apply Video settings",
      "[Tolva fixture] Started again",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Offered to restart the game"), 1);
  EXPECT_EQ(std::ranges::count(app->log.names(), std::string("game-restart")), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A live change of the image scaling in the game's video options, in the game
// program the launcher built: with the null graphics system's bilinear only,
// no value makes the sharpness row appear, so the list stays as it is; once
// the graphics offers cas and fsr, a change that shows or hides that row
// rebuilds the list through the game's own PopulateOptionsList with the
// selection on the changed row (its "selectedIndex" 0.0 replaced for that call
// only), while a change that keeps the rows, or of the sharpness, does not.
TEST(ProjectKit, RebuildsTheGamesOptionsListWhenALiveChangeShowsOrHidesARow) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class UIScene_Options Object
function UIScene_Options.Callback_TVTypeWasChanged Value:float
function UIScene_Options.Callback_GammaWasChanged Value:float
function UIScene_Options.PopulateOptionsList
object options UIScene_Options
set options+0x404 0x01000000
code UIScene_Options.PopulateOptionsList 0x1F "selectedIndex" 0x1E word:0 0x04 0x0B 0x53
during UIScene_Options.Callback_TVTypeWasChanged body options UIScene_Options.PopulateOptionsList
during UIScene_Options.PopulateOptionsList bytecode
)");
  script += R"(body options UIScene_Options.Callback_TVTypeWasChanged Value=2.0
body options UIScene_Options.Callback_GammaWasChanged Value=0.5
effects bilinear cas fsr
body options UIScene_Options.Callback_TVTypeWasChanged Value=2.0
body options UIScene_Options.Callback_GammaWasChanged Value=0.5
body options UIScene_Options.Callback_TVTypeWasChanged Value=1.0
body options UIScene_Options.Callback_TVTypeWasChanged Value=0.0
body options UIScene_Options.PopulateOptionsList
)";
  const std::string populate = "[Tolva fixture] The game's body of UIScene_Options.PopulateOptionsList runs the bytecode "
                               "1F 73 65 6C 65 63 74 65 64 49 6E 64 65 78 00 1E ";
  const std::string row_15 = populate + "41 70 00 00 04 0B 53";  // 15.0
  auto lines = play_calls(l, app, script, "", false);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva fixture] The game's body of UIScene_Options.Callback_GammaWasChanged runs",
      "[Tolva fixture] The graphics system scales the picture with bilinear, cas, fsr",
      "[Tolva options] present_effect = fsr",
      row_15,
      "[Tolva options] List rebuilt with 19 rows, selection on row 15",
      "[Tolva options] upscaling_sharpness = 0.50",
      "[Tolva options] present_effect = cas",
      "[Tolva options] present_effect = bilinear",
      row_15,
      "[Tolva options] List rebuilt with 18 rows, selection on row 15",
      populate + "00 00 00 00 04 0B 53",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("[Tolva options] present_effect = "), 3) << "bilinear only: the first change stays bilinear";
  EXPECT_EQ(count("List rebuilt"), 2) << "only the changes that show or hide the sharpness rebuild";
  EXPECT_EQ(count("Callback_TVTypeWasChanged runs"), 2) << "the rebuilds, never the game's own body";
  EXPECT_EQ(count("Callback_GammaWasChanged runs"), 1) << "the hidden sharpness's change is the game's";
  EXPECT_EQ(count("PopulateOptionsList not found"), 0);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva
