// Matches, their lobbies and hosts in the game program the launcher built,
// with Vastrel live.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_program.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// The host rules in the game program the launcher built. A client whose host
// paused asks it every 2 s, and drops the message once the host's answer (the
// game's body of ServerVerifyPausedState) says it is no longer paused; a
// client's weapon switch stuck for 2 s is cleared; the host repeats a
// client's restart request every tick until the game's own restart gave the
// controller its character.
TEST(ProjectKit, KeepsTheHostRulesByWhatTheGameAnswers) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class DunPlayerController_MP PlayerController
property DunPlayerController_MP.Role byte
property DunPlayerController_MP.Pawn object
function DunPlayerController_MP.ClientUpdateHostPause bNowPaused:bool
function DunPlayerController_MP.ServerVerifyPausedState
function DunPlayerController_MP.PlayerTick DeltaTime:float
function DunPlayerController_MP.ServerRestartPlayer
class DunPawn Actor
property DunPawn.Role byte
property DunPawn.bSwitchingWeapons bool
property DunMenuPC.MyDunPawn object
object client DunPlayerController_MP
object hostside DunPlayerController_MP
object mypawn DunPawn
object newpawn DunPawn
set client.Role 1
set hostside.Role 3
set mypawn.Role 1
set pc.MyDunPawn @mypawn
)");
  // The counts follow the waits alone, however long the machine takes between lines.
  script += R"(clock hold
body client DunPlayerController_MP.ClientUpdateHostPause bNowPaused=1
set mypawn.bSwitchingWeapons 1
body input PlayerInput.PlayerInput DeltaTime=0.016
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
during DunPlayerController_MP.ServerVerifyPausedState body client DunPlayerController_MP.ClientUpdateHostPause bNowPaused=1
wait 2.1
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
during DunPlayerController_MP.ServerVerifyPausedState body client DunPlayerController_MP.ClientUpdateHostPause bNowPaused=0
wait 2.1
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
wait 2.1
body client DunPlayerController_MP.PlayerTick DeltaTime=0.016
body hostside DunPlayerController_MP.ServerRestartPlayer
body input PlayerInput.PlayerInput DeltaTime=0.016
during DunPlayerController_MP.ServerRestartPlayer set hostside.Pawn @newpawn
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "host-rules.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::string asks = "[Tolva fixture] The game's body of DunPlayerController_MP.ServerVerifyPausedState runs";
  const std::string repeats = "[Tolva fixture] The game's body of DunPlayerController_MP.ServerRestartPlayer runs";
  ASSERT_TRUE(in_order(lines, {
                                  "[Tolva co-op] The host paused: this client asks it every 2 s while the message is up",
                                  asks,
                                  "on this client's mypawn: cleared, it can fire again",
                                  "[Tolva co-op] The host is no longer paused: the message goes",
                                  asks,
                                  repeats,  // the client's own request
                                  repeats,  // repeated: still no character
                                  repeats,  // repeated: the game's restart gives it one
                                  "[Tolva co-op] A client's controller has its character: no more requests repeated for it",
                                  "[Tolva menu] Quit Game chosen",
                              }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count(asks), 2) << "asked only every 2 s, and not once the host is no longer paused";
  EXPECT_EQ(count(repeats), 3);
  EXPECT_EQ(count("A weapon switch was stuck"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// The lobby of a playlist match in the game program the launcher built, with
// Vastrel live: it is opened to joiners from what the game's own settings
// body left, its PreLogin lets them in, the game's join-in-progress compares
// of the match mode with the playlist's are patched (not one with another
// mode), a player who joined gets the smallest team through the game's own
// ChangeTeam, whose result the hook reports; and an account with the glow
// unlock marks the profile settings.
TEST(ProjectKit, OpensThePlaylistLobbyToJoinersThroughTheGamesCalls) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, "[identity]\ngamertag = \"Ember Wren\"\ntag = 7\nglow = true\n");
  std::string script = fixture_calls_with(R"(class DunPreGameLobbyGame_Base Object
class DunPartySettings Object
class DunGameSettings Object
class DunTeamInfo Object
class DunPRI Object
class DunPreGameGRI Object
class DunLobbyPC PlayerController
class DunProfileSettings Object
property DunPreGameLobbyGame_Base.PartySettings object
property DunPreGameLobbyGame_Base.PreGameGameSettings object
property DunPreGameLobbyGame_Base.bUsingArbitration bool
property DunPreGameLobbyGame_Base.Teams array
property DunPreGameLobbyGame_Base.GameReplicationInfo object
property DunPartySettings.bAllowInvites bool
property DunGameSettings.bAllowJoinInProgress bool
property DunGameSettings.bUsesArbitration bool
property DunTeamInfo.Size int
property DunPRI.Team object
property DunPRI.bIsInactive bool
property DunPreGameGRI.PRIArray array
property DunLobbyPC.PlayerReplicationInfo object
property DunProfileSettings.bIsOronDev bool
function DunPreGameLobbyGame_Base.InitializePreGameGameSettings
function DunPreGameLobbyGame_Base.PreLogin Options:string ErrorMessage:string
function DunPreGameLobbyGame_Base.PostLogin NewPlayer:object
function DunPreGameLobbyGame_Base.ChangeTeam Other:object N:int
function DunPreGameLobbyGame_Base.HandleGameSessionJIP ~MatchMode:int
function DunProfileSettings.IsOronDev
object lobbygame DunPreGameLobbyGame_Base
object partysettings DunPartySettings
object gamesettings DunGameSettings
object red DunTeamInfo
object blue DunTeamInfo
object lobbygri DunPreGameGRI
object joiner DunLobbyPC
object joinerpri DunPRI
object profile DunProfileSettings
set lobbygame.PartySettings @partysettings
set lobbygame.PreGameGameSettings @gamesettings
set lobbygame.GameReplicationInfo @lobbygri
array lobbygame.Teams 4 @red @blue
set red.Size 3
set blue.Size 1
array lobbygri.PRIArray 4 @joinerpri
set joiner.PlayerReplicationInfo @joinerpri
code DunPreGameLobbyGame_Base.PreLogin 0x0F 0x1F "bIsFromInvite" 0x0B
code DunPreGameLobbyGame_Base.HandleGameSessionJIP 0x9A 0x00 word:0 word:@DunPreGameLobbyGame_Base.HandleGameSessionJIP.MatchMode 0x2C 0x04 0x9A 0x00 word:0 word:@DunPreGameLobbyGame_Base.HandleGameSessionJIP.MatchMode 0x2C 0x05 0x9A 0x00 word:0 word:@DunPreGameLobbyGame_Base.HandleGameSessionJIP.MatchMode 0x2C 0x04
)");
  script += R"(during DunPreGameLobbyGame_Base.InitializePreGameGameSettings set gamesettings.bUsesArbitration 1
body lobbygame DunPreGameLobbyGame_Base.InitializePreGameGameSettings
body lobbygame DunPreGameLobbyGame_Base.PreLogin
body lobbygame DunPreGameLobbyGame_Base.PreLogin
body lobbygame DunPreGameLobbyGame_Base.HandleGameSessionJIP
body lobbygame DunPreGameLobbyGame_Base.HandleGameSessionJIP
during DunPreGameLobbyGame_Base.ChangeTeam params ; set joinerpri.Team @blue
body lobbygame DunPreGameLobbyGame_Base.PostLogin NewPlayer=@joiner
body lobbygame DunPreGameLobbyGame_Base.PostLogin NewPlayer=@joiner
body profile DunProfileSettings.IsOronDev
show profile+0x60
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "lobby.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_live = true\nvastrel_stand_in = \"" +
                                service.string() + "\"\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] The lobby can be joined (party invites were 0, join in progress was 0, arbitration was 1 in the "
      "settings and 0 in the game)",
      "[Tolva online] The lobby lets in those who join it",
      "[Tolva online] A playlist match from the lobby is joined as a custom one (2 compares)",
      "[Tolva fixture] The game's body runs DunPreGameLobbyGame_Base.ChangeTeam(Other=",
      "[Tolva online] A player who joined the lobby gets a team (team 9",
      "[Tolva online] The Vastrel account starts the glow contagion",
      "[Tolva fixture] profile+0x60 = 0x00000001",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("N=1)"), 1) << "the smallest team is the second";
  EXPECT_EQ(count("inactive false, in PRIArray true)"), 1) << "a player with a team is left alone";
  EXPECT_EQ(count("The lobby lets in those who join it"), 1);
  EXPECT_EQ(count("is joined as a custom one"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A matchmade match that the stand-in service says this machine hosts, in the
// game program the launcher built, with Vastrel live: the party's matchmaking
// asks the game to create the match, and the hook opens the matchmade lobby
// of the playlist the game's replication info names instead, through the
// front end's custom match; and the host that does nothing for the game's
// MaxIdleTime is warned, leaves the match on Vastrel and then its game.
TEST(ProjectKit, HostsTheMatchmadeMatchByTheGamesRules) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, "[identity]\ngamertag = \"Ember Wren\"\n[match]\nhost = true\nparty_leader = true\n");
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class PlayerMatch Object
class DunPartyGame PlayerMatch
class DunPartyGRI Object
class WorldInfo Actor
class DunGame_MP Object
class DunPC_MP PlayerController
property DunPartyGame.CurrMatchMode byte
property DunPartyGame.GameReplicationInfo object
property DunPartyGRI.PlaylistId int
property WorldInfo.Game object
property DunGame_MP.MaxIdleTime float
property DunPC_MP.WorldInfo object
function PlayerMatch.CreatePlayerVersusMatch
function PlayerMatch.CancelPartyMatchmaking
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.HandleCustomMatchSelection SelectedGameMode:byte
function UIScene_FrontEnd.LaunchCustomMatch
function DunPC_MP.ClientWasKicked
object frontend UIScene_FrontEnd
object partygame DunPartyGame
object partygri DunPartyGRI
object matchworld WorldInfo
object matchgame DunGame_MP
object host DunPC_MP
object hostinput PlayerInput host
set partygame.GameReplicationInfo @partygri
set partygri.PlaylistId 11
set matchworld.Game @matchgame
set matchgame.MaxIdleTime 1.0
set host.WorldInfo @matchworld
during UIScene_FrontEnd.HandleCustomMatchSelection params
)");
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body partygame PlayerMatch.CreatePlayerVersusMatch
show partygame+0x60
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
wait 1.1
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
wait 1.6
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "match.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_live = true\nvastrel_stand_in = \"" +
                                service.string() + "\"\n", true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel said to host the party's matchmaking",
      "[Tolva fixture] The game's body of PlayerMatch.CancelPartyMatchmaking runs",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleCustomMatchSelection(SelectedGameMode=0)",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.LaunchCustomMatch runs",
      "[Tolva online] The party opens a matchmade lobby of playlist 11",
      "[Tolva fixture] partygame+0x60 = 0x02000000",
      "[Tolva online] Hosting a matchmade match: idle after 1 s with nothing done",
      "[Tolva online] The match's host has done nothing for 0 s of 1: warned",
      "[Tolva online] The match's host has done nothing for 1 s: it leaves the match on Vastrel, then the game",
      "[Tolva online] Vastrel stand-in: LeaveMatch",
      "[Tolva online] The idle host's game is removed from the match (ClientWasKicked)",
      "[Tolva fixture] The game's body of DunPC_MP.ClientWasKicked runs",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("The game's body of PlayerMatch.CreatePlayerVersusMatch runs"), 0) << "the lobby takes its place";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A member of a matchmade match's party in the game program the launcher
// built, with Vastrel live: a match invite that arrives for the party is
// handed to the game on the next tick, two requests before a tick hand over
// one; sent into the match while an invite waits, the party leaves its
// matchmaking and the invite follows the old session's cleanup, or comes
// 2 s later without it; an invite the game drops is taken again 2 s later,
// three times, and the fourth drop leaves the room: the main menu's party
// becomes Local, a Vastrel party is hosted again and the online menu opens.
TEST(ProjectKit, HandsTheMatchsInviteToTheGameWhenItCanTakeIt) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const std::string service = stand_in(l, R"([identity]
gamertag = "Ember Wren"
[rooms]
joined = "H7K2-M9QX"
[match]
host = false
[invites]
member = 1
deliverable = 1
pending = true
)");
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class PlayerMatch Object
class DunPartyGame PlayerMatch
class DunOnlineSession Object
function PlayerMatch.OnNoPartialPartyAvailable
function PlayerMatch.CancelPartyMatchmaking
function DunOnlineSession.DelayedGameSessionDelete
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.DestroyPartyForLocal
function UIScene_FrontEnd.CreateLocalParty
function UIScene_FrontEnd.CreateSystemLinkParty
function DunMenuPC.NotifyInviteFailed
object frontend UIScene_FrontEnd
object partygame DunPartyGame
object session DunOnlineSession
)");
  script += R"(clock hold
body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body input PlayerInput.PlayerInput DeltaTime=0.016
request invite
request invite
body input PlayerInput.PlayerInput DeltaTime=0.016
body partygame PlayerMatch.OnNoPartialPartyAvailable
body session DunOnlineSession.DelayedGameSessionDelete
body partygame PlayerMatch.OnNoPartialPartyAvailable
body pc DunMenuPC.NotifyInviteFailed
wait 2.1
body input PlayerInput.PlayerInput DeltaTime=0.016
body pc DunMenuPC.NotifyInviteFailed
body pc DunMenuPC.NotifyInviteFailed
body pc DunMenuPC.NotifyInviteFailed
body input PlayerInput.PlayerInput DeltaTime=0.016
)";
  auto lines = play_calls(l, app, script, "vastrel_live = true\n" + service, true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] Versus online: the match's invite is given to the game",
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] Versus online: the match's invite was not there",
      "[Tolva fixture] The game's body of PlayerMatch.CancelPartyMatchmaking runs",
      "[Tolva online] Sent into a match: the party left its matchmaking; the invite follows its session cleanup",
      "[Tolva fixture] The game's body of DunOnlineSession.DelayedGameSessionDelete runs",
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] The match's invite is delivered: its session cleanup has run",
      "[Tolva online] Sent into a match: the party left its matchmaking; the invite follows its session cleanup",
      "[Tolva online] The game dropped the match's invite: it is taken again in a moment",
      "[Tolva online] Vastrel stand-in: DeliverMatchInvite",
      "[Tolva online] The match's invite is delivered: no session cleanup came",
      "[Tolva online] Vastrel stand-in: RetryMatchInvite",
      "[Tolva online] The game dropped the match's invite: it is taken again in a moment",
      "[Tolva online] The game dropped the match's invite: it is taken again in a moment",
      "[Tolva online] The host's Live party could not be joined: leaving its room (a matchmade match: an online "
      "party follows, and the menu to search again)",
      "[Tolva online] Vastrel stand-in: Leave",
      "[Tolva fixture] The game's body of DunMenuPC.NotifyInviteFailed runs",
      "[Tolva online] The room failed: the party in the main menu becomes Local",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.DestroyPartyForLocal runs",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateLocalParty runs",
      "[Tolva online] The matchmade match could not be joined: an online party is created again",
      "[Tolva online] Creating the start-up party in the main menu",
      "[Tolva online] Hosting an Joinable party on Vastrel",
      "[Tolva online] Vastrel stand-in: HostGame(",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateSystemLinkParty runs",
      "[Tolva online] The online party is back after a failed match: the online menu opens to search again",
      "[Tolva online] Opening the versus online menu (0)",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Vastrel stand-in: DeliverMatchInvite"), 4) << "two requests before a tick make one delivery";
  EXPECT_EQ(count("Vastrel stand-in: RetryMatchInvite"), 1) << "the later drops were not 2 s old when the game ended";
  EXPECT_EQ(count("The game's body of DunMenuPC.NotifyInviteFailed runs"), 1) << "a retried drop is not the game's";
  EXPECT_EQ(count("The game's body of PlayerMatch.OnNoPartialPartyAvailable runs"), 0);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// The host and party leader of a matchmade match in the game program the
// launcher built, with Vastrel live: the versus online menu's lobbies of the
// Survival playlist (through the game's own Survival selection, private and
// simulated) and of the Hunt playlist (whose selection this game lacks: set up
// as Versus'); the lobby's map vote of a playlist match through the pre-game
// GRI's first and last match-mode compares, once each; the host that did
// nothing is warned, and back once it uses the keyboard; once the game sends
// it back from the lobby on its own, the match ends on Vastrel and the online
// menu opens to search again; and the host that chooses to leave the lobby
// goes back to the main menu by itself, which leaves no choice behind for
// the next return the game makes on its own.
TEST(ProjectKit, LeadsTheMatchmadeLobbyAsItsHost) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const std::string service =
      stand_in(l, "[identity]\ngamertag = \"Ember Wren\"\n[match]\nhost = true\nparty_leader = true\n");
  // The function's bytecode compares its MatchModeIdx with the playlist mode 4 twice.
  auto compares = [](const std::string& function) {
    const std::string compare = "0x9A 0x00 word:0 word:@DunPreGameGRI." + function + ".MatchModeIdx 0x2C 0x04";
    return "code DunPreGameGRI." + function + " " + compare + " 0x0B " + compare + "\n";
  };
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class WorldInfo Actor
class DunPartyGame Object
class DunGame_MP Object
class DunPC_MP PlayerController
class DunPreGameGRI Object
class UIScene_PreGameLobby Object
property DunMenuPC.WorldInfo object
property WorldInfo.Game object
property DunPartyGame.CurrMatchMode byte
property DunGame_MP.MaxIdleTime float
property DunPC_MP.WorldInfo object
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.HandleCustomMatchSelection SelectedGameMode:byte
function UIScene_FrontEnd.LaunchCustomMatch
function UIScene_FrontEnd.HandleSurvivalSelection
function UIScene_FrontEnd.HandleSurvivalAndRaidMatchModeSelection SelectedOption:int bIsSimulating:bool
function DunPreGameGRI.UpdateCountdowns ~MatchModeIdx:byte
function DunPreGameGRI.InitializeMapSelectionInternal MatchModeIdx:byte
function UIScene_PreGameLobby.OnLeaveLobby_Confirmed SelectedInputAlias:name
function DunPC_MP.ReturnToMainMenu
object frontend UIScene_FrontEnd
object world WorldInfo
object partygame DunPartyGame
object matchworld WorldInfo
object matchgame DunGame_MP
object host DunPC_MP
object hostinput PlayerInput host
object pregri DunPreGameGRI
object lobby UIScene_PreGameLobby
set pc.WorldInfo @world
set world.Game @partygame
set matchworld.Game @matchgame
set matchgame.MaxIdleTime 15.5
set host.WorldInfo @matchworld
during UIScene_FrontEnd.HandleSurvivalAndRaidMatchModeSelection params
during UIScene_FrontEnd.HandleCustomMatchSelection params
during DunPreGameGRI.UpdateCountdowns bytecode
during DunPreGameGRI.InitializeMapSelectionInternal bytecode
)");
  script += compares("UpdateCountdowns") + compares("InitializeMapSelectionInternal");
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
request lobby 16
body input PlayerInput.PlayerInput DeltaTime=0.016
show partygame+0x60
request lobby 17
body input PlayerInput.PlayerInput DeltaTime=0.016
body pregri DunPreGameGRI.UpdateCountdowns
body pregri DunPreGameGRI.UpdateCountdowns
body pregri DunPreGameGRI.InitializeMapSelectionInternal MatchModeIdx=4
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
wait 0.6
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
key W down
pad
key W up
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
body host DunPC_MP.ReturnToMainMenu
body input PlayerInput.PlayerInput DeltaTime=0.016
body lobby UIScene_PreGameLobby.OnLeaveLobby_Confirmed SelectedInputAlias="AcceptLeave"
body hostinput PlayerInput.PlayerInput DeltaTime=0.016
body host DunPC_MP.ReturnToMainMenu
)";
  auto lines = play_calls(l, app, script, "vastrel_live = true\n" + service, true);
  const std::string first = "9A 00 00 00 00 00 ", patched = " 2C FF 0B 9A", kept = " 2C 04 0B 9A";
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel stand-in: HoldNextMatch",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.HandleSurvivalSelection runs",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleSurvivalAndRaidMatchModeSelection(SelectedOption=1, "
      "bIsSimulating=true)",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.LaunchCustomMatch runs",
      "[Tolva online] The party opens a matchmade lobby of playlist 16",
      "[Tolva fixture] partygame+0x60 = 0x02000000",
      "[Tolva online] Survival's and Hunt's selection functions were not found: the lobby is set up as Versus'",
      "[Tolva fixture] The game's body runs UIScene_FrontEnd.HandleCustomMatchSelection(SelectedGameMode=0)",
      "[Tolva online] The party opens a matchmade lobby of playlist 17",
      "[Tolva online] UpdateCountdowns: a playlist match's lobby votes",
      "[Tolva fixture] The game's body of DunPreGameGRI.UpdateCountdowns runs the bytecode " + first,
      "[Tolva online] InitializeMapSelectionInternal: a playlist match's lobby votes",
      "[Tolva fixture] The game's body of DunPreGameGRI.InitializeMapSelectionInternal runs the bytecode " + first,
      "[Tolva online] Hosting a matchmade match: idle after 16 s with nothing done",
      "[Tolva online] The match's host has done nothing for 1 s of 16: warned",
      "[Tolva online] The idle host is back (0 s idle)",
      "[Tolva online] The game sends the player back to the main menu from a matchmade lobby or match",
      "[Tolva online] Vastrel stand-in: MatchLost",
      "[Tolva fixture] The game's body of DunPC_MP.ReturnToMainMenu runs",
      "[Tolva online] Vastrel stand-in: EndMatch",
      "[Tolva online] Back in the main menu after the matchmade lobby closed: the online menu opens to search again",
      "[Tolva online] Opening the versus online menu (0)",
      "[Tolva online] The player chose to leave the lobby",
      "[Tolva online] The matchmade lobby's host leaves it: back to the main menu by itself",
      "[Tolva fixture] The game's body of DunPC_MP.ReturnToMainMenu runs",
      // The next lobby the game closes on its own is lost again: the leave chosen before was that one.
      "[Tolva online] The game sends the player back to the main menu from a matchmade lobby or match",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  auto bytecode = [&](const std::string& function) {
    auto line = std::ranges::find_if(lines, [&](const std::string& s) { return s.find(function + " runs the bytecode") != std::string::npos; });
    return line == lines.end() ? std::string() : line->substr(line->find("bytecode ") + 9);
  };
  // The first compare of the countdowns is patched, the last of the map selection.
  EXPECT_NE(bytecode("UpdateCountdowns").find(patched), std::string::npos) << bytecode("UpdateCountdowns");
  EXPECT_TRUE(bytecode("UpdateCountdowns").ends_with(" 2C 04")) << bytecode("UpdateCountdowns");
  EXPECT_NE(bytecode("InitializeMapSelectionInternal").find(kept), std::string::npos);
  EXPECT_TRUE(bytecode("InitializeMapSelectionInternal").ends_with(" 2C FF"));
  EXPECT_EQ(count("a playlist match's lobby votes"), 2) << "each function is patched once";
  EXPECT_EQ(count("The game's body of UIScene_PreGameLobby.OnLeaveLobby_Confirmed runs"), 0) << "the host leaves by itself";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva
