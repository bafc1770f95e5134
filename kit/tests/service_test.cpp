// What the service tells the game program built with the project's kit and
// started by the launcher's own start path, against the loopback stand-in
// service the launcher hands it: the status's announcements and warnings,
// which the game's notices show; the account's glow unlock, which the game's
// profile settings take; and, in a room, the member's round trip through the
// service, which the performance overlay's corner shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "disc_image/testing/temp_dir.h"
#include "online_game.h"
#include "tolva/title.h"
#include "toolchain/compiler.h"
#include "vastrel/bodies.h"
#include "vastrel/identity.h"
#include "vastrel/tests/fake_vastrel.h"
#include "vastrel/vastrel.h"
#include "vastrel_rooms/rooms.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using namespace kit_testing;

using Player = OnlinePlayer;

TEST(ServiceInTheGame, TheStatussAnnouncementAndWarningAndTheAccountsGlowReachTheGame) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"glow", true}});
  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  // "in 12 min" for the 55 s after this.
  fake.post("/status", {{"motd", nullptr},
                        {"game", {{"online", true}, {"motd", "<b>Double marks</b> this weekend"}}},
                        {"warnings", {{{"action", "restart"}, {"scope", "all"}, {"at", iso_in(12min - 5s)}}}}});
  // The game's frames go by until the test has seen the card.
  const fs::path seen = p.l.root / "seen";
  p.start(fake,
          "class DunProfileSettings Object\n"
          "property DunProfileSettings.bIsOronDev bool\n"
          "function DunProfileSettings.IsOronDev\n"
          "object profile DunProfileSettings\n",
          "until signed_in 60 wait 0.05\n"
          "until glow 60 wait 0.05\n"
          "body profile DunProfileSettings.IsOronDev\n"
          "show profile+0x60\n"
          "until exists:" + seen.string() + " 60 run 0x82000180\n" + kQuit);
  ASSERT_FALSE(HasFatalFailure());

  // The announcement comes first, as the player sees it: its markup gone.
  const std::string card =
      p.line_with("[Tolva online] Notice shown: VASTREL | Vastrel · Dunmere 3 | Double marks this weekend");
  runtime::testing::write(seen, "");
  ASSERT_TRUE(p.ended());
  const auto lines = p.lines();
  EXPECT_NE(card, "") << ::testing::PrintToString(lines);
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Vastrel service at " + fake.url(),
      "[Tolva online] Vastrel announces for game: Double marks this weekend",
      "[Tolva online] Vastrel warns: restart for all in 12 min",
      "[Tolva online] Notice shown: VASTREL | Vastrel · Dunmere 3 | Double marks this weekend",
      "[Tolva menu] Quit Game chosen",
  }));
  EXPECT_TRUE(in_order(lines, {
      "Now Vastrel signed_in",
      "Now Vastrel glow",
      "[Tolva online] The Vastrel account starts the glow contagion",
      "[Tolva fixture] profile+0x60 = 0x00000001",
      "[Tolva menu] Quit Game chosen",
  }));
}

// A member of another player's room: the corner of the performance overlay
// shows its round trip, which goes through the service, slow here.
TEST(ServiceInTheGame, ARoomMembersLatencyIsItsRoundTripThroughTheService) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt-each"});
  // The host is another player on the service, here the test, which opens no
  // event channel: the service keeps it for the whole test.
  fake.post("/gone", {{"ms", 600000}});
  disc_image::fixture::TempDir elsewhere;
  auto key = vastrel::load_or_create_identity(elsewhere.path());
  ASSERT_TRUE(key) << key.error();
  vastrel::Vastrel host([url = fake.url()](std::string_view name) -> std::optional<std::string> {
    if (name == "VASTREL_API_URL") return url;
    return std::nullopt;
  });
  ASSERT_TRUE(host.sign_in(*key, "Brisa"));
  auto room = host.post(rooms::kHostPath, {{"title_id", title::kFolder}, {"players", 10}, {"party", "joinable"}},
                        host.token());
  ASSERT_TRUE(room) << room.error().message;
  const std::string code = rooms::read_room(*room).value_or(rooms::Room{}).code;
  ASSERT_EQ(code.size(), 8u) << room->dump();

  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  // In its own room from the start, its ticks take the launcher's code.
  p.start(fake, kFrontEnd,
          "body frontend UIScene_FrontEnd.WidgetInitialized\n"
          "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
          "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
          "until reachable 30 " + kTick + "\n"
          "until others 60 " + kTick + "\n"
          "drawn 30 \"RELAY\"\n" + kQuit,
          "latency_overlay = true\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(p.line_with("[Tolva fixture] Now Vastrel reachable"), "") << p.text();
  fake.answer({{"path", "/v1/status"}, {"delay_ms", 300}, {"body", "{}"}, {"times", 0}});
  auto joined = commands::join_room(p.process.running(), p.l.where().env, code.substr(0, 4) + "-" + code.substr(4));
  ASSERT_TRUE(joined) << joined.error().dump();
  const std::string drawn = p.line_with("[Tolva fixture] Drawn \"RELAY\"");
  ASSERT_TRUE(p.ended());
  ASSERT_NE(drawn, "") << p.text();
  std::smatch m;
  // The label's letters are spaced apart, so it reads back in pieces.
  static const std::regex row(R"re("([0-9]+) ms" \| "RELAY")re");
  ASSERT_TRUE(std::regex_search(drawn, m, row)) << drawn;
  EXPECT_GE(std::stoi(m[1]), 300) << drawn;
  EXPECT_LT(std::stoi(m[1]), 20000) << drawn;
}

}  // namespace
}  // namespace tolva
