/*
 * Plays a game that asks for one restart against a headless shell, then checks what the pages were
 * sent and what was asked of the main window. The sink under test is wrapped in one that notes
 * when its exit handler has returned. The test waits for that note before it reads the shell's
 * records.
 */
#include "process/shell_app.h"

#include <gtest/gtest.h>

#include "process/supervisor.h"
#include "process/tests/fake_game.h"
#include "process/tests/recorder.h"
#include "settings/tests/fixture.h"
#include "shell/headless.h"

namespace tolva::runtime {
namespace {

namespace fs = std::filesystem;
using settings::testing::TempDir;

shell::Context context_with_main() {
  shell::Context c;
  c.package = shell::PackageInfo{"Tolva Launcher", "0.6.14", *shell::parse_version("0.6.14"),
                                 "com.dunmere3tolva.launcher", "", "tolva-launcher"};
  shell::WindowOptions main;
  main.label = "main";
  c.windows.push_back(main);
  return c;
}

// The launcher's sink, telling the test when the end has been handled whole.
class Handled final : public GameEvents {
 public:
  explicit Handled(std::shared_ptr<const App> app) : inner_(std::move(app)) {}
  // The inner sink goes first. Its game-exit event goes out before the window is restored, so
  // waiting for that event alone could read the window too early; "handled" is logged after both.
  void exit(const ExitInfo& info) override {
    inner_.exit(info);
    log.add("handled", nullptr);
  }
  void output(OutputLine line) override { inner_.output(std::move(line)); }
  void restart() override { inner_.restart(); }
  testing::EventLog log;

 private:
  AppEvents inner_;
};

TEST(ShellApp, TheGameReachesThePagesAndBringsTheMinimizedWindowBack) {
  shell::HeadlessShell shell(shell::Builder{}, context_with_main());
  ASSERT_TRUE(shell.setup_result()) << shell.setup_result().error();
  shell.set_window_state("main", true, false);

  TempDir dir;
  const auto runtime = dir / "runtime";
  // The first run finds no file "again", creates it and exits with 75, which asks for a restart.
  // The second finds it and exits with 0.
  tolva::testing::write_program(runtime / "tolva",
                                "echo hello; [ -e again ] && exit 0; touch again; exit 75");
  auto events = std::make_shared<Handled>(shell_app(shell.app()));
  GameProcess process;
  ASSERT_TRUE(process.launch_with(events, {runtime, dir / "saves", dir / "cache", std::nullopt}, {}, {}));
  ASSERT_TRUE(events->log.wait_for_count("handled", 1));

  std::vector<std::string> seen;
  for (const auto& [name, payload] : shell.events()) seen.push_back(name + " " + payload.dump());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"(game-output {"stream":"stdout","line":"hello"})",
                      "game-restart null",
                      R"(game-output {"stream":"stdout","line":"hello"})",
                      R"(game-exit {"code":0,"success":true})",
                  }));
  auto windows = shell.windows();
  ASSERT_EQ(windows.size(), 1u);
  // One pair of requests for two runs: the restart leaves the window alone, and the final end
  // restores it.
  EXPECT_EQ(windows[0].requests, (std::vector<std::string>{"unminimize", "focus"}));
  EXPECT_FALSE(windows[0].minimized);
}

}  // namespace
}  // namespace tolva::runtime
