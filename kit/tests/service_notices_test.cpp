// What the service tells of itself and of the account, in the game program
// built with the project's kit and started by the launcher's own start path:
// its client reads the status's announcements and warnings and the account's
// glow unlock from the service the launcher hands it; the game's notices show
// the one, and the game's profile settings take the other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "process/start.h"
#include "process/supervisor.h"
#include "process/tests/recorder.h"
#include "runtime_status/launch.h"
#include "runtime_status/runtime_install.h"
#include "runtime_status/tests/helpers.h"
#include "toolchain/compiler.h"
#include "vastrel/account.h"
#include "vastrel/tests/fake_vastrel.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using runtime::testing::Launcher;
using namespace std::chrono_literals;

const fs::path kKit = TOLVA_KIT_DIR;

std::string iso_in(std::chrono::seconds from_now) {
  const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

// The first output line of the game that holds `text`, once it comes.
std::string line_with(const runtime::testing::FakeApp& app, const std::string& text) {
  std::string found;
  app.log.wait_for(
      [&](const std::vector<runtime::testing::Event>& events) {
        for (const auto& e : events) {
          if (e.name != "game-output") continue;
          const std::string line = e.payload["line"];
          if (line.find(text) != std::string::npos) return found = line, true;
        }
        return false;
      },
      90s);
  return found;
}

// Each wanted text in some line, after the line that held the one before.
::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto next = lines.begin();
  for (const auto& text : wanted) {
    next = std::find_if(next, lines.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    if (next == lines.end())
      return ::testing::AssertionFailure() << text << " in order in\n" << ::testing::PrintToString(lines);
    ++next;
  }
  return ::testing::AssertionSuccess();
}

TEST(ServiceNotices, TheStatussAnnouncementAndWarningAndTheAccountsGlowReachTheGame) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  vastrel::testing::FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"glow", true}});

  // The fixture game with its menus, built and installed as the launcher's Play does.
  Launcher l;
  l.vars["TOLVA_KIT"] = kKit.string();
  l.vars["PATH"] = std::getenv("PATH");
  const auto game = l.make_game();
  ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_MENUS) + " '" + game.string() + "'").c_str()), 0);
  l.set_game_folder(game);
  auto app = std::make_shared<runtime::testing::FakeApp>();
  runtime::commands::ProgressToPages progress(app);
  std::atomic<bool> busy{false};
  runtime::commands::BuildServices services{versions::Registry::bundled(), builder::default_host(), &busy};
  auto installed = runtime::commands::install_runtime(l.where(), false, progress, services);
  ASSERT_TRUE(installed) << installed.error().dump();
  // The launcher makes the installation's identity as it signs in.
  auto identity = vastrel::vastrel_identity(l.where().env);
  ASSERT_TRUE(identity) << identity.error().message;

  // The game's frames go by until the test has seen the card.
  const fs::path seen = l.root / "seen";
  std::string calls = runtime::testing::read(kKit / "manifests" / "tolva_00000000.calls");
  // The game's profile settings, before the fixture edition's first call.
  const auto first = calls.find("\nbody ");
  ASSERT_NE(first, std::string::npos);
  calls.insert(first + 1, "class DunProfileSettings Object\n"
                          "property DunProfileSettings.bIsOronDev bool\n"
                          "function DunProfileSettings.IsOronDev\n"
                          "object profile DunProfileSettings\n");
  calls += "until signed_in 60 wait 0.05\n"
           "until glow 60 wait 0.05\n"
           "body profile DunProfileSettings.IsOronDev\n"
           "show profile+0x60\n"
           "until exists:" + seen.string() + " 60 run 0x82000180\n"
           "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto file = l.root / "notices.calls";
  runtime::testing::write(file, calls);
  auto config = runtime::testing::read(l.runtime() / "tolva.toml");
  if (auto at = config.find("gpu_plugin = \"xenos\""); at != std::string::npos) config.replace(at, 20, "gpu_plugin = \"null\"");
  runtime::testing::write(l.runtime() / "tolva.toml", config + "\nfixture_calls = \"" + file.string() + "\"\n");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("TOLVA_STANDIN_MODULE");
  unsetenv("VASTREL_API_URL");
  // "in 12 min" for the 55 s after this.
  fake.post("/status", {{"motd", nullptr},
                        {"game", {{"online", true}, {"motd", "<b>Double marks</b> this weekend"}}},
                        {"warnings", {{{"action", "restart"}, {"scope", "all"}, {"at", iso_in(12min - 5s)}}}}});
  runtime::GameProcess process;
  runtime::LaunchServices launch;
  launch.env = l.where().env;
  launch.vastrel_base = fake.url();
  launch.list_gpus = [](const fs::path&) -> std::expected<gpus::RuntimeGpuList, std::string> {
    return std::unexpected(std::string("no list in this test"));
  };
  auto started = runtime::commands::launch_game(app, process, std::nullopt, false, launch);
  ASSERT_TRUE(started) << started.error().dump();

  // The announcement comes first, as the player sees it: its markup gone.
  const std::string card =
      line_with(*app, "[Tolva online] Notice shown: VASTREL | Vastrel · Dunmere 3 | Double marks this weekend");
  runtime::testing::write(seen, "");
  ASSERT_TRUE(app->log.wait_for_exit());
  auto lines = app->log.lines("stderr");
  auto out = app->log.lines("stdout");
  lines.insert(lines.end(), out.begin(), out.end());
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

}  // namespace
}  // namespace tolva
