// The Vastrel service and its rooms in the game program the launcher built:
// signing in, the room's life and its party.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "ends_games.h"
#include "game_program.h"
#include "process/start.h"
#include "runtime_status/launch.h"
#include "runtime_status/runtime_install.h"
#include "settings/folders.h"
#include "testing/deadline.h"
#include "toolchain/compiler.h"
#include "vastrel/identity.h"
#include "vastrel/tests/fake_vastrel.h"

namespace tolva {
namespace {

using namespace game_program;

// Starts the installed game with `calls` through the launcher's own start
// path, online, handed the service at `service`, as the launcher signed in to
// it: with this installation's identity beside the saves.
void start_online(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app, runtime::GameProcess& process,
                  const fs::path& calls, const std::string& service) {
  auto saves = settings::settings_paths(l.where().env)->saves_folder();
  ASSERT_TRUE(saves);
  ASSERT_TRUE(vastrel::load_or_create_identity(*saves));
  unsetenv("TOLVA_STANDIN_MODULE");
  configure(l, "\nfixture_calls = \"" + calls.string() + "\"\n");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  setenv("XDG_DATA_HOME", (l.root / "data").string().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  runtime::LaunchServices launch;
  launch.env = l.where().env;
  launch.vastrel_base = service;
  launch.list_gpus = [](const fs::path&) -> std::expected<gpus::RuntimeGpuList, std::string> {
    return std::unexpected(std::string("no list in this test"));
  };
  auto started = runtime::commands::launch_game(app, process, std::nullopt, false, launch);
  ASSERT_TRUE(started) << started.error().dump();
}

// The game program the launcher built signs in to the stand-in service with
// the identity the launcher made, from the address the launcher hands it:
// the overlay's lists hold the player's friends and an invitation the
// service sends on its events channel; with the service away the client
// says so, and it signs in again once the service is back.
TEST(ProjectKit, SignsInToTheLaunchersServiceAndFollowsItAwayAndBack) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});  // the launcher signs in as the settings name, here "User"
  // The launcher's own identity of this installation, beside the saves.

  std::string script = fixture_calls_with("");
  script += "until signed_in 120 wait 0.05\n"
            "friends\n"
            "until invited 120 wait 0.05\n"
            "friends\n"
            "until away 120 wait 0.05\n"
            "friends\n"
            "until signed_in 120 wait 0.05\n"
            "friends\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "online.calls";
  runtime::testing::write(calls, script);
  runtime::GameProcess process;
  kit_testing::EndsGames ends(l.runtime());  // on a failure too
  start_online(l, app, process, calls, fake.url());
  ASSERT_FALSE(HasFatalFailure());

  // The service's side: an invitation once the game's channel is open, then away, then back.
  auto until = [](const std::function<bool()>& holds) {
    return testing::WaitUntil(holds, std::chrono::seconds(90), std::chrono::milliseconds(50));
  };
  ASSERT_TRUE(until([&] { return fake.state()["streams"] == 1; }))
      << "waited for the game's event channel; the service counts " << fake.state()["streams"];
  // The service lists the invitation as it tells of it.
  const nlohmann::json invitation = {{"id", "inv-7"}, {"from", {{"id", 3}, {"name", "Ysolde#0381"}}}};
  fake.post("/friends", {{"invitations", {invitation}}});
  fake.event("invitation", invitation);
  // The game lists the invitation before the service goes.
  ASSERT_TRUE(wait_for_game_line(*app, "invitations inv-7 from Ysolde#0381"));
  fake.away();
  ASSERT_TRUE(until([&] { return fake.state()["streams"] == 0; }))
      << "waited for the channel to end with the service; it counts " << fake.state()["streams"];
  // Back once the game has seen it gone.
  EXPECT_TRUE(wait_for_game_line(*app, "Now Vastrel away"));
  fake.back();
  ASSERT_TRUE(wait_for_game_exit(*app));
  const auto lines = game_lines(*app);
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel service at " + fake.url(),
      "[Tolva online] Signed in to Vastrel as User#4417",
      "Now Vastrel signed_in",
      "Vastrel lists User#4417 signed in true refusal '': friends Brannoc#2210 (playing), Ysolde#0381 (playing), "
      "Tamsin#77 (online), Orrin#5120 (offline); invitations",
      "Now Vastrel invited",
      "invitations inv-7 from Ysolde#0381",
      "Now Vastrel away",
      "signed in false",
      "Now Vastrel signed_in",
      "signed in true",
      "[Tolva menu] Quit Game chosen",
  }));
}

// A sign-in the service turns down shows in the room overlay's words.
TEST(ProjectKit, ShowsARefusedSignInInTheRoomOverlay) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  vastrel::testing::FakeVastrel fake;  // knows no key of this computer
  std::string script = fixture_calls_with("");
  script += "until refused 120 wait 0.05\n"
            "friends\n"
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "refused.calls";
  runtime::testing::write(calls, script);
  runtime::GameProcess process;
  kit_testing::EndsGames ends(l.runtime());  // on a failure too
  start_online(l, app, process, calls, fake.url());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(wait_for_game_exit(*app));
  const auto lines = game_lines(*app);
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel sign-in failed: no_account",
      "Now Vastrel refused",
      "Vastrel lists ?#0 signed in false refusal 'no_account'",
      "[Tolva menu] Quit Game chosen",
  }));
}

// The life of a Vastrel room in the game program the launcher built, online
// through the stand-in service: the front end's LIVE party becomes a hosted
// room and the game's own System Link party; the party scene's button bar
// loses its two invite buttons; the room fails twice: first outside the main
// menu, so the player's controller goes back to it (the game's body of
// ReturnToMainMenu brings the front end up), then in the main menu, where the
// party becomes Local; once the main menu is up, the game's message box
// tells of it.
TEST(ProjectKit, FollowsTheRoomsLifeThroughTheGamesMenus) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, "[identity]\ngamertag = \"Ember Wren\"\n[rooms]\nfailed = 2\n");
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class UIScene_WhatsUp Object
function UIScene_FrontEnd.CreateLIVEParty
function UIScene_FrontEnd.CreateSystemLinkParty
function UIScene_FrontEnd.WidgetInitialized
function UIScene_FrontEnd.DestroyPartyForLocal
function UIScene_FrontEnd.CreateLocalParty
function UIScene_WhatsUp.RefreshButtonBarAndPlayerOptions
function DunMenuPC.ReturnToMainMenu
function DunMenuPC.NotifyInviteFailed
object frontend UIScene_FrontEnd
object whatsup UIScene_WhatsUp
block buttons 8
set buttons+0 0x01030204
set buttons+4 0x04000000
set whatsup+0x380 @buttons
set whatsup+0x384 5
during DunMenuPC.ReturnToMainMenu params ; body frontend UIScene_FrontEnd.WidgetInitialized
)");
  script += R"(body input PlayerInput.PlayerInput DeltaTime=0.016
body frontend UIScene_FrontEnd.CreateLIVEParty
body whatsup UIScene_WhatsUp.RefreshButtonBarAndPlayerOptions
show buttons+0
show whatsup+0x384
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "room.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nvastrel_stand_in = \"" + service.string() + "\"\n",
                    true);
  ASSERT_TRUE(in_order(lines, {
      "[Tolva online] The room failed: back to the main menu",
      "[Tolva fixture] The game's body runs DunMenuPC.ReturnToMainMenu(",
      "[Tolva online] The room failed: the party in the main menu becomes Local",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.DestroyPartyForLocal runs",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateLocalParty runs",
      "[Tolva online] Showing the room's message box",
      "[Tolva fixture] The game's body of DunMenuPC.NotifyInviteFailed runs",
      "[Tolva online] Hosting an Joinable party on Vastrel",
      "[Tolva online] Vastrel stand-in: HostGame(",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.CreateSystemLinkParty runs",
      "[Tolva fixture] The game's body of UIScene_WhatsUp.RefreshButtonBarAndPlayerOptions runs",
      "[Tolva fixture] buttons+0 = 0x01020204",
      "[Tolva fixture] whatsup+0x384 = 0x00000002",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("Showing the room's message box"), 1) << "one box, once the main menu is up";
  EXPECT_EQ(count("The game's body of UIScene_FrontEnd.CreateLIVEParty runs"), 0) << "the hosted room takes its place";
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// A member of a Vastrel room in the game program the launcher built, online:
// asked to join the room's party, the game's System Link browser opens and
// its search runs again while it finds nothing, until the host's party is
// found and joined; the party panel's title, drawn before the room's party
// type was known, is drawn again with the room's type in place of System
// Link's; asked again, four searches find nothing and the room is left.
TEST(ProjectKit, JoinsTheRoomsPartyThroughTheGamesSystemLinkSearch) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const std::string service = stand_in(l, "[identity]\ngamertag = \"Ember Wren\"\n[rooms]\njoined = \"H7K2-M9QX\"\n");
  // The title's compares of the party type with System Link's (3) and Joinable's (1).
  const std::string party_type = "word:0 word:@UIWidget_SmallPartyPanel.CurrPartyType 0x38 0x3A 0x24";
  std::string script = fixture_calls_with(R"(class UIScene_FrontEnd Object
class UIScene_SystemLink Object
class UIWidget_SmallPartyPanel Object
property UIWidget_SmallPartyPanel.CurrPartyType byte
function UIScene_FrontEnd.FilterButtonInput ControllerId:int ButtonKeyName:name ButtonKeyNumber:int InputEvent:byte
function UIScene_FrontEnd.AttemptSystemLinkTransition
function UIScene_SystemLink.OnFindOnlineGamesComplete
function UIScene_SystemLink.RefreshSearch
function UIScene_SystemLink.Callback_OnJoinSelected
function UIWidget_SmallPartyPanel.UpdatePanelTitle
object frontend UIScene_FrontEnd
object systemlink UIScene_SystemLink
object panel UIWidget_SmallPartyPanel
during UIWidget_SmallPartyPanel.UpdatePanelTitle bytecode
)");
  script += "code UIWidget_SmallPartyPanel.UpdatePanelTitle " + party_type + " 0x03 0x0B " + party_type + " 0x01\n";
  script += R"(body frontend UIScene_FrontEnd.FilterButtonInput ControllerId=0 ButtonKeyName="XboxTypeS_A" InputEvent=0
body panel UIWidget_SmallPartyPanel.UpdatePanelTitle
request join
body input PlayerInput.PlayerInput DeltaTime=0.016
body input PlayerInput.PlayerInput DeltaTime=0.016
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
set systemlink+0x424 2
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
set systemlink+0x424 0
request join
body input PlayerInput.PlayerInput DeltaTime=0.016
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body systemlink UIScene_SystemLink.OnFindOnlineGamesComplete
body input PlayerInput.PlayerInput DeltaTime=0.016
)";
  auto lines = play_calls(l, app, script, service, true);
  const std::string title = "[Tolva fixture] The game's body of UIWidget_SmallPartyPanel.UpdatePanelTitle runs the bytecode ";
  ASSERT_TRUE(in_order(lines, {
      title + "00 00 00 00 ",
      "[Tolva online] Opening the System Link browser to join the room's party",
      "[Tolva fixture] The game's body of UIScene_FrontEnd.AttemptSystemLinkTransition runs",
      title + "00 00 00 00 ",
      "[Tolva fixture] The game's body of UIScene_SystemLink.OnFindOnlineGamesComplete runs",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva fixture] The game's body of UIScene_SystemLink.RefreshSearch runs",
      "[Tolva online] Joining the room's party (2 found)",
      "[Tolva fixture] The game's body of UIScene_SystemLink.Callback_OnJoinSelected runs",
      "[Tolva online] Opening the System Link browser to join the room's party",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva online] No party in the room yet; searching again",
      "[Tolva online] No party found in the room; leaving it",
      "[Tolva online] Vastrel stand-in: Leave",
      "[Tolva menu] Quit Game chosen",
  }));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  auto drawn = [&](int n) {
    std::vector<std::string> titles;
    for (const auto& line : lines)
      if (auto at = line.find(title); at != std::string::npos) titles.push_back(line.substr(at + title.size()));
    return n < static_cast<int>(titles.size()) ? titles[n] : std::string();
  };
  // The game's own title first; then System Link's compare never matches and Joinable's is System Link's.
  EXPECT_NE(drawn(0).find(" 24 03 0B "), std::string::npos) << drawn(0);
  EXPECT_TRUE(drawn(0).ends_with(" 24 01")) << drawn(0);
  EXPECT_NE(drawn(1).find(" 24 FF 0B "), std::string::npos) << drawn(1);
  EXPECT_TRUE(drawn(1).ends_with(" 24 03")) << drawn(1);
  EXPECT_EQ(count(title), 2) << "drawn again once, for the room's type";
  EXPECT_EQ(count("searching again"), 4);
  EXPECT_EQ(count("The game's body of UIScene_SystemLink.OnFindOnlineGamesComplete runs"), 7);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

}  // namespace
}  // namespace tolva
