/*
 * Drives start_runtime and play from stored settings down to a shell script in the game's place,
 * and checks launch_args on its own. The script writes its arguments and environment into the
 * runtime folder, and the tests read those files once the game-exit event has come. Launches
 * within one test share the process object and the event log, so an end is waited for by its
 * running total. Where the game has to be still running, a named pipe called gate holds the script
 * until the test writes a line to it.
 */
#include "process/start.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "process/tests/fake_game.h"
#include "process/tests/recorder.h"
#include "settings/settings.h"
#include "settings/tests/fixture.h"

namespace tolva::runtime {
namespace {

namespace fs = std::filesystem;
using settings::testing::env_of;
using settings::testing::read_file;
using settings::testing::TempDir;
using settings::testing::write_file;
using testing::FakeApp;
using tolva::testing::write_program;

// Card aa is the integrated one and the automatic choice, bb the NVIDIA one. A test picks one of
// them, or "zz", which is not in the list.
constexpr std::string_view kTwoCards =
    R"({"devices":[{"name":"Intel(R) UHD Graphics","uuid":"aa","type":"integrated","vendorId":32902},)"
    R"({"name":"NVIDIA GeForce RTX 3060","uuid":"bb","type":"discrete","vendorId":4318}],"automatic":"aa"})";

// A final line feed adds no empty line at the end, so "x\nx\n" gives two lines. listings() counts
// on that.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::ranges::find(lines, line) != lines.end();
}

bool has_prefix(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(prefix); });
}

class StartRuntime : public ::testing::Test {
 protected:
  // The environment given to the services holds just these two variables, so the settings and data
  // paths resolve inside the temporary folder. The driver file is only named here: it does not
  // exist until a test writes it, which is how a test switches the NVIDIA driver on.
  StartRuntime() {
    services.env = env_of({{"XDG_DATA_HOME", (dir / "data").string()}, {"HOME", (dir / "home").string()}});
    services.nvidia_icd = dir / "nvidia_icd.json";
    // Lists the cards of the file "gpus" when there is one; otherwise
    // records how it was started.
    write_program(runtime / "tolva",
                  "if [ \"$1\" = --list_gpus=true ]; then echo x >> listings; cat gpus 2>/dev/null; exit 0; fi\n"
                  "if [ -p gate ]; then read x < gate; fi\n"
                  "printf '%s\\n' \"$@\" > args; env > env; exit 0");
  }

  // Stores the saves folder from the member as it is now, so a test that changes saves must call
  // this again. A failed ASSERT returns from this helper only; the test itself runs on.
  void set_settings(std::optional<std::string> gpu, bool minimize = false) {
    auto paths = settings::settings_paths(services.env);
    ASSERT_TRUE(paths);
    settings::Settings s;
    s.game_folder = (dir / "game").string();
    s.gpu = std::move(gpu);
    s.minimize_while_playing = minimize;
    ASSERT_TRUE(paths->save(s));
    ASSERT_TRUE(paths->set_saves_folder(saves));
  }

  // Starts the game and waits for its end.
  std::expected<void, LaunchError> start(const std::vector<std::string>& extra = {}) {
    auto started = start_runtime(app, process, extra, services);
    if (started) {
      // The counter moves on only for a game that started. The log keeps the ends of earlier
      // games, so the third successful start waits for three; counting a refused start would wait
      // for an end that does not come.
      EXPECT_TRUE(app->log.wait_for_count("game-exit", ++exits));
    }
    return started;
  }

  // Each run overwrites args and env, so these show the latest game. The script prints one
  // argument per line, which keeps an argument containing spaces in one piece.
  std::vector<std::string> args() const { return lines_of(read_file(runtime / "args")); }
  std::vector<std::string> env() const { return lines_of(read_file(runtime / "env")); }
  // The script appends one line per listing, so this is the total over the whole test.
  int listings() const { return static_cast<int>(lines_of(read_file(runtime / "listings")).size()); }

  // Members are built in this order. The paths below derive from dir, so it has to stay first.
  TempDir dir;
  fs::path data = dir / "data/com.dunmere3tolva.launcher";
  fs::path runtime = data / "runtime";
  fs::path saves = dir / "saves";
  LaunchServices services;
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  GameProcess process;
  std::size_t exits = 0;
};

TEST_F(StartRuntime, WithoutAChosenCardNothingIsListedAndOffloadFollowsTheDriver) {
  set_settings(std::nullopt);
  for (bool driver : {false, true}) {
    // The driver file stays once written, so the pass without it has to come first.
    if (driver) write_file(services.nvidia_icd, "{}");
    ASSERT_TRUE(start({"--kitobj046_only=true", "--fullscreen=false"}));
    EXPECT_EQ(args(), (std::vector<std::string>{"--game_data_root=" + (dir / "game").string(),
                                                "--user_data_root=" + saves.string(),
                                                "--cache_root=" + (data / "cache").string(),
                                                "--kitobj046_only=true", "--fullscreen=false"}));
    EXPECT_EQ(has_line(env(), "__NV_PRIME_RENDER_OFFLOAD=1"), driver);
    EXPECT_TRUE(has_line(env(), "TOLVA_LAUNCHER=1"));
  }
  // Two games were started and neither asked for the card list, as no card was chosen.
  EXPECT_EQ(listings(), 0);
  EXPECT_TRUE(fs::is_directory(saves));
  EXPECT_TRUE(fs::is_directory(data / "cache"));
}

TEST_F(StartRuntime, AListedCardIsPassedAndItsVendorDecidesOffload) {
  write_file(runtime / "gpus", std::string(kTwoCards) + "\n");
  // The driver is present for both cards, so only the vendor of the chosen card can make the
  // difference: bb gets the offload variables and aa does not.
  write_file(services.nvidia_icd, "{}");
  struct Case {
    std::string chosen;
    bool offload;
  };
  for (const auto& c : {Case{"bb", true}, Case{"aa", false}}) {
    set_settings(c.chosen);
    ASSERT_TRUE(start());
    EXPECT_TRUE(has_line(args(), "--vulkan_device_uuid=" + c.chosen));
    EXPECT_EQ(has_prefix(env(), "__NV_PRIME_RENDER_OFFLOAD="), c.offload) << c.chosen;
    EXPECT_EQ(has_prefix(env(), "VK_DRIVER_FILES="), c.offload) << c.chosen;
  }
  // One listing for each of the two starts; the result of the first is not reused.
  EXPECT_EQ(listings(), 2);
  EXPECT_EQ(std::ranges::count(app->log.names(), "gpu-missing"), 0);
}

TEST_F(StartRuntime, ACardThatIsGoneIsToldOnceAndTheGameStartsOnTheAutomaticOne) {
  write_file(runtime / "gpus", std::string(kTwoCards) + "\n");
  set_settings("zz");
  ASSERT_TRUE(start());
  EXPECT_FALSE(has_prefix(args(), "--vulkan_device_uuid="));
  auto names = app->log.names();
  EXPECT_EQ(std::ranges::count(names, "gpu-missing"), 1);
  // The notice comes ahead of everything the game itself causes, so it stands first in the log.
  EXPECT_EQ(names.front(), "gpu-missing");
  EXPECT_TRUE(app->log.events().front().payload.is_null());
}

TEST_F(StartRuntime, AChosenCardIsTrustedWhenTheListingFails) {
  // The script still exits with 0 here, but prints nothing. An empty answer does not prove the
  // card gone, so zz is passed on and no notice is sent; with a list that lacks zz the argument is
  // dropped instead.
  set_settings("zz");  // no "gpus" file: the program lists nothing
  ASSERT_TRUE(start());
  EXPECT_TRUE(has_line(args(), "--vulkan_device_uuid=zz"));
  EXPECT_EQ(listings(), 1);
  EXPECT_EQ(std::ranges::count(app->log.names(), "gpu-missing"), 0);

  fs::remove(runtime / "tolva");
  EXPECT_EQ(start().error(), LaunchError::runtime_missing());
}

TEST_F(StartRuntime, ALaunchRefusedForARunningGameStillPreparesAndLists) {
  ASSERT_EQ(::mkfifo((runtime / "gate").c_str(), 0600), 0);
  set_settings(std::nullopt);
  // Called directly because start() would wait for an end that cannot come while the gate is shut.
  // No card is chosen, so this launch adds no listing to the count below.
  ASSERT_TRUE(start_runtime(app, process, {}, services));

  write_file(runtime / "gpus", std::string(kTwoCards) + "\n");
  set_settings("zz");
  // Removed so that its return shows the refused launch got as far as preparing the folders. The
  // listing works beside the running game because the script answers it before it looks at the
  // gate.
  fs::remove_all(saves);
  EXPECT_EQ(start_runtime(app, process, {}, services).error(), LaunchError::already_running());
  EXPECT_TRUE(fs::is_directory(saves));
  EXPECT_EQ(listings(), 1);
  EXPECT_EQ(std::ranges::count(app->log.names(), "gpu-missing"), 1);

  // Opening a pipe for writing blocks until a reader has it open, so the script is at the gate
  // once this returns. The line feed in "go\n" is what ends its read.
  int gate = ::open((runtime / "gate").c_str(), O_WRONLY);
  ASSERT_GE(gate, 0);
  ASSERT_EQ(::write(gate, "go\n", 3), 3);
  ::close(gate);
  EXPECT_TRUE(app->log.wait_for_exit());
}

TEST_F(StartRuntime, ASavesFolderThatCannotBeMadeStopsTheLaunch) {
  set_settings(std::nullopt);
  write_file(dir / "file", "not a folder");
  // The parent is a regular file, so no folder can be created beneath it. The settings are stored
  // a second time to carry the new path.
  saves = dir / "file/saves";
  set_settings(std::nullopt);
  auto refused = start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, LaunchError::Kind::saves_unavailable);
  EXPECT_TRUE(refused.error().detail.starts_with("Io(\"" + saves.string() + ": ")) << refused.error().detail;
  // The script writes args on every normal run, so a missing file means the game was not started.
  EXPECT_FALSE(fs::exists(runtime / "args"));

}

TEST_F(StartRuntime, FailuresBeforeTheSavesAreStartFailed) {
  set_settings(std::nullopt);
  // The unclosed array makes the file invalid TOML, and the launch stops on it before the game
  // runs.
  write_file(runtime / "tolva.toml", "render_resolution = [\n");
  auto refused = start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, LaunchError::Kind::start_failed);
  EXPECT_FALSE(refused.error().detail.empty());

  // With neither XDG_DATA_HOME nor HOME there is no data folder to resolve. The expected detail is
  // the very error data_dir gives for the same environment.
  services.env = env_of({});
  refused = start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), LaunchError::start_failed(settings::data_dir(services.env).error()));
  EXPECT_FALSE(fs::exists(runtime / "args"));
}

// The rows fix the length at 8 to 16: 8 and 16 pass, 7 and 17 are refused. Letters, digits and
// hyphens pass. The rows with a space, an underscore or an accented letter are within the length,
// so it is the character that gets them refused.
TEST(LaunchArgs, FollowsTheJoinCodeRule) {
  struct Case {
    std::optional<std::string> code;
    bool offline;
    std::optional<std::vector<std::string>> want;  // none: refused
  };
  const Case cases[] = {
      {"ABCD-1234", false, {{"--vastrel_join_code=ABCD-1234"}}},
      {"abcd1234", false, {{"--vastrel_join_code=abcd1234"}}},  // case kept
      {"abcdefgh12345678", false, {{"--vastrel_join_code=abcdefgh12345678"}}},
      {"--------", true, {{"--vastrel_join_code=--------", "--network_mode=system_link"}}},
      {std::nullopt, true, {{"--network_mode=system_link"}}},
      {std::nullopt, false, {{}}},
      {"ABC-123", false, std::nullopt},           // 7
      {"abcdefgh123456789", false, std::nullopt},  // 17
      {"", false, std::nullopt},
      {"ABCD 1234", false, std::nullopt},
      {"ABCD_1234", false, std::nullopt},
      {"ABCDÉ123", false, std::nullopt},
      {" ABCD-1234", true, std::nullopt},  // not trimmed
  };
  for (const auto& c : cases) {
    auto args = launch_args(c.code, c.offline);
    if (c.want) {
      ASSERT_TRUE(args) << *c.code;
      EXPECT_EQ(*args, *c.want);
    } else {
      ASSERT_FALSE(args) << *c.code;
      // The refused code is quoted back unchanged, leading space included. The dereference holds
      // because every refused row has a code.
      EXPECT_EQ(args.error(), LaunchError::start_failed("not a room code: " + *c.code));
    }
  }
}

TEST_F(StartRuntime, PlayMinimizesTheLauncherWhileTheGameRunsWhenAsked) {
  // One pipe serves both passes: opening and closing it does not use it up, so the second game
  // blocks on it again.
  ASSERT_EQ(::mkfifo((runtime / "gate").c_str(), 0600), 0);
  for (bool minimize : {true, false}) {
    set_settings(std::nullopt, minimize);
    auto before = app->requests().size();
    ASSERT_TRUE(play(app, process, {"--network_mode=system_link"}, services));
    // Checked while the game is held at the gate, so the minimizing is already done when play
    // returns.
    EXPECT_EQ(app->minimized(), minimize);
    int gate = ::open((runtime / "gate").c_str(), O_WRONLY);
    ASSERT_GE(gate, 0);
    ASSERT_EQ(::write(gate, "go\n", 3), 3);
    ::close(gate);
    EXPECT_TRUE(app->log.wait_for_count("game-exit", ++exits));
    if (minimize) {
      // The window is restored after game-exit has been sent, so that event alone is not enough to
      // wait for. Three more requests than before means minimize, unminimize and focus have all
      // arrived.
      EXPECT_TRUE(app->wait_window([&](const testing::WindowState& w) { return w.requests.size() >= before + 3; }));
    }
    auto requests = app->requests();
    // Drops the requests of the earlier pass and leaves only this game's.
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
    const std::vector<std::string> want = minimize ? std::vector<std::string>{"minimize", "unminimize", "focus"}
                                                   : std::vector<std::string>{};
    EXPECT_EQ(requests, want);
    EXPECT_EQ(args().back(), "--network_mode=system_link");
  }
}

TEST_F(StartRuntime, ARoomCodeTheGameNeverTookGoesWithTheGame) {
  ASSERT_EQ(::mkfifo((runtime / "gate").c_str(), 0600), 0);
  set_settings(std::nullopt);
  ASSERT_TRUE(play(app, process, {}, services));
  ASSERT_TRUE(process.running());
  // The script does not read this file, so the request is still lying there when the game ends,
  // and its removal has to be the launcher's doing.
  write_file(saves / kJoinRequestFile, "ABCD-1234");  // Join, while the game is in a match
  int gate = ::open((runtime / "gate").c_str(), O_WRONLY);
  ASSERT_GE(gate, 0);
  ASSERT_EQ(::write(gate, "go\n", 3), 3);
  ::close(gate);
  EXPECT_TRUE(app->log.wait_for_count("game-exit", ++exits));
  EXPECT_FALSE(fs::exists(saves / kJoinRequestFile));
  EXPECT_TRUE(fs::exists(saves)) << "only the request goes";
}

TEST_F(StartRuntime, PlayLeavesTheLauncherShownAfterAGameThatEndedAtOnce) {
  set_settings(std::nullopt, true);
  // The game's end can come before or after play minimizes the window. Twenty rounds give both
  // orders a chance, and in either case the window must end up shown.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(play(app, process, {}, services));
    EXPECT_TRUE(app->log.wait_for_count("game-exit", ++exits));
    EXPECT_TRUE(app->wait_window([](const testing::WindowState& w) { return !w.minimized; }));
  }
}

TEST_F(StartRuntime, PlayHandsTheGameTheLaunchersServiceAddressAndTitleIdUnchanged) {
  set_settings(std::nullopt);
  // The address holds a space and a semicolon. Finding it whole on one line of args shows it
  // arrived as a single argument, neither split nor read by a shell. The second pass has no
  // address and no title id, and then neither argument may appear.
  for (std::optional<std::string> base : {std::optional<std::string>("http://127.0.0.1:9/v1 ;x"), std::optional<std::string>()}) {
    services.vastrel_base = base;
    services.title_id = base ? std::optional<std::string>("5A10C0DE") : std::nullopt;
    ASSERT_TRUE(play(app, process, {"--network_mode=system_link"}, services));
    EXPECT_TRUE(app->log.wait_for_count("game-exit", ++exits));
    EXPECT_TRUE(has_line(args(), "--network_mode=system_link"));
    if (base) {
      EXPECT_TRUE(has_line(args(), "--vastrel_api_url=" + *base));
      EXPECT_TRUE(has_line(args(), "--vastrel_title_id=5A10C0DE"));
    } else {
      EXPECT_FALSE(has_prefix(args(), "--vastrel_api_url="));
      EXPECT_FALSE(has_prefix(args(), "--vastrel_title_id="));
    }
  }
}

TEST_F(StartRuntime, PlayTouchesNoWindowWhenTheStartIsRefused) {
  set_settings(std::nullopt, true);
  fs::remove(runtime / "tolva");
  EXPECT_EQ(play(app, process, {}, services).error(), LaunchError::runtime_missing());
  // Minimizing is switched on, so an empty list shows the window is touched only after a start
  // that succeeded.
  EXPECT_TRUE(app->requests().empty());
}

}  // namespace
}  // namespace tolva::runtime
