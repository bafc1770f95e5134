// The game's own dialogs with what the service brings, in the game program
// built with the project's kit and started by the launcher's own start path
// against the loopback stand-in service: names in every script read back from
// the drawn frames, two menus stacked over each other taking one press each,
// and a hosted room given up once the service stays away.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "disc_image/testing/temp_dir.h"
#include "online_game.h"
#include "toolchain/compiler.h"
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

std::size_t count(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& s) { return s.find(text) != std::string::npos; }));
}

// The frames the "drawn" statements logged, as they drew them.
std::vector<std::string> frames(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (auto at = line.find(": the frame drew "); at != std::string::npos) out.push_back(line.substr(at + 17));
  return out;
}

// The picture for a person to look at, next to the other tests' screenshots.
void keep_picture(const fs::path& ppm, const std::string& name) {
  const fs::path folder = TOLVA_TEST_ARTIFACTS;
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::copy_file(ppm, folder / (name + ".ppm"), fs::copy_options::overwrite_existing, ec);
  const std::string convert = "convert '" + ppm.string() + "' '" + (folder / (name + ".png")).string() + "' 2>/dev/null";
  if (std::system(convert.c_str()) != 0) fs::remove(folder / (name + ".png"), ec);
}

// Friends, a party member, an invitation and a notice named in many scripts
// and with emoji (beyond U+FFFF too): each drawn frame reads back the names as
// they are, with no replacement character; the game rendered at 2560 x 1440,
// the graphics menu's values with their "×", and the pictures of the overlay
// and the graphics menu with the window at that size.
TEST(KitDialogs, NamesInEveryScriptDrawAsTheyAre) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  const std::vector<std::string> names = {
      "Zoë Ångström-Łukasz ĞİŞ#1201", "Ψυχή Αλεξάνδρα#0381", "Жанна Берёзкина#77", "Çağrı Öztürk#5120",
      "さくら・ハルカ#8080",            "王小明龘#9090",          "김민준#1010",        "Lumen ☕🎮🦊#1111",
  };
  // Joins the game's room from another computer.
  const std::string member = "Νεφέλη🎮";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});
  nlohmann::json friends = nlohmann::json::array();
  for (std::size_t i = 0; i < names.size(); ++i) {
    nlohmann::json presence = {{"status", i % 2 ? "online" : "offline"}, {"busy", false}};
    if (i % 2 == 0) presence["last_seen"] = iso_in(-std::chrono::hours(3));
    friends.push_back({{"id", 20 + i}, {"name", names[i]}, {"favourite", false}, {"presence", presence}});
  }
  fake.post("/friends", {{"friends", friends}});
  fake.post("/status", {{"motd", nullptr}, {"game", {{"online", true}, {"motd", "Турнир · 土曜日に大会 · 토요일"}}}});
  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path overlay_picture = p.l.root / "overlay.ppm", graphics_picture = p.l.root / "graphics.ppm";
  std::string calls = "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                      "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
                      "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
                      "until connected 60 " + kTick + "\n"
                      "drawn 60 \"土曜日に大会\"\n"
                      "drawn 60 \"" + member + "#\"\n"
                      "until invited 60 wait 0.05\n"
                      "drawn 60 \"김민준#1010\"\n"
                      "key F1\n"
                      // The overlay opens on its invitations page; drawn, it takes the keys.
                      "drawn 60 \"김민준#1010 invites you to their room\"\n"
                      "key Tab\nkey Tab\nkey Tab\n";
  // The window as large as the render for the pictures only: a software
  // renderer on a loaded machine draws such frames slowly, so the capture
  // waits for the game's output (the game stretches it by the time scale).
  auto capture = [&](const fs::path& picture) {
    return "window 2560 1440\ncapture 60 \"" + picture.string() + "\"\nwindow 1280 720\n";
  };
  // Down the list, so that every friend is on screen once; the picture with
  // the last online friend chosen. The list shows the online friends first,
  // each part by name: each Down waits for the row it reached, as a loaded
  // machine draws a frame in seconds (the first after a resize most).
  std::vector<std::string> rows = names;
  auto online = [&](const std::string& name) { return (std::ranges::find(names, name) - names.begin()) % 2 == 1; };
  std::ranges::sort(rows, [&](const std::string& a, const std::string& b) {
    return online(a) != online(b) ? online(a) > online(b) : a < b;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    calls += "key Down\ndrawn 60 \"" + rows[i] + "\"\n";
    if (i == 3) calls += capture(overlay_picture);
  }
  calls += "key Escape\n"
           "undrawn 20 \"Add friend\"\n"  // the overlay's fade, before the next menu takes the keys
           "body options UIScene_Options.Callback_VideoOptions\n"
           "drawn 20 \"ANISOTROPIC FILTERING\"\n";
  // Down to the anisotropic filtering, and its next value.
  for (int i = 0; i < 8; ++i) calls += "key Down\n";
  calls += "key Right\n"
           "drawn 20 \"4×\"\n"
           + capture(graphics_picture) +
           "key Escape\n" + kQuit;
  p.start(fake,
          kFrontEnd +
          "class UIScene_Options Object\n"
          "function UIScene_Options.Callback_VideoOptions\n"
          "object options UIScene_Options\n",
          calls, "render_resolution = \"2560x1440\"\nfullscreen = false\n");
  ASSERT_FALSE(HasFatalFailure());
  // The member and the invitation come once the game's events channel and room are open.
  std::string code;
  for (auto end = std::chrono::steady_clock::now() + 90s; code.empty();) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << p.text();
    std::this_thread::sleep_for(50ms);
    const nlohmann::json state = fake.state();
    if (state["streams"] != 1 || state["rooms"]["rooms"].empty()) continue;
    code = state["rooms"]["rooms"][0].value("code", "");
  }
  // The member, a player of its own on the service, opens no event channel:
  // the service keeps it for the whole test.
  ASSERT_EQ(join_from_elsewhere(fake, member, code), "");
  const nlohmann::json invitation = {{"id", "inv-9"}, {"from", {{"id", 26}, {"name", names[6]}}}};
  fake.post("/friends", {{"invitations", {invitation}}});
  fake.event("invitation", invitation);
  ASSERT_NE(p.line_with("[Tolva menu] Quit Game chosen"), "") << p.text();
  ASSERT_TRUE(p.app->log.wait_for_exit()) << p.text();
  const auto lines = p.lines();
  const auto drawn = frames(lines);
  ASSERT_FALSE(drawn.empty()) << p.text();
  auto any_frame = [&](const std::string& text) {
    return std::ranges::any_of(drawn, [&](const std::string& f) { return f.find(text) != std::string::npos; });
  };
  // Each name is one run of glyphs, read back as the service wrote it.
  for (const std::string& name : names) EXPECT_TRUE(any_frame("\"" + name + "\"")) << name << "\n" << p.text();
  EXPECT_TRUE(any_frame("\"" + member + "#")) << p.text();
  EXPECT_TRUE(any_frame("Турнир · 土曜日に大会 · 토요일")) << p.text();
  EXPECT_TRUE(any_frame("\"김민준#1010 invites you to their room\"")) << p.text();
  // The graphics menu's values written as escapes in the sources.
  EXPECT_TRUE(any_frame("\"4×\"")) << p.text();
  EXPECT_TRUE(any_frame("\"2560 × 1440\"")) << p.text();
  for (const std::string& frame : drawn) EXPECT_EQ(frame.find("\xEF\xBF\xBD"), std::string::npos) << frame;
  EXPECT_EQ(count(lines, "no glyph for"), 0u) << p.text();
  EXPECT_EQ(count(lines, "No installed font draws"), 0u) << p.text();
  EXPECT_GE(count(lines, "[Tolva fixture] Captured "), 2u) << p.text();
  // The window's picture, as large as the game's render.
  for (const fs::path& picture : {overlay_picture, graphics_picture})
    EXPECT_EQ(runtime::testing::read(picture).substr(0, 13), "P6\n2560 1440\n") << picture << "\n" << p.text();
  keep_picture(overlay_picture, "dialogs-overlay");
  keep_picture(graphics_picture, "dialogs-graphics-menu");
}

// The overlay opened over the versus menu: a press acts in the overlay only
// (Down and Return ask to join a friend's room, and no versus search starts
// under it); Escape closes the overlay, and only a second Escape the versus menu.
TEST(KitDialogs, TwoStackedMenusTakeOnePressEachInTurn) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});
  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  p.start(fake, kFrontEnd,
          "body frontend UIScene_FrontEnd.WidgetInitialized\n"
          "until signed_in 60 " + kTick + "\n"
          "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=11 SelectedOption=$versus bIsSimulating=0\n"
          "drawn 20 \"Play against the world\"\n"
          "key F1\n"
          "drawn 20 \"Brannoc#2210\"\n"
          "key Down\n"
          "drawn 5 \"Brannoc#2210\"\n"
          "key Return\n"
          "until failed 30 wait 0.05\n"
          "drawn 5 \"Play against the world\"\n"
          // Each closes with a short fade.
          "key Escape\n"
          "wait 1\n"
          "drawn 20 \"Play against the world\"\n"
          "key Escape\n"
          "wait 1\n"
          "drawn 2 \"Play against the world\"\n" + kQuit);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(p.line_with("[Tolva menu] Quit Game chosen"), "") << p.text();
  ASSERT_TRUE(p.app->log.wait_for_exit()) << p.text();
  const auto lines = p.lines();
  // The overlay joins (the service has no such room here); the versus menu under it searches not.
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Opening the versus online menu",
      "[Tolva online] Opening the Vastrel overlay",
      "[Tolva online] Joining the Vastrel room QX7M-4KD2 failed: room_not_found",
      "[Tolva fixture] Now Vastrel failed",
      "[Tolva fixture] Drawn \"Play against the world\"",
      "[Tolva fixture] Drawn \"Play against the world\"",
      "[Tolva fixture] Not drawn \"Play against the world\"",
      "[Tolva menu] Quit Game chosen",
  })) << p.text();
  EXPECT_EQ(count(lines, "Searching Vastrel for a"), 0u) << "the versus menu under the overlay searched\n" << p.text();
  // Under the overlay, then alone after the first Escape, then gone after the second.
  const auto drawn = frames(lines);
  ASSERT_GE(drawn.size(), 3u) << p.text();
  const std::string under = drawn[drawn.size() - 3], alone = drawn[drawn.size() - 2], gone = drawn.back();
  EXPECT_NE(under.find("\"Brannoc#2210\""), std::string::npos) << under;
  EXPECT_NE(alone.find("\"Play against the world\""), std::string::npos) << alone;
  EXPECT_EQ(alone.find("Brannoc#2210"), std::string::npos) << alone;
  EXPECT_EQ(gone.find("Play against the world"), std::string::npos) << gone;
}

// Hosting a room, the service goes away and stays away: once the room's hold
// (here 3 s) is over the room is lost, as a room the service closed.
TEST(KitDialogs, AHostedRoomIsLostOnceTheServiceStaysAway) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path gone = p.l.root / "gone";
  p.start(fake, kFrontEnd,
          "body frontend UIScene_FrontEnd.WidgetInitialized\n"
          "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
          "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
          "until connected 60 " + kTick + "\n"
          "until exists:" + gone.string() + " 60 " + kTick + "\n"
          "until offline 30 " + kTick + "\n"
          "vastrel\n" + kQuit,
          "vastrel_room_hold = 3\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(p.line_with("[Tolva fixture] Now Vastrel connected"), "") << p.text();
  fake.away();
  const auto away = std::chrono::steady_clock::now();
  runtime::testing::write(gone, "");
  const std::string lost = p.line_with("[Tolva online] The Vastrel room is lost: Vastrel could not be reached for 3 seconds");
  const auto after = std::chrono::steady_clock::now() - away;
  ASSERT_NE(lost, "") << p.text();
  EXPECT_GE(after, 2900ms);
  EXPECT_LT(after, 60s);
  fake.back();
  ASSERT_TRUE(p.app->log.wait_for_exit()) << p.text();
  const auto lines = p.lines();
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Hosting the Vastrel room",
      "[Tolva fixture] Now Vastrel connected",
      "[Tolva online] The Vastrel room is lost: Vastrel could not be reached for 3 seconds",
      "[Tolva fixture] Now Vastrel offline",
      "[Tolva menu] Quit Game chosen",
  }));
}

}  // namespace
}  // namespace tolva
