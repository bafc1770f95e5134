// The launcher's assembly: its managed state and its set-up hook, in a shell
// without windows.
#include <gtest/gtest.h>

#include <fstream>

#include "app/context.h"
#include "app/launcher.h"
#include "commands/state.h"
#include "disc_image/testing/temp_dir.h"
#include "process/supervisor.h"
#include "shell/headless.h"

namespace tolva::app {
namespace {

namespace fs = std::filesystem;
using disc_image::fixture::TempDir;

struct Started {
  explicit Started(const TempDir& dir) {
    commands::Services services;
    services.env = [data = (dir / "data").string(), home = (dir / "home").string()](
                       std::string_view name) -> std::optional<std::string> {
      if (name == "XDG_DATA_HOME") return data;
      if (name == "HOME") return home;
      return std::nullopt;
    };
    auto context = build_context();
    EXPECT_TRUE(context) << context.error();
    shell = std::make_unique<shell::HeadlessShell>(assemble(services), std::move(*context));
  }
  std::unique_ptr<shell::HeadlessShell> shell;
};

TEST(SetUp, RegistersTheFiveStateObjectsWithTheirFirstValuesAndShowsTheLauncher) {
  TempDir dir;
  Started s(dir);
  ASSERT_TRUE(s.shell->setup_result());
  auto app = s.shell->app();
  ASSERT_TRUE(app.state<runtime::GameProcess>());
  EXPECT_FALSE(app.state<runtime::GameProcess>()->running());
  ASSERT_TRUE(app.state<vastrel::Vastrel>());
  ASSERT_TRUE(app.state<VastrelEvents>());
  EXPECT_EQ(app.state<VastrelEvents>()->generation.load(), 0u);
  ASSERT_TRUE(app.state<LastDiagnostic>());
  EXPECT_EQ(app.state<LastDiagnostic>()->get(), std::nullopt);
  ASSERT_TRUE(app.state<updater::UpdateState>());
  EXPECT_EQ(app.state<updater::UpdateState>()->get(), std::nullopt);
  // No runtime folder yet: nothing to recover, and the launcher window opens.
  EXPECT_FALSE(fs::exists(dir / "data/com.dunmere3tolva.launcher/runtime"));
  auto windows = s.shell->windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].label, "main");
  EXPECT_TRUE(windows[0].visible);
  EXPECT_EQ(windows[0].requests, (std::vector<std::string>{"show", "focus"}));
}

TEST(SetUp, PutsBackTheRuntimeFolderThatAnInterruptedReplacementSetAside) {
  TempDir dir;
  const fs::path data = dir / "data/com.dunmere3tolva.launcher";
  fs::create_directories(data / "runtime.old");
  std::ofstream(data / "runtime.old/tolva") << "the game program";
  Started s(dir);
  EXPECT_TRUE(fs::exists(data / "runtime/tolva"));
  EXPECT_FALSE(fs::exists(data / "runtime.old"));
}

}  // namespace
}  // namespace tolva::app
