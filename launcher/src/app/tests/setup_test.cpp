// The launcher's assembly: its managed state and its set-up hook, in a shell
// without windows.
#include <gtest/gtest.h>

#include <fstream>

#include "app/context.h"
#include "app/launcher.h"
#include "commands/table.h"
#include "diagnostics/bodies.h"
#include "disc_image/testing/temp_dir.h"
#include "process/supervisor.h"
#include "shell/headless.h"
#include "updater/updater.h"
#include "vastrel/event_generation.h"
#include "vastrel/vastrel.h"

namespace tolva::app {
namespace {

namespace fs = std::filesystem;
using disc_image::fixture::TempDir;

// A launcher on the test's own folder, without windows on a screen. Building one already runs the
// set-up hook, so a test writes whatever the hook should find before it declares this. Declare the
// TempDir first: locals are destroyed in reverse order, so the shell is gone before its folder.
struct Started {
  explicit Started(const TempDir& dir) {
    commands::Services services;
    // Every name but these two reads as unset, so variables of the machine running the test do not
    // come in through the services. The paths are captured as strings of their own, not as a
    // reference to the folder object.
    services.env = [data = (dir / "data").string(), home = (dir / "home").string()](
                       std::string_view name) -> std::optional<std::string> {
      if (name == "XDG_DATA_HOME") return data;
      if (name == "HOME") return home;
      return std::nullopt;
    };
    auto context = build_context();
    EXPECT_TRUE(context) << context.error();
    auto builder = assemble(services);
    // The same folder that lies below XDG_DATA_HOME above; the tests spell this path out again, so
    // all of them change together.
    builder.data_dir(dir / "data/com.dunmere3tolva.launcher");
    shell = std::make_unique<shell::HeadlessShell>(std::move(builder), std::move(*context));
  }
  std::unique_ptr<shell::HeadlessShell> shell;
};

TEST(SetUp, RegistersTheFiveStateObjectsAndOpensTheStartsUpdateCheck) {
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
  // No pending update: the start's check holds the state, in its own window.
  EXPECT_EQ(app.state<updater::UpdateState>()->get(),
            (updater::PendingUpdate{.from = "0.6.14", .to = "", .notes = {}, .phase = updater::UpdatePhase::check}));
  // No runtime folder yet: nothing to recover.
  EXPECT_FALSE(fs::exists(dir / "data/com.dunmere3tolva.launcher/runtime"));
  auto windows = s.shell->windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].label, "main");
  EXPECT_FALSE(windows[0].visible);
  EXPECT_EQ(windows[1].label, "update");
  EXPECT_TRUE(windows[1].visible);
  // The whole list is compared, so a second event during set-up fails here too.
  EXPECT_EQ(s.shell->events(), (std::vector<std::pair<std::string, nlohmann::ordered_json>>{{"update-phase", "check"}}));

  // The page ends the check: the launcher window shows.
  auto ended = s.shell->invoke("end_update_check", nlohmann::json::object());
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->value, true);
  // The list is a copy taken at the time of the call and has to be fetched again to show the
  // change.
  windows = s.shell->windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(windows[0].visible);
  EXPECT_EQ(app.state<updater::UpdateState>()->get(), std::nullopt);
}

TEST(SetUp, ResumesAnUpdateOfTheRunningVersionInsteadOfChecking) {
  TempDir dir;
  const fs::path data = dir / "data/com.dunmere3tolva.launcher";
  fs::create_directories(data);
  // The unnamed stream closes at the end of this statement, so the record is complete on disk
  // before the launcher starts. Its "to", 0.6.14, equals the running version that the test above
  // sees as "from".
  std::ofstream(data / "update-pending.json") << R"({"from":"0.6.13","to":"0.6.14","notes":["Faster"],"phase":"game"})";
  Started s(dir);
  auto app = s.shell->app();
  EXPECT_EQ(app.state<updater::UpdateState>()->get(),
            (updater::PendingUpdate{.from = "0.6.13", .to = "0.6.14", .notes = {"Faster"},
                                    .phase = updater::UpdatePhase::game}));
  // A started check would have sent update-phase, as in the test above.
  EXPECT_TRUE(s.shell->events().empty());
  EXPECT_EQ(s.shell->windows().size(), 2u);
  // Set-up reads the record but leaves it in place while the update is in its game phase.
  EXPECT_TRUE(fs::exists(data / "update-pending.json"));
}

TEST(SetUp, PutsBackTheRuntimeFolderThatAnInterruptedReplacementSetAside) {
  TempDir dir;
  const fs::path data = dir / "data/com.dunmere3tolva.launcher";
  // Only the set-aside folder exists, with no runtime beside it.
  fs::create_directories(data / "runtime.old");
  std::ofstream(data / "runtime.old/tolva") << "the game program";
  Started s(dir);
  EXPECT_TRUE(fs::exists(data / "runtime/tolva"));
  // The folder was moved, not copied.
  EXPECT_FALSE(fs::exists(data / "runtime.old"));
}

}  // namespace
}  // namespace tolva::app
