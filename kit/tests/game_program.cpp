/*
 * Drives the fixture game for the program-level tests: it prepares and installs the game under a
 * Launcher, starts it, and turns the events recorded in the FakeApp's log into lines the tests can
 * search. Installing comes first, because configure edits the tolva.toml in the installed runtime
 * folder. play_calls writes a script and hands over to play, which configures, starts, waits for
 * the exit and collects the output. The Launcher's folders and the FakeApp's log are the state
 * these steps share.
 */
#include "game_program.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "builder/compile.h"
#include "process/start.h"
#include "runtime_status/launch.h"
#include "runtime_status/runtime_install.h"

namespace tolva::game_program {
namespace {

// A game the fixture edition's calls end takes seconds; a loaded machine may
// take minutes. Past this it hangs.
constexpr auto kGameLimit = std::chrono::minutes(4);

bool exited(const std::vector<runtime::testing::Event>& events) {
  return std::ranges::any_of(events, [](const runtime::testing::Event& e) { return e.name == "game-exit"; });
}

}  // namespace

void use_kit(Launcher& l) {
  l.vars["TOLVA_KIT"] = kKit.string();
  l.vars["PATH"] = std::getenv("PATH");
}

// A failed ASSERT returns from this function only, so a test checks HasFatalFailure before it goes
// on to play.
void commands_install(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app) {
  runtime::commands::ProgressToPages progress(app);
  std::atomic<bool> busy{false};
  runtime::commands::BuildServices services{versions::Registry::bundled(), builder::default_host(), &busy};
  auto installed = runtime::commands::install_runtime(l.where(), false, progress, services);
  ASSERT_TRUE(installed) << installed.error().dump() << "\n" << runtime::testing::read(l.work("world") / "build.log");
}

void install_menus_game(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app, bool titled) {
  use_kit(l);
  const auto game = l.make_game();
  // With title data: two achievements.
  if (titled) {
    ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_XEX) + " '" + game.string() + "' --achievements").c_str()), 0);
  }
  ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_MENUS) + " '" + game.string() + "'").c_str()), 0);
  l.set_game_folder(game);
  commands_install(l, app);
}

std::string fixture_calls_with(const std::string& world) {
  std::string script = runtime::testing::read(kKit / "manifests" / "tolva_00000000.calls");
  const auto calls_start = script.find("\nbody ");
  if (calls_start == std::string::npos) throw std::runtime_error("the fixture edition's calls make no call");
  // The match begins at the newline, so + 1 puts the text at the start of the first body line.
  // `world` has to end in a newline of its own, or its last line runs into that call.
  return script.insert(calls_start + 1, world);
}

::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto next = lines.begin();
  for (const auto& text : wanted) {
    next = std::find_if(next, lines.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    if (next == lines.end()) {
      // Every line: a game's log is longer than gtest prints of a container.
      auto failure = ::testing::AssertionFailure() << text << " in order in\n";
      for (const auto& line : lines) failure << line << "\n";
      return failure;
    }
    // Stepping past the match keeps one line from serving two wanted texts: {"a", "a"} needs two
    // lines that hold "a".
    ++next;
  }
  return ::testing::AssertionSuccess();
}

std::ptrdiff_t count_lines(const std::vector<std::string>& lines, const std::string& text) {
  return std::ranges::count_if(lines, [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

void configure(Launcher& l, const std::string& options) {
  auto config = runtime::testing::read(l.runtime() / "tolva.toml");
  auto at = config.find("gpu_plugin = \"xenos\"");
  ASSERT_NE(at, std::string::npos) << config;
  // 20 is the length of the text searched for above. The options land at the very end of the file,
  // so they start with a newline where its last line may be unfinished.
  runtime::testing::write(l.runtime() / "tolva.toml", config.replace(at, 20, "gpu_plugin = \"null\"") + options);
}

bool wait_for_game_exit(const runtime::testing::FakeApp& app) {
  return app.log.wait_for(exited, kGameLimit);
}

// The streams are joined, not interleaved: every stdout line follows every stderr line whenever it
// was written, so in_order tells nothing about timing between the two.
std::vector<std::string> game_lines(const runtime::testing::FakeApp& app) {
  auto lines = app.log.lines("stderr");
  const auto out = app.log.lines("stdout");
  lines.insert(lines.end(), out.begin(), out.end());
  return lines;
}

bool wait_for_game_line(const runtime::testing::FakeApp& app, const std::string& text) {
  auto holds = [&](const runtime::testing::Event& e) {
    return e.name == "game-output" && e.payload["line"].get<std::string>().find(text) != std::string::npos;
  };
  bool found = false;
  app.log.wait_for([&](const std::vector<runtime::testing::Event>& events) {
    found = std::ranges::any_of(events, holds);
    // `found` is set before the exit is looked at, so a line that arrives together with the game's
    // end still counts. The wait stops for either reason, which is why the function returns
    // `found` and not the wait's result.
    return found || exited(events);
  }, kGameLimit);
  return found;
}

std::vector<std::string> play(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app,
                              const std::string& options, bool online) {
  std::vector<std::string> lines;
  configure(l, options);
  // The game writes its desktop entry under the test's data home.
  setenv("XDG_DATA_HOME", (l.root / "data").string().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  runtime::GameProcess process;
  runtime::LaunchServices launch;
  launch.env = l.where().env;
  launch.list_gpus = [](const fs::path&) -> std::expected<gpus::RuntimeGpuList, std::string> {
    return std::unexpected(std::string("no list in this test"));
  };
  auto started = runtime::commands::launch_game(app, process, "ROOM-CODE1", !online, launch);
  EXPECT_TRUE(started) << started.error().dump();
  // An empty result means the game did not start or did not end within the limit.
  if (!started || !wait_for_game_exit(*app)) return lines;
  return game_lines(*app);
}

// The file name is fixed, so a second call with the same Launcher replaces the first service
// description.
std::string stand_in(const Launcher& l, const std::string& toml) {
  const fs::path service = l.root / "vastrel.toml";
  runtime::testing::write(service, toml);
  return "vastrel_stand_in = \"" + service.string() + "\"\n";
}

std::vector<std::string> play_calls(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app,
                                    const std::string& script, const std::string& options, bool online) {
  const auto calls = l.root / "test.calls";
  // kQuit is appended directly, so a script that isn't empty must end in a newline.
  runtime::testing::write(calls, script + kQuit);
  unsetenv("TOLVA_STANDIN_MODULE");
  return play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n" + options, online);
}

}  // namespace tolva::game_program
