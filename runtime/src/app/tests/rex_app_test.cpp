/*
 * Drives the application shell from the command line to shutdown, with no display and a small
 * generated image as the game. The Entry tests run main's body on a scripted application and look
 * at exit codes, arguments and start-up order; the Shell tests use a subclass that records its
 * hooks. Hooks and guest entry write to one journal under a mutex, because the guest entry runs on
 * its own thread. Launching is posted work, so a test that calls OnInitialize itself must run the
 * pending functions before the guest starts. Flags, journal and gate are process-wide, and Shell
 * resets the first two before each test.
 */
#include <algorithm>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "entry.h"
#include "rex/cvar.h"
#include "rex/filesystem.h"
#include "rex/input/input_system.h"
#include "rex/logging.h"
#include "rex/system/kernel_state.h"
#include "rex/testing/cvar_registry.h"
#include "rex/ui/keybinds.h"
#include "rex_app.h"
#include "xex_fixture.h"

namespace {

namespace fs = std::filesystem;

// Owns a fresh folder and removes it with its contents on destruction, also when a fatal check
// leaves the test early. It must not be copied, since the first copy destroyed would delete the
// folder under the other.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "rex_app_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Every test runs in its own process (ctest); this keeps windows off any display.
struct Headless : ::testing::Environment {
  void SetUp() override {
    // The last argument replaces a value already in the environment, so a developer's real display
    // settings do not get through.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};
// The registration runs during static initialization, so SetUp has set the variables before the
// first test touches SDL. GoogleTest takes ownership of the object and deletes it.
const auto* const headless = ::testing::AddGlobalTestEnvironment(new Headless);

std::mutex journal_mutex;
std::vector<std::string> journal;
void Note(std::string what) {
  std::lock_guard lock(journal_mutex);
  journal.push_back(std::move(what));
}
// Returns a copy made under the lock, so that a test can compare it while the guest thread may
// still add notes.
std::vector<std::string> Journal() {
  std::lock_guard lock(journal_mutex);
  return journal;
}

// A test may hold the guest entry until it lets it end.
std::mutex gate_mutex;
// Serves both directions: the entry announces that it has started, and the test announces that the
// gate is open. Both flags are guarded by gate_mutex.
std::condition_variable gate_cv;
bool gate_closed = false;
bool entry_started = false;

extern "C" void app_test_entry(PPCContext&, std::uint8_t*) {
  Note("guest entry");
  std::unique_lock lock(gate_mutex);
  entry_started = true;
  gate_cv.notify_all();
  // With the gate open, as it is by default, the predicate holds at once and the entry returns.
  // Otherwise the wait releases the mutex, which lets the test take it to open the gate.
  gate_cv.wait(lock, [] { return !gate_closed; });
}
// Ties the image's entry address to the function above; the zero entry closes the table.
const rex::PPCFuncMapping kMappings[] = {{0x82000100, app_test_entry}, {0, nullptr}};

rex::PPCImageInfo ImageInfo() {
  rex::PPCImageInfo info;
  info.func_mappings = kMappings;
  return info;
}

// A game's application class that records the hooks it is given.
class TestApp : public rex::ReXApp {
 public:
  explicit TestApp(rex::ui::WindowedAppContext& ctx, std::string_view name = "shelltest")
      : ReXApp(ctx, name, ImageInfo(), "") {
    AddPositionalOption("target");
  }

  using ReXApp::ConstructRuntime;
  using ReXApp::CreateAchievementsOverlay;
  using ReXApp::SetupEnvironment;
  using ReXApp::config_;
  using ReXApp::debug_overlay_;
  using ReXApp::log_sink_;
  using ReXApp::parsed_args_;
  using ReXApp::ppc_info_;
  using ReXApp::resolved_defaults_;
  using ReXApp::shutting_down_;

  // Stays empty until HardExit is called, so a test can tell "no exit" from exit code 0.
  std::optional<int> exit_code;
  // When set, OnFinalizePaths keeps the callback in `resume` and returns nothing, which leaves the
  // start waiting until the test calls it.
  bool defer_paths = false;
  std::function<void(rex::PathConfig)> resume;
  std::string xex_path_override;
  // Both size hooks append here, so one resize event that reaches both leaves two entries.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;

  // Whether the shell logged this message at error level, by its own capture
  // (whose lines carry the log pattern before the message).
  bool LoggedError(std::string_view message) const {
    std::vector<rex::LogEntry> entries;
    // Without a sink there are no entries and the answer is false.
    if (log_sink_) log_sink_->CopyEntries(entries);
    return std::any_of(entries.begin(), entries.end(), [&](const rex::LogEntry& e) {
      return e.level == spdlog::level::err && e.category == "core" && e.text.ends_with(message);
    });
  }

 protected:
  void OnConfigurePaths(rex::PathConfig&) override { Note("OnConfigurePaths"); }
  void OnPostInitLogging() override { Note("OnPostInitLogging"); }
  void OnPreSetup(rex::RuntimeConfig&) override { Note("OnPreSetup"); }
  void OnCreateDialogs(rex::ui::ImGuiDrawer*) override { Note("OnCreateDialogs"); }
  std::optional<rex::PathConfig> OnFinalizePaths(const rex::PathConfig& defaults,
                                                 std::function<void(rex::PathConfig)> r) override {
    Note("OnFinalizePaths");
    if (!defer_paths) return defaults;
    resume = std::move(r);
    return std::nullopt;
  }
  void OnLoadXexImage(std::string& path) override {
    Note("OnLoadXexImage");
    if (!xex_path_override.empty()) path = xex_path_override;
  }
  void OnPostLoadXexImage() override { Note("OnPostLoadXexImage"); }
  void OnPostSetup() override { Note("OnPostSetup"); }
  void OnPreLaunchModule() override { Note("OnPreLaunchModule"); }
  void OnPostLaunchModule(rex::system::XThread*) override { Note("OnPostLaunchModule"); }
  void OnGuestThreadExit(rex::system::XThread*) override { Note("OnGuestThreadExit"); }
  void OnShutdown() override { Note("OnShutdown"); }
  void OnWindowPixelSizeChanged(std::uint32_t w, std::uint32_t h) override { sizes.emplace_back(w, h); }
  void OnWindowResized(std::uint32_t w, std::uint32_t h) override { sizes.emplace_back(w, h); }
  // Only stores the code, so the test goes on after a close and can check it.
  void HardExit(int code) override { exit_code = code; }
};

// Runs main's body with these arguments and the creator given.
int RunMain(std::vector<std::string> args, rex::ui::WindowedAppCreator creator) {
  rex::ui::SetWindowedAppCreator(std::move(creator));
  // The program name must go in before the pointers are taken, as an insertion can move the
  // strings and leave earlier pointers dangling.
  args.insert(args.begin(), "tolva");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // The closing null is not part of the count: one argument gives a count of 2 and three entries
  // in argv.
  argv.push_back(nullptr);
  return rex::RunWindowedApp(static_cast<int>(args.size()), argv.data());
}

// The process's threads, as the kernel counts them.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  // The line reads "Threads:", a tab and the number; substr(8) drops the label and stoi skips the
  // tab. The result is -1 when the file or the line cannot be found.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// An application reduced to main's view of it.
class ScriptedApp : public rex::ui::WindowedApp {
 public:
  // The test owns the script and the application holds a reference, so the results can still be
  // read after RunMain has returned.
  struct Script {
    bool init_ok = true;
    std::optional<int> stored_code;
    std::map<std::string, std::string, std::less<>> seen_args;
    bool late_work_ran_before_destroy = false;
    bool late_work_ran = false;
    // This and the next field start with values the test rejects, so a preparation hook that never
    // ran makes it fail.
    int threads_when_preparing = 0;
    bool timer_when_preparing = true;
  };
  ScriptedApp(rex::ui::WindowedAppContext& ctx, Script& script) : WindowedApp(ctx, "scripted"), s_(script) {
    AddPositionalOption("first");
  }
  void OnPrepareEnvironment() override {
    s_.threads_when_preparing = ThreadCount();
    s_.timer_when_preparing = SDL_WasInit(SDL_INIT_TIMER) != 0;
  }
  bool OnInitialize() override {
    // Recorded before anything else, so the arguments are known even when the start is told to
    // fail.
    s_.seen_args = parsed_args_;
    if (s_.stored_code) app_context_.SetExitCode(*s_.stored_code);
    if (s_.init_ok) {
      // Quit, then post more work that must still run before OnDestroy.
      app_context_.CallInUIThread([this] {
        app_context_.QuitFromUIThread();
        app_context_.CallInUIThread([this] { s_.late_work_ran = true; });
      });
    }
    return s_.init_ok;
  }
  // Takes the value at this moment, so work that ran only after OnDestroy would not count.
  void OnDestroy() override { s_.late_work_ran_before_destroy = s_.late_work_ran; }

 private:
  Script& s_;
};

TEST(Entry, ExitCodeTable) {
  struct Case {
    bool init_ok;
    std::optional<int> stored;
    int want;
  };
  const Case cases[] = {
      {false, std::nullopt, 1},  // failed start
      {false, 0, 0},             // a stored code beats the failure
      {true, std::nullopt, 0},   // the loop's own code
      {true, 3, 3},              // a stored code beats the loop's
  };
  for (const auto& c : cases) {
    ScriptedApp::Script script;
    script.init_ok = c.init_ok;
    script.stored_code = c.stored;
    const int code = RunMain({}, [&](auto& ctx) { return std::make_unique<ScriptedApp>(ctx, script); });
    EXPECT_EQ(code, c.want) << c.init_ok << " " << c.stored.value_or(-1);
    // A failed start posts no work, so there is nothing to check for it.
    if (c.init_ok) {
      EXPECT_TRUE(script.late_work_ran_before_destroy);
    }
  }
}

// setenv beside another thread's getenv is not safe: the application sets
// its environment before main's start-up has started any thread.
TEST(Entry, TheEnvironmentIsPreparedBeforeAnyThreadStarts) {
  ScriptedApp::Script script;
  // The count is compared with this one and not with 1, because the test process may already have
  // threads of its own.
  const int before = ThreadCount();
  ASSERT_GE(before, 1);
  RunMain({"--log_level=warn"}, [&](auto& ctx) { return std::make_unique<ScriptedApp>(ctx, script); });
  EXPECT_EQ(script.threads_when_preparing, before);
  EXPECT_FALSE(script.timer_when_preparing);
}

TEST(Entry, PairsLeftoverArgumentsWithDeclaredNames) {
  ScriptedApp::Script script;
  // The arguments are recorded before the failure is returned, so these runs need no event loop.
  script.init_ok = false;
  auto make = [&](auto& ctx) { return std::make_unique<ScriptedApp>(ctx, script); };
  RunMain({"--log_level=warn", "one", "two", "three"}, make);
  // Only "first" is declared: "one" takes that name, while "two" and "three" have none and are
  // dropped.
  EXPECT_EQ(script.seen_args, (std::map<std::string, std::string, std::less<>>{{"first", "one"}}));
  // A second run shows that arguments do not carry over from the run before.
  RunMain({"--log_level=warn"}, make);
  EXPECT_TRUE(script.seen_args.empty());
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // Each test reads only its own hooks' notes.
      std::lock_guard lock(journal_mutex);
      journal.clear();
    }
    rex::cvar::testing::ResetRegistry();
    // Keeps the default user folder inside the temporary one, away from the real home.
    setenv("XDG_DATA_HOME", (dir.path / "xdg").c_str(), 1);
    ASSERT_TRUE(context.Initialize());
    rex::testing::WriteXex(dir.path / "game" / "default.xex", {});
  }
  // A failed check here returns from this helper alone; the test itself runs on and is reported as
  // failed.
  void Set(std::string_view flag, std::string_view value) { ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)); }
  std::unique_ptr<TestApp> MakeApp(std::string_view name = "shelltest") {
    return std::make_unique<TestApp>(context, name);
  }
  rex::PathConfig GamePaths() {
    rex::PathConfig p;
    p.game_data_root = dir.path / "game";
    p.user_data_root = dir.path / "user";
    return p;
  }
  // Declared before the context, so it is destroyed after it and the folder outlives whatever the
  // context still holds.
  TempDir dir;
  rex::ui::SDLWindowedAppContext context;
  // Configuration files and default logs live beside the executable, outside the temporary folder.
  // Tests that cause files there use an application name of their own and remove them.
  const fs::path exe_dir = rex::filesystem::GetExecutableFolder();
};

TEST_F(Shell, FolderTableWithoutFlags) {
  // The name goes into the user folder, the configuration file and the log file, which is why the
  // checks below look for it.
  auto app = MakeApp("shell_nofl");
  ASSERT_TRUE(app->SetupEnvironment());
  const auto& p = app->resolved_defaults_;
  EXPECT_EQ(p.game_data_root, fs::path());
  EXPECT_EQ(p.user_data_root, dir.path / "xdg" / "shell_nofl");
  EXPECT_EQ(p.update_data_root, fs::path());
  EXPECT_EQ(p.cache_root, dir.path / "xdg" / "shell_nofl" / "cache");
  EXPECT_EQ(p.metadata_root, fs::path());
  EXPECT_EQ(p.config_path, exe_dir / "shell_nofl.toml");
  EXPECT_EQ(app->cache_root(), p.cache_root);
  // Without a log file, logs go to "logs" beside the executable.
  rex::log::core()->warn("to the default log file");
  // The message may still be buffered; flushing puts it on disk before the folder is searched.
  rex::FlushLogging();
  std::vector<fs::path> written;
  for (const auto& item : fs::directory_iterator(exe_dir / "logs"))
    if (item.path().filename().string().starts_with("shell_nofl_")) written.push_back(item.path());
  EXPECT_EQ(written.size(), 1u);
  // A log left here would be found by the next run, which expects exactly one.
  for (const auto& file : written) fs::remove(file);
}

TEST_F(Shell, FolderTableWithFlags) {
  Set("game_data_root", (dir.path / "game").string());
  Set("user_data_root", (dir.path / "user").string());
  Set("update_data_root", (dir.path / "update").string());
  Set("metadata_root", (dir.path / "meta").string());
  Set("log_file", (dir.path / "given.log").string());
  auto app = MakeApp("shell_flags");
  ASSERT_TRUE(app->SetupEnvironment());
  const auto& p = app->resolved_defaults_;
  EXPECT_EQ(p.game_data_root, dir.path / "game");
  EXPECT_EQ(p.user_data_root, dir.path / "user");
  EXPECT_EQ(p.update_data_root, dir.path / "update");
  EXPECT_EQ(p.cache_root, dir.path / "user" / "cache");  // follows the given user folder
  EXPECT_EQ(p.metadata_root, dir.path / "meta");
  rex::log::core()->warn("to the given log file");
  rex::FlushLogging();
  EXPECT_TRUE(fs::exists(dir.path / "given.log"));
  std::error_code ec;
  // The "logs" folder need not exist. With the error code the iterator is then simply at its end,
  // where the other overload would throw.
  for (const auto& item : fs::directory_iterator(exe_dir / "logs", ec))
    EXPECT_FALSE(item.path().filename().string().starts_with("shell_flags_")) << item.path();

  Set("cache_root", (dir.path / "cache").string());
  // The folders are worked out in SetupEnvironment, so the changed flag needs a second
  // application.
  auto second = MakeApp("shell_flags");
  ASSERT_TRUE(second->SetupEnvironment());
  EXPECT_EQ(second->resolved_defaults_.cache_root, dir.path / "cache");
}

TEST_F(Shell, LoadsOnlyTheConfigurationNamedAfterTheApplication) {
  const fs::path mine = exe_dir / "shell_cfg.toml";
  const fs::path other = exe_dir / "shell_other.toml";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // SetupEnvironment reads it.
  std::ofstream(mine) << "gpu_plugin = \"from_config\"\nlog_level = \"debug\"\n";
  std::ofstream(other) << "user_name = \"not me\"\n";
  Set("log_file", (dir.path / "cfg.log").string());
  auto app = MakeApp("shell_cfg");
  ASSERT_TRUE(app->SetupEnvironment());
  // The values are loaded by now; deleting before the checks means that a failed one leaves no
  // files beside the executable.
  fs::remove(mine);
  fs::remove(other);
  EXPECT_EQ(rex::cvar::GetFlagByName("gpu_plugin"), "from_config");
  EXPECT_EQ(rex::cvar::GetFlagByName("user_name"), "");
  std::vector<rex::LogEntry> entries;
  app->log_sink_->CopyEntries(entries);
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries.front().text.find("Loaded config: shell_cfg.toml"), std::string::npos);
}

TEST_F(Shell, TheCommandLineWinsOverTheConfiguration) {
  const fs::path mine = exe_dir / "shell_twice.toml";
  std::ofstream(mine) << "network_mode = \"online\"\ngpu_plugin = \"from_config\"\n";
  std::vector<std::string> args = {"tolva", "--network_mode=system_link", "--log_file=" + (dir.path / "twice.log").string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // Goes through the real argument parser instead of Set, because the test is about values that
  // came from the command line.
  rex::cvar::Init(static_cast<int>(argv.size()), argv.data());
  auto app = MakeApp("shell_twice");
  ASSERT_TRUE(app->SetupEnvironment());
  fs::remove(mine);
  EXPECT_EQ(rex::cvar::GetFlagByName("network_mode"), "system_link") << "the launcher's offline switch stays";
  // The second key is absent from the command line, so its value proves that the file was read and
  // that the check above is a real conflict.
  EXPECT_EQ(rex::cvar::GetFlagByName("gpu_plugin"), "from_config");
}

TEST_F(Shell, VerboseTurnsOnlyInfoIntoTrace) {
  struct Case {
    const char* level;
    spdlog::level::level_enum want;
  };
  // With the verbose flag on, "info" is lowered to trace, but an explicit "debug" stays as it is.
  for (const Case& c : {Case{"info", spdlog::level::trace}, Case{"debug", spdlog::level::debug}}) {
    Set("log_level", c.level);
    Set("log_verbose", "true");
    Set("log_file", (dir.path / "verbose.log").string());
    auto app = MakeApp("shell_verbose");
    ASSERT_TRUE(app->SetupEnvironment());
    EXPECT_EQ(rex::log::core()->level(), c.want) << c.level;
  }
}

TEST_F(Shell, ConstructRuntimeFailures) {
  setenv("REX_NO_MESSAGE_BOXES", "1", 1);
  fs::create_directories(dir.path / "empty" / "sub");
  std::ofstream(dir.path / "disc.iso") << "not a disc";
  rex::testing::XexShape encrypted;
  encrypted.encryption = 1;
  rex::testing::WriteXex(dir.path / "locked" / "default.xex", encrypted);
  struct Case {
    fs::path root;
    std::string xex_path;
    std::string message;
  };
  // An empty xex_path keeps the default image path. The override in the fourth row shows the
  // mapping of guest paths: d:\sub\game.xex becomes sub/game.xex under the game data folder.
  const Case cases[] = {
      {"", "", "--game_data_root was not provided."},
      {dir.path / "missing", "", "--game_data_root does not exist: " + (dir.path / "missing").string()},
      {dir.path / "empty", "", "Entrypoint XEX not found: " + (dir.path / "empty" / "default.xex").string()},
      {dir.path / "empty", "d:\\sub\\game.xex",
       "Entrypoint XEX not found: " + (dir.path / "empty" / "sub" / "game.xex").string()},
      {dir.path / "disc.iso", "", "Failed to load XEX (game:\\default.xex): C000000F"},
      {dir.path / "locked", "", "Failed to load XEX (game:\\default.xex): C00000BB"},
  };
  for (const auto& c : cases) {
    Set("log_file", (dir.path / "construct.log").string());
    // A new application per row keeps the captured messages of one row from satisfying the next.
    auto app = MakeApp("shell_construct");
    ASSERT_TRUE(app->SetupEnvironment());
    app->xex_path_override = c.xex_path;
    rex::PathConfig paths = GamePaths();
    paths.game_data_root = c.root;
    EXPECT_FALSE(app->ConstructRuntime(paths));
    EXPECT_TRUE(app->LoggedError(c.message)) << c.message;
    // A junk image says so before the load fails.
    if (c.root.filename() == "disc.iso")
      EXPECT_TRUE(app->LoggedError("The game data " + c.root.string() +
                                   " cannot be read: it is not an Xbox 360 disc image or a game folder"));
  }

  // The C run-time heap, when the image asks for one.
  Set("rexcrt_heap_size_mb", "0");
  auto app = MakeApp("shell_construct");
  ASSERT_TRUE(app->SetupEnvironment());
  // Changed after SetupEnvironment and before ConstructRuntime, which acts on it: a heap of 0 MB
  // fails, while 16 MB with the same game folder succeeds.
  app->ppc_info_.rexcrt_heap = true;
  EXPECT_FALSE(app->ConstructRuntime(GamePaths()));
  EXPECT_TRUE(app->LoggedError("Failed to initialize rexcrt heap"));
  Set("rexcrt_heap_size_mb", "16");
  auto good = MakeApp("shell_construct");
  ASSERT_TRUE(good->SetupEnvironment());
  good->ppc_info_.rexcrt_heap = true;
  EXPECT_TRUE(good->ConstructRuntime(GamePaths()));
  EXPECT_EQ(good->runtime()->kernel_state()->title_id(), 0x4D5307E6u);
  EXPECT_EQ(good->game_data_root(), dir.path / "game");
}

TEST_F(Shell, LaunchSequenceRunsInOrderAndEndsWhenTheModuleDoes) {
  Set("game_data_root", (dir.path / "game").string());
  Set("user_data_root", (dir.path / "user").string());
  Set("gpu_plugin", "null");
  Set("log_file", (dir.path / "launch.log").string());
  // Nothing here asks for a quit: RunMain returns because the guest entry ends and the shell then
  // leaves its loop.
  const int code = RunMain({}, [](auto& ctx) { return std::make_unique<TestApp>(ctx, "shell_launch"); });
  EXPECT_EQ(code, 0);
  // Comparing the whole list also catches a hook that runs twice. The guest's note must follow
  // OnPostLaunchModule although it comes from another thread.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"OnConfigurePaths", "OnPostInitLogging", "OnPreSetup",
                                                 "OnCreateDialogs", "OnFinalizePaths", "OnLoadXexImage",
                                                 "OnPostLoadXexImage", "OnPostSetup", "OnPreLaunchModule",
                                                 "OnPostLaunchModule", "guest entry", "OnGuestThreadExit",
                                                 "OnShutdown"}));
}

TEST_F(Shell, OverlaysToggleAndTheResumeCallbackBuildsTheRuntimeLater) {
  Set("game_data_root", (dir.path / "game").string());
  Set("gpu_plugin", "null");
  Set("log_file", (dir.path / "overlay.log").string());
  auto app = MakeApp("shell_overlay");
  app->defer_paths = true;
  // With the paths deferred, the window and its overlays exist while the runtime does not, and the
  // checks below rely on that state.
  ASSERT_TRUE(app->OnInitialize());
  EXPECT_EQ(app->window()->title(), "shell_overlay [rexglue-v0.10.0-RelWithDebInfo]");
  EXPECT_EQ(app->runtime(), nullptr);
  EXPECT_EQ(app->CreateAchievementsOverlay(), nullptr);  // no runtime yet

  rex::ui::KeyEvent f3;
  f3.key = *rex::ui::KeyFromName("F3");
  rex::ui::ProcessKeyEvent(f3);
  ASSERT_NE(app->debug_overlay_, nullptr);
  EXPECT_FALSE(app->debug_overlay_->has_provider());
  // The provider is handed over while the overlay is open, so it has to reach the existing overlay
  // and not just the next one created.
  app->SetGuestFrameStats([] { return rex::ui::FrameStats{60, 16.6, 1}; });
  EXPECT_TRUE(app->debug_overlay_->has_provider());
  rex::ui::ProcessKeyEvent(f3);
  EXPECT_EQ(app->debug_overlay_, nullptr);

  // Exact texts switch full screen; "TRUE" counts as off.
  Set("fullscreen", "true");
  EXPECT_TRUE(app->window()->IsFullscreen());
  Set("fullscreen", "TRUE");
  EXPECT_FALSE(app->window()->IsFullscreen());

  ASSERT_TRUE(app->resume);
  app->resume(GamePaths());
  ASSERT_NE(app->runtime(), nullptr);
  EXPECT_NE(app->CreateAchievementsOverlay(), nullptr);

  // The guest gets input unless an overlay is open and ImGui wants the mouse.
  rex::input::InputSystem* input = app->runtime()->input_system();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->window(), app->window());
  EXPECT_TRUE(input->IsActive());
  rex::ui::KeyEvent backtick;
  backtick.key = *rex::ui::KeyFromName("Backtick");
  rex::ui::ProcessKeyEvent(backtick);
  EXPECT_TRUE(input->IsActive());  // open, but the mouse is not over it
  rex::ui::MouseEvent over;
  over.x = 100;
  over.y = 100;
  static_cast<rex::ui::WindowInputListener*>(app->imgui_drawer())->OnMouseMove(over);
  // ImGui works out whether it wants the mouse at the start of a frame, from the windows it
  // already knows, so the move takes effect only after some frames are painted.
  for (int i = 0; i < 3; ++i) app->window()->presenter()->Paint(*app->window());
  EXPECT_FALSE(input->IsActive());
  rex::ui::ProcessKeyEvent(backtick);
  EXPECT_TRUE(input->IsActive());
  context.ExecutePendingFunctionsFromUIThread();  // the posted launch step
  app->OnDestroy();
  EXPECT_EQ(app->window(), nullptr);
  EXPECT_EQ(app->runtime(), nullptr);
}

TEST_F(Shell, ResumeAfterClosingDoesNothingAndClosingExitsWithTheStoredCode) {
  Set("game_data_root", (dir.path / "game").string());
  Set("log_file", (dir.path / "close.log").string());
  auto app = MakeApp("shell_close");
  app->defer_paths = true;
  ASSERT_TRUE(app->OnInitialize());
  // Stored before the close, because closing passes the stored code to HardExit.
  context.SetExitCode(7);
  app->window()->RequestClose();
  EXPECT_EQ(app->exit_code, 7);
  EXPECT_TRUE(app->shutting_down_);
  // The callback outlives the window here, as it would if the player closed the window while the
  // paths were still being chosen.
  app->resume(GamePaths());
  EXPECT_EQ(app->runtime(), nullptr);

  // A resize after the window closed (no actual state) reports 0 by 0 to both hooks.
  app->sizes.clear();
  rex::ui::UIEvent e{app->window()};
  static_cast<rex::ui::WindowListener*>(app.get())->OnResize(e);
  EXPECT_EQ(app->sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {0, 0}}));
  app->OnDestroy();
}

TEST_F(Shell, AModuleEndingAfterTheWindowClosedPostsNoQuit) {
  Set("game_data_root", (dir.path / "game").string());
  Set("log_file", (dir.path / "late.log").string());
  {
    std::lock_guard lock(gate_mutex);
    // Must be closed before the launch step runs, or the entry could end before the window is
    // closed.
    gate_closed = true;
  }
  auto app = MakeApp("shell_late");
  ASSERT_TRUE(app->OnInitialize());
  context.ExecutePendingFunctionsFromUIThread();  // the posted launch step
  {
    std::unique_lock lock(gate_mutex);
    // Makes sure that the module thread is inside the guest entry when the window closes. The flag
    // covers the case where the notification came before this wait.
    gate_cv.wait(lock, [] { return entry_started; });
  }
  app->window()->RequestClose();
  EXPECT_EQ(app->exit_code, 0);
  {
    std::lock_guard lock(gate_mutex);
    // The gate has to open before OnDestroy, which joins the module thread and would otherwise
    // wait for it forever.
    gate_closed = false;
  }
  gate_cv.notify_all();
  app->OnDestroy();  // joins the module thread
  // Runs whatever the ending module may have posted, so that a late quit would show in the next
  // check.
  context.ExecutePendingFunctionsFromUIThread();
  EXPECT_FALSE(context.HasQuitFromUIThread());
  // The module thread ends while OnDestroy runs, so its note may come before or after OnShutdown.
  EXPECT_EQ(std::ranges::count(Journal(), std::string("OnGuestThreadExit")), 1);
}

TEST_F(Shell, AnImageWithoutItsEntryCodeFailsToLaunchAndQuits) {
  Set("game_data_root", (dir.path / "game").string());
  Set("log_file", (dir.path / "nolaunch.log").string());
  auto app = MakeApp("shell_nolaunch");
  // The image itself stays valid and loads; only the code for its entry is taken away, so the
  // failure comes at launch.
  app->ppc_info_.func_mappings = nullptr;
  ASSERT_TRUE(app->OnInitialize());
  // Launching is posted and not done inside OnInitialize, so nothing has failed yet.
  EXPECT_FALSE(context.HasQuitFromUIThread());
  context.ExecutePendingFunctionsFromUIThread();  // the posted launch step
  EXPECT_TRUE(app->LoggedError("Failed to launch module"));
  EXPECT_TRUE(context.HasQuitFromUIThread());
  app->OnDestroy();
}

}  // namespace
