// Which of the game program's stacked dialogs the player's mouse, keys and
// pad reach: the fixture game built with the project's kit, started through
// the launcher's own start path against the loopback stand-in service, the
// Vastrel overlay with the versus menu over it or under it, and the
// scripted pad's chord that opens the overlay.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "online_game.h"
#include "toolchain/compiler.h"
#include "vastrel/account.h"
#include "vastrel/bodies.h"
#include "vastrel/tests/fake_vastrel.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace kit_testing;
using Player = OnlinePlayer;

// In a 1280 x 720 window the overlay's panel spans 270..1010 across and its
// list starts at 270 down, one row per 68 pixels: the first friend's row
// (row 1) has its Join button at the right end, the second friend's row
// lies under it.
constexpr const char* kWindow = "window 1280 720\nwait 0.5\n";
constexpr const char* kFirstFriendsJoin = "click 930 367\n";
constexpr const char* kSecondFriendsRow = "click 560 435\n";
constexpr const char* kOptions = "fullscreen = false\n";

const std::string kVersus =
    "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=11 SelectedOption=$versus bIsSimulating=0\n";

// The frames the "drawn" statements logged, as they drew them.
std::vector<std::string> frames(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (auto at = line.find(": the frame drew "); at != std::string::npos) out.push_back(line.substr(at + 17));
  return out;
}

// A frame without its times ("Last seen 30 hours ago" moves on).
std::string without_digits(const std::string& frame) { return std::regex_replace(frame, std::regex("[0-9]+"), "#"); }

std::size_t count(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& s) { return s.find(text) != std::string::npos; }));
}

// The room code in a "vastrel" line of the fixture.
std::string code_in(const std::string& line) {
  std::smatch m;
  static const std::regex code(R"(room \w+ ([0-9A-Z]{4}-[0-9A-Z]{4}))");
  return std::regex_search(line, m, code) ? m[1].str() : std::string();
}

// How many of the service's requests went to a path ending in `path`.
std::size_t requests_to(const vastrel::testing::FakeVastrel& fake, const std::string& path) {
  return static_cast<std::size_t>(std::ranges::count_if(fake.paths(), [&](const std::string& p) { return p.ends_with(path); }));
}

// Every line, for a failure's message.
std::string text(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Signs in at the front end in a 1280 x 720 window, makes `calls`, then
// Quit: the game's lines once it has ended.
std::vector<std::string> play_signed_in(const vastrel::testing::FakeVastrel& fake, const std::string& calls) {
  Player p;
  p.install();
  if (::testing::Test::HasFatalFailure()) return {};
  p.start(fake, kFrontEnd,
          std::string(kWindow) + "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                                 "until signed_in 60 " + kTick + "\n" + calls + kQuit,
          kOptions);
  if (::testing::Test::HasFatalFailure()) return {};
  EXPECT_NE(p.line_with("[Tolva menu] Quit Game chosen"), "") << p.text();
  EXPECT_TRUE(p.ended()) << p.text();
  return p.lines();
}

// The overlay is open on the friends; the versus menu opens over it (as the
// game's own menu opens it), and the player clicks where the overlay's first
// friend's Join button and second friend's row are: the overlay under the
// menu neither joins nor moves its focus. Once the menu is closed the same
// click on Join joins.
TEST(KitOverlayInput, AClickOnTheOverlayUnderTheVersusMenuChangesNothing) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});
  const auto lines = play_signed_in(fake,
                                    "key F1\n"
                                    "drawn 20 \"Brannoc#2210\"\n" +
                                        kVersus +
                                        "drawn 20 \"Play against the world\"\n" + kFirstFriendsJoin + kSecondFriendsRow +
                                        // The window hands the clicks on frame by frame, in order, then Escape.
                                        "key Escape\n"
                                        "undrawn 20 \"Play against the world\"\n"
                                        // The menu goes once Escape is let go: a frame later.
                                        "drawn 5 \"Brannoc#2210\"\n"
                                        "menus\n" +
                                        kFirstFriendsJoin +
                                        "until failed 30 wait 0.05\n"
                                        "key Escape\n"
                                        "wait 1\n");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Opening the Vastrel overlay",
      "[Tolva online] Opening the versus online menu",
      "[Tolva fixture] No longer drawn \"Play against the world\"",
      "[Tolva fixture] Where in the menus",
      "[Tolva online] Joining the Vastrel room QX7M-4KD2 failed",
      "[Tolva menu] Quit Game chosen",
  })) << text(lines);
  // Only the click after the menu closed asked the service for the friend's room.
  EXPECT_EQ(requests_to(fake, "/friends/room"), 1u) << ::testing::PrintToString(fake.paths());
  const auto drawn = frames(lines);
  ASSERT_GE(drawn.size(), 3u) << text(lines);
  // The overlay as the clicks left it: as it was before the menu opened, the focus on the add-friend row.
  const std::string before = drawn[0], after = drawn[2];
  EXPECT_EQ(without_digits(after), without_digits(before)) << "before: " << before << "\nafter: " << after;
  EXPECT_NE(after.find("\"Enter\" | \"Add friend\""), std::string::npos) << after;
}

// A party member has the overlay open when its leader starts a versus
// search: the member's game opens the view of the leader's search over the
// overlay by itself. The member's clicks on the overlay's rows under the
// view change nothing; Escape hides the view and leaves the overlay as it was.
TEST(KitOverlayInput, AClickUnderTheLeadersSearchViewChangesNothing) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt-each"});
  // A match takes more players than come: the leader's search goes on.
  ASSERT_EQ(fake.post("/match", {{"players", 10}}), nlohmann::json::object());
  Player leader, member;
  leader.install();
  ASSERT_FALSE(HasFatalFailure());
  use_kit(member.l);
  member.l.set_game_folder(leader.l.root / "game");
  fs::remove_all(member.l.runtime());
  fs::copy(leader.l.runtime(), member.l.runtime(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  ASSERT_TRUE(vastrel::vastrel_identity(member.l.where().env));
  const auto party_ready = leader.l.root / "party-is-ready";
  const auto member_done = leader.l.root / "member-is-done";
  const std::string party = "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                            "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
                            "body frontend UIScene_FrontEnd.CreateLIVEParty\n";
  leader.start(fake, kFrontEnd,
               party + "until connected 60 " + kTick + "\n"
                   "until exists:" + party_ready.string() + " 90 " + kTick + "\n" + kVersus +
                   "drawn 20 \"Play against the world\"\n"
                   "key Return\n"
                   "until exists:" + member_done.string() + " 90 " + kTick + "\n" + kQuit);
  ASSERT_FALSE(HasFatalFailure());
  member.start(fake, kFrontEnd,
               std::string(kWindow) + party + "until reachable 60 " + kTick + "\n"
                   "until others 90 " + kTick + "\n"
                   "key F1\n"
                   "drawn 20 \"Brannoc#2210\"\n"
                   "drawn 60 \"Your party leader is searching\"\n" + kFirstFriendsJoin + kSecondFriendsRow +
                   "key Escape\n"
                   "undrawn 20 \"Your party leader is searching\"\n"
                   "drawn 5 \"Brannoc#2210\"\n"
                   "key Escape\n"
                   "wait 1\n" + kQuit,
               kOptions);
  ASSERT_FALSE(HasFatalFailure());
  const std::string code = code_in(leader.line_with("[Tolva fixture] Now Vastrel connected"));
  ASSERT_NE(code, "") << leader.text();
  ASSERT_NE(member.line_with("[Tolva fixture] Now Vastrel reachable"), "") << member.text();
  auto joined = commands::join_room(member.process.running(), member.l.where().env, code);
  ASSERT_TRUE(joined) << joined.error().dump();
  ASSERT_NE(member.line_with("[Tolva fixture] Drawn \"Brannoc#2210\""), "") << member.text();
  runtime::testing::write(party_ready, "");
  const std::string view = member.line_with("[Tolva fixture] Drawn \"Your party leader is searching\"");
  const std::string after = member.line_with("[Tolva fixture] No longer drawn \"Your party leader is searching\"");
  runtime::testing::write(member_done, "");
  ASSERT_TRUE(member.ended()) << member.text();
  ASSERT_TRUE(leader.ended()) << leader.text();
  ASSERT_NE(view, "") << member.text();
  ASSERT_NE(after, "") << member.text();
  const auto lines = member.lines();
  EXPECT_EQ(requests_to(fake, "/friends/room"), 0u) << ::testing::PrintToString(fake.paths());
  const auto drawn = frames(lines);
  ASSERT_GE(drawn.size(), 4u) << member.text();
  // The overlay as it was before the view came, the focus on the add-friend row.
  EXPECT_EQ(without_digits(drawn[3]), without_digits(drawn[0])) << "before: " << drawn[0] << "\nafter: " << drawn[3];
  EXPECT_NE(drawn[3].find("\"Enter\" | \"Add friend\""), std::string::npos) << drawn[3];
  if (HasFailure()) ADD_FAILURE() << "leader:\n" << leader.text();
}

// The versus menu is open and the overlay opened over it: Down twice and
// Return act in the overlay (the second friend's room is asked of the
// service) and the versus menu under it is as it was once the overlay closes.
TEST(KitOverlayInput, KeysOverTheVersusMenuActInTheOverlay) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});
  // A second friend in an open room of this game, as the service lists Brannoc#2210.
  const nlohmann::json brannoc = fake.state()["friends"]["friends"][0];
  ASSERT_EQ(brannoc.value("name", ""), "Brannoc#2210") << brannoc.dump();
  nlohmann::json fenwick = brannoc;
  fenwick["id"] = 9;
  fenwick["name"] = "Fenwick#3090";
  fenwick["favourite"] = false;
  fake.post("/friends", {{"friends", {brannoc, fenwick}}, {"rooms", {{"9", "ZZ9P-4QW7"}}}});
  const auto lines = play_signed_in(fake, kVersus +
                                              "drawn 20 \"Play against the world\"\n"
                                              "key F1\n"
                                              "drawn 20 \"Fenwick#3090\"\n"
                                              "key Down\nkey Down\nkey Return\n"
                                              "until failed 30 wait 0.05\n"
                                              "drawn 5 \"Fenwick#3090\"\n"
                                              "key Escape\n"
                                              "undrawn 20 \"Fenwick#3090\"\n");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Opening the versus online menu",
      "[Tolva online] Opening the Vastrel overlay",
      "[Tolva online] Joining the Vastrel room ZZ9P-4QW7 failed",
      "[Tolva menu] Quit Game chosen",
  })) << text(lines);
  EXPECT_EQ(requests_to(fake, "/friends/room"), 1u) << ::testing::PrintToString(fake.paths());
  EXPECT_EQ(count(lines, "Searching Vastrel for a"), 0u) << "the versus menu under the overlay searched\n" << text(lines);
  const auto drawn = frames(lines);
  ASSERT_GE(drawn.size(), 4u) << text(lines);
  // The focus went down to the second friend, whose Join shows the Enter key.
  EXPECT_NE(drawn[2].find("\"Fenwick#3090\" | \"Playing Dunmere 3 · open room\" | \"Enter\" | \"Join\""),
            std::string::npos)
      << drawn[2];
  // The versus menu alone again, as it was before the overlay opened (the
  // room overlay's word on the failed join aside).
  auto versus = [](const std::string& frame) { return frame.substr(std::min(frame.find("\"V E R S U S"), frame.size())); };
  EXPECT_EQ(versus(drawn[3]), versus(drawn[0]));
  EXPECT_NE(versus(drawn[0]), "");
}

// The fixture edition's scripted pad presses Back with the right shoulder
// while the game reads its pad: the overlay opens; Escape closes it.
TEST(KitOverlayInput, TheScriptedPadsChordOpensTheOverlayAndEscapeClosesIt) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});
  // The scripted pad is there; its own press comes long after the test.
  setenv("TOLVA_KITOBJ032", "600:a", 1);
  const auto lines = play_signed_in(fake,
                                    "drawn 2 \"Brannoc#2210\"\n"
                                    // Held long enough for a loaded machine's frames to see it.
                                    "press back rb hold=3\n"
                                    "frames 1\n"
                                    "drawn 20 \"Brannoc#2210\"\n"
                                    "key Escape\n"
                                    "undrawn 20 \"Brannoc#2210\"\n");
  unsetenv("TOLVA_KITOBJ032");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(in_order(lines, {
      "[Tolva input] Scripted pad with 1 presses",
      "[Tolva fixture] Not drawn \"Brannoc#2210\"",
      "[Tolva online] Opening the Vastrel overlay",
      "[Tolva fixture] Drawn \"Brannoc#2210\"",
      "[Tolva fixture] No longer drawn \"Brannoc#2210\"",
      "[Tolva menu] Quit Game chosen",
  })) << text(lines);
  EXPECT_EQ(count(lines, "Opening the Vastrel overlay"), 1u) << text(lines);
}

}  // namespace
}  // namespace tolva
