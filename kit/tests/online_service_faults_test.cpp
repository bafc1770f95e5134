// A service that misbehaves, against the game program built with the
// project's kit and started by the launcher's own start path, and against the
// launcher's own commands: names and notices with control characters drawn
// each on its one line, a notice too large for its card, a hosted room given
// up within the hold once the service freezes or dies, and a status that is
// not one read as a service out of reach.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "common/base64.h"
#include "disc_image/testing/temp_dir.h"
#include "host_env/command.h"
#include "online_game.h"
#include "testing/deadline.h"
#include "toolchain/compiler.h"
#include "vastrel/tests/fake_vastrel.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kit_testing;
using Clock = std::chrono::steady_clock;
using tolva::testing::Scaled;
using tolva::testing::WaitUntil;

using Player = OnlinePlayer;

// The texts of each frame a "drawn" statement logged, one entry a run of
// glyphs along one line.
std::vector<std::vector<std::string>> frames(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> out;
  for (const auto& line : lines) {
    const auto at = line.find(": the frame drew ");
    if (at == std::string::npos) continue;
    std::vector<std::string> runs;
    const std::string all = line.substr(at + 17);
    // Runs are written "\"a\" | \"b\"".
    for (std::size_t start = 0; start < all.size();) {
      const auto end = all.find("\" | \"", start);
      std::string run = all.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
      if (run.size() >= 2 && run.front() == '"' && run.back() == '"') run = run.substr(1, run.size() - 2);
      runs.push_back(run);
      if (end == std::string::npos) break;
      start = end + 4;
    }
    out.push_back(std::move(runs));
  }
  return out;
}

// The picture for a person to look at, beside the other tests' screenshots.
void keep_picture(const fs::path& ppm, const std::string& name) {
  const fs::path folder = TOLVA_TEST_ARTIFACTS;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string convert = "convert '" + ppm.string() + "' '" + (folder / (name + ".png")).string() + "' 2>/dev/null";
  if (std::system(convert.c_str()) != 0) fs::copy_file(ppm, folder / (name + ".ppm"), fs::copy_options::overwrite_existing, ec);
}

std::string capture(const fs::path& picture) {
  // A software renderer on a loaded machine may not have presented the frame at the first try.
  return "wait 0.5\ncapture \"" + picture.string() + "\"\nwait 0.5\ncapture \"" + picture.string() + "\"\n";
}

// Friends, an invitation, notices and a party member named with line breaks,
// carriage returns, BEL, DEL, U+0085, U+2028 and 5,000 characters: each is
// drawn on its one line, as one run of glyphs, and the log names what came
// escaped. A notice of 100 KB is cut to its card.
TEST(KitServiceFaults, NamesWithControlCharactersStayOnTheirOneLine) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  const std::string long_name = "Long" + std::string(4990, 'w') + "#1010";
  struct Name {
    std::string sent, shown, second_line;  // the part a break would have put on a line of its own
  };
  const std::vector<Name> names = {
      {"Evil\nName#1201", "Evil Name#1201", "Name#1201"},
      {"Car\rRiage#0381", "Car Riage#0381", "Riage#0381"},
      {"Bell\aRing#77", "Bell\uFFFDRing#77", ""},
      {"Del\x7F" "Ete#5120", "Del\uFFFDEte#5120", ""},
      {"Next\u0085Line#8080", "Next Line#8080", "Line#8080"},
      {"Para\u2028Sep\u2029Per#9090", "Para Sep Per#9090", "Per#9090"},
  };
  const std::string inviter = "Evil\nName\r#1111";
  const std::string member = "Nef\nele\u2028\a", member_shown = "Nef ele \uFFFD#";
  const std::string notice = "Servers\nrestart\rtonight\a at ten\u2028sharp";
  std::string big = "Big notice";
  while (big.size() < 100'000) big += " word";

  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"tag", 4417}});
  nlohmann::json friends = nlohmann::json::array();
  for (std::size_t i = 0; i < names.size(); ++i)
    friends.push_back({{"id", 20 + i}, {"name", names[i].sent}, {"favourite", false},
                       {"presence", {{"status", "online"}, {"busy", false}}}});
  friends.push_back({{"id", 30}, {"name", long_name}, {"favourite", false}, {"presence", {{"status", "online"}}}});
  fake.post("/friends", {{"friends", friends}});
  Player p;
  p.install();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path pictures = p.l.root.path();
  std::string calls = "body frontend UIScene_FrontEnd.WidgetInitialized\n"
                      "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
                      "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
                      "until connected 60 " + kTick + "\n"
                      "drawn 60 \"" + member_shown + "\"\n" + capture(pictures / "member.ppm") +
                      "until invited 60 wait 0.05\n"
                      "drawn 60 \"Evil Name\"\n" + capture(pictures / "invitation.ppm") +
                      "key F1\n"
                      "drawn 20 \"Evil Name\"\n"
                      "key Tab\nkey Tab\nkey Tab\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    calls += "key Down\ndrawn 5 \"" + names[i].shown + "\"\n";
    if (i == 1) calls += capture(pictures / "friends-top.ppm");
  }
  calls += "key Down\ndrawn 5 \"Longwww\"\n" + capture(pictures / "friends.ppm") +
           "key Escape\n"
           "drawn 60 \"Servers restart\"\n" + capture(pictures / "notice.ppm") +
           "drawn 60 \"Big notice word\"\n" + capture(pictures / "big-notice.ppm") + kQuit;
  p.start(fake, kFrontEnd, calls);
  ASSERT_FALSE(HasFatalFailure());
  // The member and the invitation come once the game's room and events channel are open.
  std::string code;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const nlohmann::json state = fake.state();
        if (state["streams"] == 1 && !state["rooms"]["rooms"].empty()) code = state["rooms"]["rooms"][0].value("code", "");
        return !code.empty();
      },
      90s))
      << "waited for the game's room; the game said:\n" << p.text();
  ASSERT_EQ(join_from_elsewhere(fake, member, code), "");
  const nlohmann::json invitation = {{"id", "inv-7"}, {"from", {{"id", 20}, {"name", inviter}}}};
  fake.post("/friends", {{"invitations", {invitation}}});
  fake.event("invitation", invitation);
  fake.event("notice", {{"text", notice}, {"scope", "all"}});
  fake.event("notice", {{"text", big}, {"scope", "game"}});
  ASSERT_NE(p.line_with("[Tolva menu] Quit Game chosen"), "") << p.text();
  ASSERT_TRUE(p.ended()) << p.text();
  const auto lines = p.lines();
  const auto drawn = frames(lines);
  ASSERT_FALSE(drawn.empty()) << p.text();
  auto run_with = [&](const std::string& text) {
    for (const auto& frame : drawn)
      for (const auto& run : frame)
        if (run.find(text) != std::string::npos) return run;
    return std::string();
  };
  for (const Name& name : names) {
    EXPECT_NE(run_with(name.shown), "") << name.shown << "\n" << p.text();
    if (name.second_line.empty()) continue;
    // What a break would have put on a line of its own never begins a run.
    for (const auto& frame : drawn)
      for (const auto& run : frame) EXPECT_FALSE(run.starts_with(name.second_line)) << run;
  }
  EXPECT_NE(run_with("Nef ele \uFFFD#"), "") << p.text();
  EXPECT_NE(run_with("Evil Name #1111"), "") << p.text();
  EXPECT_NE(run_with("Servers restart tonight\uFFFD at ten sharp"), "") << p.text();
  // The long name is cut to its row; the large notice to its card.
  const std::string long_run = run_with("Longwww");
  EXPECT_NE(long_run, "") << p.text();
  EXPECT_LT(long_run.size(), 200u) << long_run;
  const std::string big_run = run_with("Big notice word");
  EXPECT_NE(big_run, "") << p.text();
  EXPECT_LT(big_run.size(), 200u) << big_run;
  // No control character is drawn as such.
  for (const auto& frame : drawn)
    for (const auto& run : frame)
      for (const std::string bad : {"\n", "\r", "\a", "\x7F", "\u0085", "\u2028", "\u2029", "\\n", "\\r"})
        EXPECT_EQ(run.find(bad), std::string::npos) << run;
  // The log shows what came, escaped.
  EXPECT_GE(game_program::count_lines(lines, "A text from Vastrel has control characters: \"Evil\\nName#1201\""), 1)
      << p.text();
  EXPECT_GE(game_program::count_lines(lines, "A text from Vastrel has control characters: \"Evil\\nName\\r#1111\""), 1)
      << p.text();
  EXPECT_GE(game_program::count_lines(lines, "[Tolva online] Notice shown: VASTREL | Vastrel · Dunmere 3 | Big notice word"), 1)
      << p.text();
  for (const char* picture : {"member", "invitation", "friends-top", "friends", "notice", "big-notice"})
    keep_picture(pictures / (std::string(picture) + ".ppm"), std::string("service-faults-") + picture);
}

// Hosting a room with a hold of 10 s, the service stops answering: frozen
// (SIGSTOP, its connections left open) or killed. The room is given up within
// the hold and one request's deadline (half the hold) of that moment.
void GiveUpTheRoomWhenTheService(int signal) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  constexpr auto kHold = 10s, kDeadline = 5s;
  vastrel::testing::FakeVastrel fake({"--adopt"});
  // A frozen service takes no SIGTERM: the fake is let go on again at the end, however the test ends.
  struct GoOn {
    pid_t pid;
    ~GoOn() { ::kill(pid, SIGCONT); }
  } go_on{fake.pid()};
  Player p;
  p.install();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path gone = p.l.root.path() / "gone";
  p.start(fake, kFrontEnd,
          "body frontend UIScene_FrontEnd.WidgetInitialized\n"
          "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
          "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
          "until connected 60 " + kTick + "\n"
          "until exists:" + gone.string() + " 60 " + kTick + "\n"
          "until offline 60 " + kTick + "\n"
          "vastrel\n" + kQuit,
          "vastrel_room_hold = 10\n");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_NE(p.line_with("[Tolva fixture] Now Vastrel connected"), "") << p.text();
  ASSERT_EQ(::kill(fake.pid(), signal), 0);
  const auto stopped = Clock::now();
  runtime::testing::write(gone, "");
  const std::string lost = kit_testing::line_with(*p.app, "[Tolva online] The Vastrel room is lost", 90s);
  const auto after = Clock::now() - stopped;
  ASSERT_NE(lost, "") << p.text();
  ::testing::Test::RecordProperty("given_up_after_ms",
                                  static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(after).count()));
  EXPECT_NE(lost.find("Vastrel could not be reached for 10 seconds"), std::string::npos) << lost;
  // Held a while, and given up in time: the line reaches the test a little after the game wrote it.
  EXPECT_GE(after, kHold / 2) << p.text();
  EXPECT_LT(after, kHold + kDeadline + Scaled(1s)) << std::chrono::duration_cast<std::chrono::milliseconds>(after).count()
                                                   << " ms\n" << p.text();
  ASSERT_TRUE(p.ended()) << p.text();
  EXPECT_TRUE(in_order(p.lines(), {
      "[Tolva online] Hosting the Vastrel room",
      "[Tolva fixture] Now Vastrel connected",
      "[Tolva online] The Vastrel room is lost: Vastrel could not be reached for 10 seconds",
      "[Tolva fixture] Now Vastrel offline",
      "[Tolva menu] Quit Game chosen",
  })) << p.text();
}

TEST(KitServiceFaults, AHostedRoomIsGivenUpWithinTheHoldWhenTheServiceFreezes) { GiveUpTheRoomWhenTheService(SIGSTOP); }

TEST(KitServiceFaults, AHostedRoomIsGivenUpWithinTheHoldWhenTheServiceIsKilled) { GiveUpTheRoomWhenTheService(SIGKILL); }

// The launcher's status command through its own command table (tolva-invoke).
std::string invoke_status(const fs::path& home, const std::string& url) {
  auto out = os::Command(TOLVA_INVOKE)
                 .arg("vastrel_status")
                 .arg("{}")
                 .env("XDG_DATA_HOME", (home / "data").string())
                 .env("HOME", (home / "home").string())
                 .env("VASTREL_API_URL", url)
                 .output();
  return out ? out->out + out->err : "tolva-invoke did not run: " + out.error();
}

// A status answer of 200 whose body is a web page or random bytes: the
// launcher's status check fails, so its rail says the service cannot be
// reached, and the game starts in Local.
TEST(KitServiceFaults, AStatusThatIsNoStatusLeavesTheLauncherAndTheGameOffline) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  std::mt19937 random(20270102);
  std::vector<std::uint8_t> bytes(512);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  struct Case {
    const char* what;
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"a web page", {{"body", "<html>"}, {"type", "text/html"}}},
      {"random bytes", {{"base64", common::base64_encode(bytes)}, {"type", "application/octet-stream"}}},
  };
  vastrel::testing::FakeVastrel fake({"--adopt"});
  disc_image::fixture::TempDir home;
  const std::string healthy = invoke_status(home.path(), fake.url());
  EXPECT_NE(healthy.find("\"ok\":true"), std::string::npos) << healthy;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto scripted = c.answer;
    scripted["path"] = "/v1/status";
    scripted["times"] = 0;
    fake.post("/answers/clear");
    fake.answer(scripted);
    const std::string status = invoke_status(home.path(), fake.url());
    EXPECT_NE(status.find("\"ok\":false"), std::string::npos) << status;
    EXPECT_NE(status.find("The service's status answer is not a status"), std::string::npos) << status;

    // The game signs in and opens its channel, but its status check fails too.
    Player p;
    p.install();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path opened = p.l.root.path() / "opened";
    p.start(fake,
            "class UIScene_FrontEnd Object\n"
            "function UIScene_FrontEnd.ConditionalCreatePartySession\n"
            "object frontend UIScene_FrontEnd\n",
            "until exists:" + opened.string() + " 60 wait 0.05\n"
            "body frontend UIScene_FrontEnd.ConditionalCreatePartySession\n" + kQuit);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(p.line_with("[Tolva online] Vastrel's answer to /v1/status is not a record"), "") << p.text();
    ASSERT_TRUE(WaitUntil([&] { return fake.state()["streams"] == 1; }, 60s))
        << "waited for the game's events channel; the game said:\n" << p.text();
    runtime::testing::write(opened, "");
    ASSERT_TRUE(p.ended()) << p.text();
    EXPECT_TRUE(in_order(p.lines(), {
        "[Tolva online] Vastrel's answer to /v1/status is not a record",
        "[Tolva online] Vastrel did not answer: starting in Local",
        "[Tolva menu] Quit Game chosen",
    })) << p.text();
  }
  // The service's own status again: the launcher believes it.
  fake.post("/answers/clear");
  const std::string again = invoke_status(home.path(), fake.url());
  EXPECT_NE(again.find("\"ok\":true"), std::string::npos) << again;
}

}  // namespace
}  // namespace tolva
