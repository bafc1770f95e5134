// The fixture game built with the project's kit, installed from a launcher
// data folder and started online by the launcher's own start path against the
// loopback stand-in service: what the kit's online tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "disc_image/testing/temp_dir.h"
#include "game_program.h"
#include "process/start.h"
#include "process/supervisor.h"
#include "process/tests/recorder.h"
#include "runtime_status/launch.h"
#include "runtime_status/tests/helpers.h"
#include "vastrel/account.h"
#include "vastrel/identity.h"
#include "vastrel/tests/fake_vastrel.h"
#include "vastrel/vastrel.h"
#include "vastrel_rooms/rooms.h"

namespace tolva::kit_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using game_program::game_lines;
using game_program::in_order;
using game_program::install_menus_game;
using game_program::kKit;
using game_program::use_kit;

// The front end's scene with the party functions the online hooks run.
inline const std::string kFrontEnd = R"(class UIScene_FrontEnd Object
function UIScene_FrontEnd.WidgetInitialized
function UIScene_FrontEnd.Callback_DialogItemPress Idx:int
function UIScene_FrontEnd.TransitionToLIVEParty
function UIScene_FrontEnd.ClosePartyOptions
function UIScene_FrontEnd.CreateLIVEParty
function UIScene_FrontEnd.CreateSystemLinkParty
object frontend UIScene_FrontEnd
)";
// Player 1's tick, as the game's frames make it.
inline const std::string kTick = "body input PlayerInput.PlayerInput DeltaTime=0.016";
inline const std::string kQuit = game_program::kQuit;

// The fixture edition's calls with `world` before their first call and
// `calls` after its last.
inline std::string fixture_calls(const std::string& world, const std::string& calls) {
  return game_program::fixture_calls_with(world) + calls;
}

// Writes the installed settings `config` with the null graphics, the fixture
// calls of `file` and `options`.
inline void write_settings(const runtime::testing::Launcher& l, std::string config, const fs::path& file,
                           const std::string& options = "") {
  if (auto at = config.find("gpu_plugin = \"xenos\""); at != std::string::npos) config.replace(at, 20, "gpu_plugin = \"null\"");
  runtime::testing::write(l.runtime() / "tolva.toml", config + "\nfixture_calls = \"" + file.string() + "\"\n" + options);
}

// The launcher's launch_game against `fake`, with no graphics card list.
inline auto launch_online(const runtime::testing::Launcher& l, const std::shared_ptr<const runtime::App>& app,
                          runtime::GameProcess& process, const vastrel::testing::FakeVastrel& fake) {
  runtime::LaunchServices launch;
  launch.env = l.where().env;
  launch.vastrel_base = fake.url();
  launch.list_gpus = [](const fs::path&) -> std::expected<gpus::RuntimeGpuList, std::string> {
    return std::unexpected(std::string("no list in this test"));
  };
  return runtime::commands::launch_game(app, process, std::nullopt, false, launch);
}

// The first line of the game's output that holds `text`, once it comes;
// empty when none does in time.
inline std::string line_with(const runtime::testing::FakeApp& app, const std::string& text,
                             std::chrono::seconds limit) {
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
      limit);
  return found;
}

inline bool game_ended(const runtime::testing::FakeApp& app) { return game_program::wait_for_game_exit(app); }

// The ISO 8601 time (UTC) `from_now` away.
inline std::string iso_in(std::chrono::seconds from_now) {
  const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

// Another player, a computer of its own on `fake`, signs in as `gamertag`
// and joins the room of `code`. It opens no event channel: the service keeps
// it for the rest of the test. Empty when it joined, else why not.
inline std::string join_from_elsewhere(const vastrel::testing::FakeVastrel& fake, const std::string& gamertag,
                                       const std::string& code) {
  fake.post("/gone", {{"ms", 600000}});
  fake.post("/adopt", {{"on", true}, {"each", true}});
  disc_image::fixture::TempDir elsewhere;
  auto key = vastrel::load_or_create_identity(elsewhere.path());
  if (!key) return key.error();
  vastrel::Vastrel other([url = fake.url()](std::string_view name) -> std::optional<std::string> {
    if (name == "VASTREL_API_URL") return url;
    return std::nullopt;
  });
  if (auto signed_in = other.sign_in(*key, gamertag); !signed_in) return signed_in.error().message;
  auto joined = other.post(rooms::kJoinPath, {{"code", code}}, other.token());
  return joined ? std::string() : "the join failed: " + joined.error().error;
}

// A launcher data folder with the installation's identity, the fixture game
// with its menus built and installed from it, and the game started online.
struct OnlinePlayer {
  runtime::testing::Launcher l;
  std::shared_ptr<runtime::testing::FakeApp> app = std::make_shared<runtime::testing::FakeApp>();
  runtime::GameProcess process;

  void install() {
    use_kit(l);
    install_menus_game(l, app);
    if (::testing::Test::HasFatalFailure()) return;
    // The launcher makes the installation's identity as it signs in.
    auto identity = vastrel::vastrel_identity(l.where().env);
    ASSERT_TRUE(identity) << identity.error().message;
  }

  // `world` before the fixture edition's first call, `calls` after its last;
  // each line of `options` in place of the installed settings' own for its key.
  void start(const vastrel::testing::FakeVastrel& fake, const std::string& world, const std::string& calls,
             const std::string& options = "") {
    const auto file = l.root / "online.calls";
    runtime::testing::write(file, fixture_calls(world, calls));
    std::string config = runtime::testing::read(l.runtime() / "tolva.toml");
    for (std::size_t line = 0; line < options.size();) {
      const std::size_t end = std::min(options.find('\n', line), options.size());
      const std::string key = options.substr(line, options.find(" = ", line) - line);
      if (auto at = config.find("\n" + key + " = "); at != std::string::npos)
        config.erase(at + 1, config.find('\n', at + 1) - at);
      line = end + 1;
    }
    write_settings(l, config, file, options);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("TOLVA_STANDIN_MODULE");
    unsetenv("VASTREL_API_URL");
    auto started = launch_online(l, app, process, fake);
    ASSERT_TRUE(started) << started.error().dump();
  }

  // The first output line of the game that holds `text`, once it comes.
  std::string line_with(const std::string& text) const { return kit_testing::line_with(*app, text, 90s); }
  std::vector<std::string> lines() const { return game_lines(*app); }
  bool ended() const { return game_ended(*app); }
  // Every line, for a failure's message.
  std::string text() const {
    std::string out;
    for (const auto& line : lines()) out += line + "\n";
    return out;
  }
};

}  // namespace tolva::kit_testing
