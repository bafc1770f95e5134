// What the game program's online overlays draw, read back from the glyphs of
// the window's frames: the fixture game built with the project's kit, started
// through the launcher's own start path against the loopback stand-in
// service, with the identity the launcher makes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "online_game.h"
#include "testing/deadline.h"
#include "toolchain/compiler.h"
#include "vastrel/account.h"
#include "vastrel/tests/fake_vastrel.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using runtime::testing::Launcher;
using namespace std::chrono_literals;

using namespace kit_testing;

// A launcher data folder with its own device key, the fixture game installed
// from it and started online against `fake`.
struct Player {
  Launcher l;
  std::shared_ptr<runtime::testing::FakeApp> app = std::make_shared<runtime::testing::FakeApp>();
  runtime::GameProcess process;

  Player() {
    use_kit(l);
    // The launcher makes the installation's identity as it signs in.
    auto identity = vastrel::vastrel_identity(l.where().env);
    if (!identity) throw std::runtime_error(identity.error().message);
  }

  void install() { install_menus_game(l, app); }

  // Starts the game with `calls`, `options` added to its settings; each start is a run of its own.
  void start(const vastrel::testing::FakeVastrel& fake, const std::string& calls, const std::string& options = "") {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", (l.root / "data").string().c_str(), 1);
    unsetenv("TOLVA_STANDIN_MODULE");
    unsetenv("VASTREL_API_URL");
    const auto file = l.root / "overlay.calls";
    runtime::testing::write(file, calls);
    if (config_.empty()) config_ = runtime::testing::read(l.runtime() / "tolva.toml");
    write_settings(l, config_, file, options);
    app = std::make_shared<runtime::testing::FakeApp>();
    auto started = launch_online(l, app, process, fake);
    ASSERT_TRUE(started) << started.error().dump();
  }

  // The first output line that holds `text`, once it comes; empty when none does in time.
  std::string line_with(const std::string& text, std::chrono::seconds limit = 90s) const {
    return kit_testing::line_with(*app, text, limit);
  }
  std::vector<std::string> lines() const { return game_lines(*app); }

 private:
  std::string config_;  // as the install wrote it
};

// The texts a "drawn" statement logged, as the frame drew them.
std::string drawn(const std::string& line) { return line.substr(line.find(": the frame drew ") + 17); }

// The service knows no key of this computer: the sign-in is refused, and once
// the game's front end makes its party the room overlay says why, over the
// game, in the player's menu language.
TEST(KitOverlay, ShowsARefusedSignInInTheRoomOverlay) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake;
  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    int language;
    std::string title, line;
  };
  for (const Case& c : {Case{1, "ONLINE", "Sign in to Vastrel from the launcher"},
                        Case{2, "オンライン", "ランチャーからVastrelにサインインしてください"}}) {
    SCOPED_TRACE(c.line);
    p.start(fake,
            fixture_calls("class UIScene_FrontEnd Object\n"
                          "function UIScene_FrontEnd.ConditionalCreatePartySession\n"
                          "object frontend UIScene_FrontEnd\n",
                          "until refused 60 wait 0.05\n"
                          "drawn 0 \"" + c.line + "\"\n"
                          "body frontend UIScene_FrontEnd.ConditionalCreatePartySession\n"
                          "drawn 10 \"" + c.line + "\"\n" + kQuit),
            "user_language = " + std::to_string(c.language) + "\n");
    ASSERT_FALSE(HasFatalFailure());
    const std::string shown = p.line_with("[Tolva fixture] Drawn \"" + c.line + "\"");
    ASSERT_NE(shown, "") << ::testing::PrintToString(p.lines());
    // The title and the line, each over its shadow.
    EXPECT_NE(drawn(shown).find("\"" + c.title + "\" | \"" + c.title + "\" | \"" + c.line + "\" | \"" + c.line + "\""),
              std::string::npos)
        << shown;
    ASSERT_TRUE(game_ended(*p.app));
    EXPECT_TRUE(in_order(p.lines(), {
        "[Tolva online] Vastrel sign-in failed: no_account",
        "[Tolva fixture] Now Vastrel refused",
        // Refused, but nothing made the game's party yet: the overlay is quiet.
        "[Tolva fixture] Not drawn \"" + c.line + "\": the frame drew nothing",
        "[Tolva online] Vastrel refused the sign-in (no_account): starting in Local",
        "[Tolva fixture] Drawn \"" + c.line + "\"",
        "[Tolva menu] Quit Game chosen",
    }));
    EXPECT_EQ(std::ranges::count_if(p.lines(), [](const std::string& s) { return s.find("no glyph for") != std::string::npos; }), 0);
  }
}

// The service sends an invitation: its notice shows over the game, and the
// Vastrel overlay the player then opens with its key shows it on its
// invitations page; its friends page lists the signed-in player's friends.
// With the service away the overlay says so, and once the service is back it
// lists them again.
TEST(KitOverlay, ListsFriendsAndAnInvitationAndFollowsTheServiceAwayAndBack) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});  // the launcher signs in as the settings name, here "User"
  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  p.start(fake, fixture_calls("", "until signed_in 60 wait 0.05\n"
                                  "drawn 60 \"INVITATION\"\n"
                                  // Opened after an invitation's notice, on the invitations.
                                  "key F1\n"
                                  "drawn 20 \"Ysolde#0381 invites you\"\n"
                                  "key Tab\nkey Tab\nkey Tab\n"
                                  "drawn 20 \"Brannoc#2210\"\n"
                                  // Down the list to the last friend.
                                  "key Down\nkey Down\nkey Down\nkey Down\n"
                                  "drawn 20 \"Orrin#5120\"\n"
                                  "until away 60 wait 0.05\n"
                                  "drawn 20 \"Vastrel is not available right now\"\n"
                                  "until signed_in 60 wait 0.05\n"
                                  "drawn 20 \"Orrin#5120\"\n"
                                  "key Tab\n"
                                  "drawn 20 \"Ysolde#0381 invites you\"\n"
                                  "key Escape\n" + kQuit));
  ASSERT_FALSE(HasFatalFailure());
  // Once the game's events channel is open the service sends an invitation,
  // and lists it as it tells of it.
  for (auto end = std::chrono::steady_clock::now() + tolva::testing::Scaled(90s); fake.state()["streams"] != 1;) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << ::testing::PrintToString(p.lines());
    std::this_thread::sleep_for(50ms);
  }
  const nlohmann::json invitation = {{"id", "inv-7"}, {"from", {{"id", 3}, {"name", "Ysolde#0381"}}}};
  fake.post("/friends", {{"invitations", {invitation}}});
  fake.event("invitation", invitation);
  const std::string listed = p.line_with("[Tolva fixture] Drawn \"Orrin#5120\"");
  ASSERT_NE(listed, "") << ::testing::PrintToString(p.lines());
  fake.away();
  const std::string away = p.line_with("[Tolva fixture] Drawn \"Vastrel is not available right now\"");
  ASSERT_NE(away, "") << ::testing::PrintToString(p.lines());
  fake.back();
  ASSERT_TRUE(game_ended(*p.app));
  const auto lines = p.lines();
  auto drawn_of = [&](const std::string& what, int nth) {
    for (const auto& line : lines)
      if (line.find("[Tolva fixture] Drawn \"" + what + "\"") != std::string::npos && nth-- == 0) return drawn(line);
    return std::string();
  };
  auto has = [](const std::string& frame, const std::string& texts) { return frame.find(texts) != std::string::npos; };
  // The notice's card: who invites, and to what.
  const std::string card = drawn_of("INVITATION", 0);
  EXPECT_TRUE(has(card, "\"Ysolde#0381\"")) << card;
  EXPECT_TRUE(has(card, "\"invites you to their room\"")) << card;
  // The signed-in player and the friends, in the overlay's order with their lines.
  const std::string list = drawn_of("Brannoc#2210", 0);
  EXPECT_TRUE(has(list, "\"User\" | \"#4417\"")) << list;
  EXPECT_TRUE(has(list, "\"Brannoc#2210\" | \"Playing Dunmere 3 · open room\" | \"Join\" | "
                        "\"Ysolde#0381\" | \"Playing Dunmere 3 · invite only\" | \"Tamsin#77\" | \"Online\""))
      << list;
  const std::string last = drawn_of("Orrin#5120", 0);
  EXPECT_TRUE(has(last, "\"Orrin#5120\" | \"Offline\"") || has(last, "\"Orrin#5120\" | \"Last seen ")) << last;
  // The invitation on its page, with what the player can do with it.
  for (const std::string& page : {drawn_of("Ysolde#0381 invites you", 0), drawn_of("Ysolde#0381 invites you", 1)}) {
    EXPECT_TRUE(has(page, "\"Invitations (1)\"")) << page;
    EXPECT_TRUE(has(page, "\"Ysolde#0381\" | \"Ysolde#0381 invites you to their room\" | \"I\" | \"Not now\" | "
                          "\"Enter\" | \"Join\""))
        << page;
  }
  // Away: the page says so and lists nothing.
  const std::string gone = drawn(away);
  EXPECT_TRUE(has(gone, "\"Vastrel is not available right now\" | "
                        "\"Check your connection and that your account is linked in the launcher.\""))
      << gone;
  for (const char* name : {"Brannoc#2210", "Ysolde#0381", "Tamsin#77", "Orrin#5120"})
    EXPECT_FALSE(has(gone, name)) << gone;
  // Back: the friends again where the list was left.
  const std::string again = drawn_of("Orrin#5120", 1);
  EXPECT_TRUE(has(again, "\"Tamsin#77\" | \"Online\"")) << again;
  EXPECT_TRUE(has(again, "\"Orrin#5120\"")) << again;
  EXPECT_TRUE(in_order(lines, {
      "[Tolva online] Signed in to Vastrel as User#4417",
      "[Tolva online] Notice shown: INVITATION | Ysolde#0381 | invites you to their room",
      "[Tolva fixture] Drawn \"INVITATION\"",
      "[Tolva online] Opening the Vastrel overlay",
      "[Tolva fixture] Drawn \"Ysolde#0381 invites you\"",
      "[Tolva fixture] Drawn \"Brannoc#2210\"",
      "[Tolva fixture] Drawn \"Orrin#5120\"",
      "[Tolva fixture] Now Vastrel away",
      "[Tolva fixture] Drawn \"Vastrel is not available right now\"",
      "[Tolva fixture] Now Vastrel signed_in",
      "[Tolva fixture] Drawn \"Orrin#5120\"",
      "[Tolva fixture] Drawn \"Ysolde#0381 invites you\"",
      "[Tolva menu] Quit Game chosen",
  }));
  for (const char* text : {"Not drawn", "no glyph for"})
    EXPECT_EQ(std::ranges::count_if(lines, [&](const std::string& s) { return s.find(text) != std::string::npos; }), 0) << text;
}

}  // namespace
}  // namespace tolva
