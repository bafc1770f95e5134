// Game programs built with the project's kit, each started by the launcher's
// own start path from its own launcher data folder, meet in the rooms of the
// loopback stand-in service: one hosts, another joins by the code the first
// shows, handed over by the launcher's join_room command; and they search
// for versus matches, a party along with its leader. Each game signs in with
// its own data folder's device key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "ends_games.h"
#include "online_game.h"
#include "testing/deadline.h"
#include "toolchain/compiler.h"
#include "vastrel/account.h"
#include "vastrel/bodies.h"
#include "vastrel/tests/fake_vastrel.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using runtime::testing::Launcher;
using namespace std::chrono_literals;

using namespace kit_testing;

// One player: a launcher data folder with its own device key, and the game
// program started from it.
struct Player {
  Launcher l;
  std::shared_ptr<runtime::testing::FakeApp> app = std::make_shared<runtime::testing::FakeApp>();
  runtime::GameProcess process;
  kit_testing::EndsGames ends{l.runtime()};

  Player() {
    use_kit(l);
    // The launcher makes the installation's identity as it signs in.
    auto identity = vastrel::vastrel_identity(l.where().env);
    if (!identity) throw std::runtime_error(identity.error().message);
  }

  void start(const vastrel::testing::FakeVastrel& fake, const std::string& calls) {
    const auto file = l.root / "online.calls";
    runtime::testing::write(file, calls);
    write_settings(l, runtime::testing::read(l.runtime() / "tolva.toml"), file);
    auto started = launch_online(l, app, process, fake);
    if (!started) throw std::runtime_error(started.error().dump());
  }

  // The first output line that holds `text`, once it comes.
  std::string line_with(const std::string& text, std::chrono::seconds limit = 60s) const {
    return kit_testing::line_with(*app, text, std::chrono::ceil<std::chrono::seconds>(testing::Scaled(limit)));
  }
  std::vector<std::string> lines() const { return game_lines(*app); }
  // Everything the game printed, in the order it came, for a failure's message.
  std::string log() const {
    std::string out;
    for (const auto& e : app->log.events())
      if (e.name == "game-output") out += e.payload["line"].get<std::string>() + "\n";
    return out;
  }
  bool ended() const { return game_ended(*app); }
  // The last output line that holds `text`, of what came so far.
  std::string last_with(const std::string& text) const {
    std::string found;
    for (const auto& e : app->log.events())
      if (e.name == "game-output" && e.payload["line"].get<std::string>().find(text) != std::string::npos)
        found = e.payload["line"];
    return found;
  }
  // "gamertag#tag", as the game signed in.
  std::string name() const {
    const std::string line = line_with("[Tolva online] Signed in to Vastrel as ");
    const auto at = line.find(" as ");
    return at == std::string::npos ? std::string() : line.substr(at + 4);
  }
  // The launcher's join_room command, as the friends panel gives it a code.
  void join_room(const std::string& code) {
    auto r = commands::join_room(process.running(), l.where().env, code);
    if (!r) throw std::runtime_error("join_room refused: " + r.error().dump());
  }
};

std::string code_in(const std::string& line) {
  std::smatch m;
  static const std::regex code(R"(room \w+ ([0-9A-Z]{4}-[0-9A-Z]{4}))");
  return std::regex_search(line, m, code) ? m[1].str() : std::string();
}

// Waits for the stand-in's room of `code` to have the party `party`.
bool room_has(const vastrel::testing::FakeVastrel& fake, const std::string& code, const std::string& party) {
  std::string plain = code;
  std::erase(plain, '-');
  return testing::WaitUntil([&] {
    const auto state = fake.state();
    for (const auto& room : state["rooms"]["rooms"])
      if (room.value("code", "") == plain && room.value("party", "") == party) return true;
    return false;
  }, 120s);
}

// Waits for a search to wait at the stand-in for a match.
bool someone_waits(const vastrel::testing::FakeVastrel& fake) {
  return testing::WaitUntil([&] { return !fake.state()["rooms"]["waiting"].empty(); }, 60s, 50ms);
}

// One build of the fixture game with its menus, installed for the first
// player; the other launchers get the same runtime folder.
void install_for(Player& first, std::initializer_list<Player*> others) {
  install_menus_game(first.l, first.app);
  if (::testing::Test::HasFatalFailure()) return;
  const auto game = first.l.root / "game";  // where make_game wrote it
  for (Player* other : others) {
    other->l.set_game_folder(game);
    fs::remove_all(other->l.runtime());
    fs::copy(first.l.runtime(), other->l.runtime(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("TOLVA_STANDIN_MODULE");
  unsetenv("VASTREL_API_URL");
}

TEST(KitOnline, TwoGameProgramsMeetInARoomByItsCodeUntilTheHostLeaves) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt-each"});
  Player host, guest;
  install_for(host, {&guest});
  ASSERT_FALSE(HasFatalFailure());
  // The host's steps wait for what the guest has seen: its refusal, then its
  // own look at the room they share, before the room opens or ends.
  const auto refused_step = host.l.root / "guest-was-refused";
  const auto joined_step = host.l.root / "guest-is-in";

  // The host: an invite-only room first, joinable once the guest was refused,
  // then Local, which leaves the room, once the guest saw itself in it.
  host.start(fake, fixture_calls(kFrontEnd, "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                                            "until signed_in 30 " + kTick + "\n"
                                            "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=1\n"
                                            "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
                                            "until connected 30 " + kTick + "\n"
                                            "vastrel\n"
                                            "until exists:" + refused_step.string() + " 60 " + kTick + "\n"
                                            "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
                                            "vastrel\n"
                                            "until others 60 " + kTick + "\n"
                                            "until exists:" + joined_step.string() + " 60 " + kTick + "\n"
                                            "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=3\n"
                                            "vastrel\n"
                                            "repeat 20 50 " + kTick + "\n" + kQuit));
  // The guest: in its own room in the main menu (as the start-up party makes
  // it), its ticks take the launcher's codes.
  guest.start(fake, fixture_calls(kFrontEnd, "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                                             "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
                                             "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
                                             "until reachable 30 " + kTick + "\n"
                                             "until failed 60 " + kTick + "\n"
                                             "until others 60 " + kTick + "\n"
                                             "until offline 60 " + kTick + "\n"
                                             "repeat 5 16 " + kTick + "\n"
                                             "vastrel\n" + kQuit));

  const std::string hosting = host.line_with("[Tolva fixture] Now Vastrel connected");
  ASSERT_NE(hosting, "") << host.log();
  const std::string code = code_in(hosting);
  ASSERT_NE(code, "") << hosting;
  EXPECT_NE(hosting.find("party invite_only"), std::string::npos) << hosting;
  ASSERT_TRUE(room_has(fake, code, "invite_only")) << hosting << fake.state()["rooms"];

  // Invite-only: the code opens nothing, and the guest is told so in the dialogs' words.
  ASSERT_NE(guest.line_with("[Tolva fixture] Now Vastrel reachable"), "") << guest.log();
  guest.join_room(code);
  const std::string refused = guest.line_with("[Tolva fixture] Now Vastrel failed");
  EXPECT_NE(refused.find("error 'room_not_found' \"No game has that code\""), std::string::npos) << refused;
  EXPECT_NE(guest.line_with("[Tolva online] Joining the room the launcher asked for failed (room_not_found)"), "");

  // Joinable: the same code lets the guest in, and both are in the one room.
  runtime::testing::write(refused_step, "");
  const std::string opened = host.line_with("host true match false party joinable");
  EXPECT_EQ(code_in(opened), code) << opened;
  ASSERT_TRUE(room_has(fake, code, "joinable")) << fake.state();
  guest.join_room(code);
  const std::string joined = guest.line_with("[Tolva fixture] Now Vastrel others");
  EXPECT_EQ(code_in(joined), code) << joined;
  EXPECT_NE(joined.find("host false"), std::string::npos) << joined;
  EXPECT_NE(guest.line_with("[Tolva online] In the room the launcher asked for"), "");
  const std::string together = host.line_with("[Tolva fixture] Now Vastrel others");
  EXPECT_EQ(code_in(together), code) << together;
  runtime::testing::write(joined_step, "");

  // The host leaves: the guest's room is lost, and its hooks take it back to the menu.
  EXPECT_NE(host.line_with("[Tolva online] Leaving the Vastrel room for another party type"), "");
  const std::string lost = guest.line_with("[Tolva fixture] Now Vastrel offline");
  EXPECT_NE(lost.find("error 'room_closed'"), std::string::npos) << lost;
  EXPECT_NE(guest.line_with("[Tolva online] The room ended"), "") << guest.log();

  ASSERT_TRUE(host.ended());
  ASSERT_TRUE(guest.ended());
  EXPECT_TRUE(fake.state()["rooms"]["rooms"].empty()) << fake.state();
  if (HasFailure()) ADD_FAILURE() << "host:\n" << host.log() << "\nguest:\n" << guest.log();
}

// Both open the Versus online menu and search: the service matches them, and
// each reaches the ready screen with the teams the service gave, the host
// opening the match's lobby and the other taking its invite.
TEST(KitOnline, AVersusSearchOfTwoGameProgramsEndsInTheServicesTeams) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt-each"});
  Player first, second;
  install_for(first, {&second});
  ASSERT_FALSE(HasFatalFailure());
  const std::string calls = fixture_calls(
      kFrontEnd, "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                 "until signed_in 30 " + kTick + "\n"
                 "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=11 SelectedOption=$versus bIsSimulating=0\n"
                 // Return until the search ends, as a player presses again while the menu opens.
                 "until searched 60 key Return\n"
                 "repeat 20 50 " + kTick + "\n"
                 "vastrel\n" + kQuit);
  first.start(fake, calls);
  // The second searches once the first waits, so the first hosts.
  ASSERT_TRUE(someone_waits(fake)) << "no search waits at the service: " << fake.state()["rooms"] << "\n"
                                   << first.log();
  second.start(fake, calls);

  const std::string hosted = first.line_with("[Tolva fixture] Now Vastrel searched");
  const std::string joined = second.line_with("[Tolva fixture] Now Vastrel searched");
  ASSERT_TRUE(first.ended());
  ASSERT_TRUE(second.ended());
  const auto names = fake.state()["accounts"];
  ASSERT_EQ(names.size(), 2u) << names;
  const std::string a = names[0]["gamertag"].get<std::string>() + "#" + std::to_string(names[0]["tag"].get<int>());
  const std::string b = names[1]["gamertag"].get<std::string>() + "#" + std::to_string(names[1]["tag"].get<int>());
  const std::string teams = "teams " + a + " | " + b;
  EXPECT_NE(hosted.find("search 2 playlist:11, " + teams), std::string::npos) << hosted;
  EXPECT_NE(joined.find("search 3 playlist:11, " + teams), std::string::npos) << joined;
  EXPECT_NE(hosted.find("room connected"), std::string::npos) << hosted;
  EXPECT_NE(hosted.find("host true match true"), std::string::npos) << hosted;
  EXPECT_NE(joined.find("host false match true"), std::string::npos) << joined;
  // What each game does with the service's decision, as the ready screen shows.
  auto has = [](const Player& p, const std::string& text) {
    auto lines = p.lines();
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(first, "[Tolva online] Opening the versus online menu (0)"));
  EXPECT_TRUE(has(first, "[Tolva online] Versus online: no party game to open the lobby with")) << first.log();
  EXPECT_TRUE(has(second, "[Tolva online] Versus online: the match's invite is given to the game")) << second.log();
}

// A party in the versus search: the member joined the leader's room by its
// code, the leader searches, and the service's match takes the member along
// on the leader's team; the member's game takes the match's invite and is in
// the match's room, with no room lost on the way.
TEST(KitOnline, APartyMemberFollowsItsLeaderIntoTheServicesMatch) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt-each"});
  ASSERT_EQ(fake.post("/match", {{"players", 3}}), nlohmann::json::object());
  Player opponent, leader, member;
  install_for(opponent, {&leader, &member});
  ASSERT_FALSE(HasFatalFailure());
  // The leader searches once the member is in and the opponent waits, so the opponent hosts.
  const auto step = leader.l.root / "party-is-ready";
  const std::string search =
      "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=11 SelectedOption=$versus bIsSimulating=0\n"
      "until searched 60 key Return\n";
  const std::string after = "repeat 20 50 " + kTick + "\nvastrel\n" + kQuit;
  opponent.start(fake, fixture_calls(kFrontEnd, "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                                                "until signed_in 30 " + kTick + "\n" + search + after));
  leader.start(fake, fixture_calls(kFrontEnd, "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                                              "until signed_in 30 " + kTick + "\n"
                                              "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
                                              "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
                                              "until connected 30 " + kTick + "\n"
                                              "until exists:" + step.string() + " 60 " + kTick + "\n" +
                                              search + after));
  member.start(fake, fixture_calls(kFrontEnd, "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                                              "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
                                              "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
                                              "until reachable 30 " + kTick + "\n"
                                              "until others 60 " + kTick + "\n"
                                              "until in_match 60 " + kTick + "\n" + after));

  const std::string code = code_in(leader.line_with("[Tolva fixture] Now Vastrel connected"));
  ASSERT_NE(code, "") << leader.log();
  ASSERT_NE(member.line_with("[Tolva fixture] Now Vastrel reachable"), "") << member.log();
  member.join_room(code);
  ASSERT_NE(member.line_with("[Tolva fixture] Now Vastrel others"), "") << member.log();
  ASSERT_TRUE(room_has(fake, code, "joinable"));
  ASSERT_TRUE(someone_waits(fake)) << "no search waits at the service: " << fake.state()["rooms"] << "\n"
                                   << opponent.log();
  runtime::testing::write(step, "");

  const std::string hosted = opponent.line_with("[Tolva fixture] Now Vastrel searched");
  const std::string joined = leader.line_with("[Tolva fixture] Now Vastrel searched");
  const std::string carried = member.line_with("[Tolva fixture] Now Vastrel in_match");
  ASSERT_TRUE(opponent.ended());
  ASSERT_TRUE(leader.ended());
  ASSERT_TRUE(member.ended());
  const std::string teams = "teams " + opponent.name() + " | " + leader.name() + "," + member.name();
  EXPECT_NE(hosted.find("search 2 playlist:11, " + teams), std::string::npos) << hosted;
  EXPECT_NE(joined.find("host false match true"), std::string::npos) << joined;
  EXPECT_NE(joined.find("search 3 playlist:11, " + teams), std::string::npos) << joined;
  // The member's own search never ran: its room is the match's, with the service's teams.
  EXPECT_EQ(code_in(carried), code_in(joined)) << carried;
  EXPECT_NE(carried.find("host false match true"), std::string::npos) << carried;
  const std::string last = member.last_with("[Tolva fixture] room ");
  EXPECT_NE(last.find("search 0 , " + teams), std::string::npos) << last;
  EXPECT_NE(member.last_with("[Tolva online] Versus online: the match's invite is given to the game"), "");
  EXPECT_EQ(member.last_with("[Tolva online] The Vastrel room is lost"), "");
  EXPECT_NE(leader.last_with("[Tolva online] Versus online: the match's invite is given to the game"), "");
  if (HasFailure()) ADD_FAILURE() << "leader:\n" << leader.log() << "\nmember:\n" << member.log();
}

}  // namespace
}  // namespace tolva
