/*
 * Runs GameProcess against shell scripts and checks the whole life of a game: admission, command
 * line and environment, relayed output, restart and end. A Recorder collects the events, and tests
 * wait on it, because launch_with returns while the game is still running. Timing is controlled
 * with named pipes: a script blocks reading one until the test opens it, so the test knows which
 * side is ahead. The runtime folder and the saves folder each have a lock, and several tests take
 * one themselves to play the part of another process.
 */
#include "process/supervisor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <sstream>
#include <thread>

#include "builder/guard.h"
#include "common/folder_lock.h"
#include "process/tests/fake_game.h"
#include "process/tests/recorder.h"
#include "settings/tests/fixture.h"

namespace tolva::runtime {
namespace {

namespace fs = std::filesystem;
using settings::testing::read_file;
using settings::testing::TempDir;
using testing::Recorder;
using tolva::testing::ScopedEnv;
using tolva::testing::write_program;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::ranges::find(lines, line) != lines.end();
}

// The equals sign is part of the match, so a longer variable name that merely begins with this one
// does not count.
bool has_name(const std::vector<std::string>& env, const std::string& name) {
  return std::ranges::any_of(env, [&](const std::string& e) { return e.starts_with(name + "="); });
}

class Supervisor : public ::testing::Test {
 protected:
  // Reads the fixture's paths at each call, so a test can change them between two launches.
  std::expected<void, LaunchError> launch(GameProcess& process, const std::shared_ptr<Recorder>& events,
                                          gpus::LaunchChoice choice = {}, std::vector<std::string> extra = {}) {
    return process.launch_with(events, paths, choice, extra);
  }
  // Runs the game to its end; its events.
  std::shared_ptr<Recorder> run(std::string_view script) {
    // The script is written before the launch and replaces the one from an earlier run, so a test
    // can call this once per case.
    write_program(program, script);
    auto events = std::make_shared<Recorder>();
    GameProcess process;
    auto launched = launch(process, events);
    EXPECT_TRUE(launched) << nlohmann::ordered_json(launched.error()).dump();
    EXPECT_TRUE(events->log.wait_for_exit());
    return events;
  }
  // A named pipe the fake game blocks on until the test writes to it.
  fs::path make_gate(std::string_view name = "gate") {
    auto gate = dir / name;
    EXPECT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    return gate;
  }
  static void open_gate(const fs::path& gate) {
    int fd = ::open(gate.c_str(), O_WRONLY);  // waits for the game to be at the gate
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
  }

  TempDir dir;
  fs::path runtime = dir / "runtime";
  fs::path program = runtime / "tolva";
  // Built from dir and runtime, so it has to be declared after them. The saves and cache folders
  // are not created here.
  LaunchPaths paths{runtime, dir / "saves", dir / "cache", dir / "game"};
};

// The streams are compared one by one, because two separate pipes give no order between them.
TEST_F(Supervisor, RelaysEveryLineOfBothStreamsInOrderThenTheEnd) {
  auto events = run(
      "printf 'a\\r\\nb\\n'; printf 'x\\n\\ny' >&2; printf 'c'\n"
      "i=0; while [ $i -lt 300 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done");
  auto out = events->log.lines("stdout");
  auto err = events->log.lines("stderr");
  // The script writes c without a line feed, so the loop's first echo completes that line as
  // "cout0". That makes a, b, cout0 and out1 to out299: 302 lines. The error stream comes to 302
  // in the same way, its empty line included.
  ASSERT_EQ(out.size(), 302u);
  EXPECT_EQ(std::vector(out.begin(), out.begin() + 4), (std::vector<std::string>{"a", "b", "cout0", "out1"}));
  EXPECT_EQ(out.back(), "out299");
  ASSERT_EQ(err.size(), 302u);
  EXPECT_EQ(std::vector(err.begin(), err.begin() + 4), (std::vector<std::string>{"x", "", "yerr0", "err1"}));
  EXPECT_EQ(err.back(), "err299");
  auto names = events->log.names();
  EXPECT_EQ(names.back(), "game-exit");
  EXPECT_EQ(std::ranges::count(names, "game-exit"), 1);
}

TEST_F(Supervisor, ReportsHowTheGameEnded) {
  struct Case {
    std::string script;
    std::string want;
  };
  // A game ended by a signal has no exit code and gives null, whereas 255 is still an ordinary
  // code. Only 0 counts as success.
  const Case cases[] = {
      {"exit 0", R"({"code":0,"success":true})"},
      {"exit 3", R"({"code":3,"success":false})"},
      {"exit 255", R"({"code":255,"success":false})"},
      {"kill -9 $$", R"({"code":null,"success":false})"},
      {"kill -TERM $$", R"({"code":null,"success":false})"},
  };
  for (const auto& c : cases) {
    auto events = run(c.script);
    auto log = events->log.events();
    // A silent game gives exactly one event.
    ASSERT_EQ(log.size(), 1u) << c.script;
    EXPECT_EQ(log[0].payload.dump(), c.want) << c.script;
  }
}

TEST_F(Supervisor, StartsTheGameAgainOnceWhenItAsksWithTheSameCommandLine) {
  // The script keeps its run number in a file, since nothing else lasts from one run to the next.
  // Run 1 saves its arguments as args1 and exits with 75, run 2 saves args2 and exits with 0.
  auto events = run(
      "n=$(cat runs 2>/dev/null || echo 0); n=$((n+1)); echo $n > runs\n"
      "printf '%s\\n' \"$@\" > args$n; echo \"run $n\"\n"
      "[ $n -eq 1 ] && exit 75; exit 0");
  EXPECT_EQ(read_file(runtime / "runs"), "2\n");
  EXPECT_EQ(read_file(runtime / "args1"), read_file(runtime / "args2"));
  EXPECT_FALSE(read_file(runtime / "args1").empty());
  auto names = events->log.names();
  EXPECT_EQ(std::ranges::count(names, "game-restart"), 1);
  EXPECT_EQ(std::ranges::count(names, "game-exit"), 1);
  // The first run's lines come before the restart; the end is the second run's.
  auto restart = std::ranges::find(names, "game-restart") - names.begin();
  auto log = events->log.events();
  // The event just before the restart is the first run's only line, so its output was relayed in
  // full before the restart was told.
  EXPECT_EQ(log[restart - 1].payload.dump(), R"({"stream":"stdout","line":"run 1"})");
  EXPECT_EQ(log.back().payload.dump(), R"({"code":0,"success":true})");
}

TEST_F(Supervisor, ARestartThatCannotStartEndsTheGame) {
  // The script deletes itself before asking for the restart, so the second start finds no program.
  write_program(program, "rm -f \"$0\"; exit 75");
  auto events = std::make_shared<Recorder>();
  GameProcess process;
  ASSERT_TRUE(launch(process, events));
  ASSERT_TRUE(events->log.wait_for_exit());
  auto log = events->log.events();
  // The restart is announced before it is tried. The failure then reaches the page as a line on
  // stderr, and the end carries a null code, not the 75 of the first run.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].name, "game-restart");
  EXPECT_EQ(log[1].payload.dump(),
            R"j({"stream":"stderr","line":"Cannot restart the game: No such file or directory (os error 2)"})j");
  EXPECT_EQ(log[2].payload.dump(), R"({"code":null,"success":false})");
  EXPECT_FALSE(process.running());
}

TEST_F(Supervisor, ReportsTheEndAtTheDeadlineWhileABackgroundProcessHoldsThePipe) {
  auto printed = make_gate("printed");
  auto later = make_gate("later");
  // The subshell in the background inherits the output pipes, so they stay open after the script
  // exits and the relay sees no end of file. The first gate keeps the script alive until its early
  // line has arrived, so that line cannot fall behind the 50 ms deadline.
  write_program(program, "echo early; read x < \"" + printed.string() + "\"\n"
                         "(read x < \"" + later.string() + "\"; echo late) & exit 0");
  auto events = std::make_shared<Recorder>();
  GameProcess process({.relay_deadline = std::chrono::milliseconds(50), .dlc_arguments = {}});
  ASSERT_TRUE(launch(process, events));
  ASSERT_TRUE(events->log.wait_for_count("game-output", 1));
  open_gate(printed);
  ASSERT_TRUE(events->log.wait_for_exit());
  // The slot is free although the background process is still blocked at the second gate.
  EXPECT_FALSE(process.running());

  open_gate(later);
  // The relay goes on after the end was told: the late line still arrives, as the third event.
  ASSERT_TRUE(events->log.wait_for([](const auto& log) { return log.size() == 3; }));
  EXPECT_EQ(events->log.names(), (std::vector<std::string>{"game-output", "game-exit", "game-output"}));
  EXPECT_EQ(events->log.lines("stdout"), (std::vector<std::string>{"early", "late"}));
}

TEST_F(Supervisor, OfConcurrentLaunchesExactlyOneRuns) {
  auto gate = make_gate();
  // The gate keeps the winner running until every launch has its answer. A game that ended at once
  // could free the slot and let a second launch in.
  write_program(program, "read x < \"" + gate.string() + "\"; echo \"run $$\"");
  GameProcess process;
  auto events = std::make_shared<Recorder>();
  constexpr int kLaunches = 8;
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::future<std::expected<void, LaunchError>>> results;
  for (int i = 0; i < kLaunches; ++i)
    results.push_back(std::async(std::launch::async, [&, start] {
      // Each task has its own copy of the shared future and waits here, so all eight launches are
      // let go together.
      start.wait();
      return launch(process, events);
    }));
  go.set_value();
  int started = 0;
  for (auto& r : results) {
    auto result = r.get();
    if (result)
      ++started;
    else
      EXPECT_EQ(result.error(), LaunchError::already_running());
  }
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(process.running());
  EXPECT_EQ(launch(process, events).error(), LaunchError::already_running());

  open_gate(gate);
  ASSERT_TRUE(events->log.wait_for_exit());
  // Each run prints one line, so a single line proves that the seven refused launches started
  // nothing.
  EXPECT_EQ(events->log.lines("stdout").size(), 1u);
  // Once the end is told, the next launch is admitted.
  write_program(program, "exit 0");
  ASSERT_TRUE(launch(process, events));
  ASSERT_TRUE(events->log.wait_for_count("game-exit", 2));
}

TEST_F(Supervisor, RefusesWhileAnotherProcessHoldsTheRuntimeFolderAndHoldsItWhileTheGameRuns) {
  auto gate = make_gate();
  write_program(program, "read x < \"" + gate.string() + "\"");
  auto events = std::make_shared<Recorder>();
  GameProcess process;
  {
    // A build, install or game of another launcher process.
    auto other = builder::RuntimeGuard::take(runtime);
    // The guard lives until the end of this block. After that the same launch, unchanged, is
    // admitted, so a refusal leaves nothing claimed.
    ASSERT_TRUE(other);
    EXPECT_EQ(launch(process, events).error(), LaunchError::already_running());
    EXPECT_FALSE(process.running());
  }
  ASSERT_TRUE(launch(process, events));
  // While the game plays, another process's build or game is refused.
  EXPECT_FALSE(builder::RuntimeGuard::take(runtime));
  // Nothing may be checked against the running game after this point, since the script ends as
  // soon as its read returns.
  open_gate(gate);
  ASSERT_TRUE(events->log.wait_for_exit());
  // The guard goes before the end is told, so a page reacting to it can build or play.
  EXPECT_TRUE(builder::RuntimeGuard::take(runtime));
  EXPECT_TRUE(events->log.names() == std::vector<std::string>{"game-exit"});
}

TEST_F(Supervisor, HandsTheGameTheSavesLockAndRefusesWhileAnyoneElseHoldsIt) {
  auto gate = make_gate();
  auto events = std::make_shared<Recorder>();
  GameProcess process;
  write_program(program, "exit 0");
  {
    // A game another launcher started, or one started bare, or a saves command at work.
    fs::create_directories(paths.saves_folder);
    // The lock is a file inside the saves folder, so the folder has to exist first; no launch has
    // created it yet.
    auto other = common::take_saves_lock(paths.saves_folder);
    ASSERT_TRUE(other);
    EXPECT_EQ(launch(process, events).error(), LaunchError::already_running());
    EXPECT_FALSE(process.running());
  }
  // The variable holds a descriptor number. The link under /proc shows which file the inherited
  // descriptor has open, so the printed path proves the game itself holds the lock file and not
  // just its name.
  write_program(program, "readlink /proc/self/fd/$TOLVA_SAVES_LOCK_FD\nread x < \"" + gate.string() + "\"");
  ASSERT_TRUE(launch(process, events));
  ASSERT_TRUE(events->log.wait_for_count("game-output", 1));
  EXPECT_EQ(events->log.lines("stdout"), std::vector<std::string>{(paths.saves_folder / common::kSavesLockName).string()});
  auto refused = common::take_saves_lock(paths.saves_folder);
  ASSERT_FALSE(refused);
  // Busy tells a lock held by someone else from a lock that could not be opened.
  EXPECT_TRUE(refused.error().busy);
  open_gate(gate);
  ASSERT_TRUE(events->log.wait_for_exit());
  // The lock is free again by the time the end is told, so a page that reacts to the event can use
  // the saves.
  EXPECT_TRUE(common::take_saves_lock(paths.saves_folder));
}

TEST_F(Supervisor, RefusesAMissingOrUnstartableProgramWithoutStayingClaimed) {
  GameProcess process;
  auto events = std::make_shared<Recorder>();
  EXPECT_EQ(launch(process, events).error(), LaunchError::runtime_missing());
  // A folder in the program's place counts as missing, just like no file at all. It is removed
  // again below because a rename cannot put a file over a folder.
  fs::create_directories(program);
  EXPECT_EQ(launch(process, events).error(), LaunchError::runtime_missing());
  fs::remove(program);

  // The file exists but has no execute bit, so it gets past the check for a missing program and
  // fails only when it is started.
  write_program(program, "exit 0", 0644);
  EXPECT_EQ(launch(process, events).error(), LaunchError::start_failed("Permission denied (os error 13)"));
  EXPECT_FALSE(process.running());

  write_program(program, "exit 0");
  // The three refusals above must each have given up the slot, or this launch would be told a game
  // is already running.
  ASSERT_TRUE(launch(process, events));
  ASSERT_TRUE(events->log.wait_for_exit());
  EXPECT_EQ(events->log.names(), std::vector<std::string>{"game-exit"});
}

TEST_F(Supervisor, GivesTheGameItsArgumentsFolderAndEnvironment) {
  // These stand for the launcher's own environment. The image folder's variables and the theme
  // must not reach the game, and PATH keeps only the entries outside the image:
  // "/tmp/tolva-image/usr/bin:/usr/bin:/bin" becomes "/usr/bin:/bin".
  ScopedEnv launcher_has("__NV_PRIME_RENDER_OFFLOAD", "1");
  ScopedEnv appdir("APPDIR", "/tmp/tolva-image");
  ScopedEnv path("PATH", "/tmp/tolva-image/usr/bin:/usr/bin:/bin");
  ScopedEnv libs("LD_LIBRARY_PATH", "/tmp/tolva-image/lib");
  ScopedEnv theme("GTK_THEME", "Adwaita:dark");
  // The shell's own number in the /proc path makes readlink report the script's standard input and
  // not that of readlink itself.
  write_program(program,
                "printf '%s\\n' \"$@\" > args; pwd > cwd; env > env; readlink /proc/$$/fd/0 > stdin; exit 0");
  // Called during the launch with the runtime, game and saves folders. What it returns goes after
  // the standard folders and before the device.
  const auto dlc = [](const fs::path& rt, const std::optional<fs::path>& game, const fs::path& saves) {
    EXPECT_TRUE(game);
    EXPECT_FALSE(saves.empty());
    return std::vector<std::string>{"--update_data_root=" + (rt / "dlc/script-patch").string(),
                                    "--dlc_campaign=true"};
  };

  GameProcess process({.relay_deadline = kRelayDeadline, .dlc_arguments = dlc});
  auto events = std::make_shared<Recorder>();
  ASSERT_TRUE(launch(process, events, {"uuid-1", true, false}, {"--vastrel_join_code=ABCD-1234", "--x=a b"}));
  ASSERT_TRUE(events->log.wait_for_exit());
  // The order is part of the check: folders, then the callback's arguments, the device, and the
  // caller's extras last. "--x=a b" stays one argument.
  EXPECT_EQ(lines_of(read_file(runtime / "args")), (std::vector<std::string>{
                                                       "--game_data_root=" + (dir / "game").string(),
                                                       "--user_data_root=" + (dir / "saves").string(),
                                                       "--cache_root=" + (dir / "cache").string(),
                                                       "--update_data_root=" + (runtime / "dlc/script-patch").string(),
                                                       "--dlc_campaign=true",
                                                       "--vulkan_device_uuid=uuid-1",
                                                       "--vastrel_join_code=ABCD-1234",
                                                       "--x=a b",
                                                   }));
  // The path is made canonical because pwd may print the temporary folder with its symbolic links
  // resolved.
  EXPECT_EQ(read_file(runtime / "cwd"), fs::canonical(runtime).string() + "\n");
  EXPECT_EQ(read_file(runtime / "stdin"), "/dev/null\n");
  auto env = lines_of(read_file(runtime / "env"));
  EXPECT_TRUE(has_line(env, "TOLVA_LAUNCHER=1"));
  EXPECT_TRUE(has_line(env, "__NV_PRIME_RENDER_OFFLOAD=1"));
  EXPECT_TRUE(has_line(env, "__GLX_VENDOR_LIBRARY_NAME=nvidia"));
  EXPECT_TRUE(has_line(env, "__VK_LAYER_NV_optimus=NVIDIA_only"));
  EXPECT_TRUE(has_line(env, "VK_DRIVER_FILES=/usr/share/vulkan/icd.d/nvidia_icd.json"));
  EXPECT_TRUE(has_line(env, "PATH=/usr/bin:/bin"));
  for (auto name : {"APPDIR", "LD_LIBRARY_PATH", "GTK_THEME"}) EXPECT_FALSE(has_name(env, name)) << name;

  // No game folder, no device, no offload: three standard arguments, and the
  // offload variables gone although the launcher has one.
  paths.game_folder.reset();
  GameProcess plain;
  auto again = std::make_shared<Recorder>();
  // A GameProcess without options adds no DLC arguments. With the game folder gone too, just the
  // saves and cache folders are left on the command line.
  ASSERT_TRUE(launch(plain, again));
  ASSERT_TRUE(again->log.wait_for_exit());
  EXPECT_EQ(lines_of(read_file(runtime / "args")),
            (std::vector<std::string>{"--user_data_root=" + (dir / "saves").string(),
                                      "--cache_root=" + (dir / "cache").string()}));
  env = lines_of(read_file(runtime / "env"));
  EXPECT_TRUE(has_line(env, "TOLVA_LAUNCHER=1"));
  EXPECT_FALSE(has_name(env, "__NV_PRIME_RENDER_OFFLOAD"));
}

TEST_F(Supervisor, AnUnreachableFrontEndNeverStallsTheGame) {
  struct Failing final : GameEvents {
    void exit(const ExitInfo& info) override { log.add("game-exit", info); }
    // Every relayed line throws. The relay has to swallow that and keep reading, because a full
    // pipe would block the game in its write and the end would not come.
    void output(OutputLine) override { throw std::runtime_error("window closed"); }
    void restart() override {}
    testing::EventLog log;
  };
  // Far past what a pipe holds, on both streams.
  write_program(program,
                "i=0; while [ $i -lt 20000 ]; do echo \"line $i of the game's log\"; "
                "echo \"warning $i\" >&2; i=$((i+1)); done; exit 0");
  GameProcess process;
  auto events = std::make_shared<Failing>();
  ASSERT_TRUE(process.launch_with(events, paths, {}, {}));
  ASSERT_TRUE(events->log.wait_for_exit());
  // The output handler throws before it logs anything, so the end is the first event.
  EXPECT_EQ(events->log.events()[0].payload.dump(), R"({"code":0,"success":true})");
}

TEST_F(Supervisor, LinesThatAreNotUtf8GetReplacementCharacters) {
  // Octal 351 is the byte E9, which in UTF-8 opens a three-byte character. A line feed follows
  // instead, so the byte is replaced by U+FFFD, written EF BF BD, and the rest of the line is
  // kept.
  auto events = run("printf 'caf\\351\\n'");
  EXPECT_EQ(events->log.lines("stdout"), std::vector<std::string>{"caf\xef\xbf\xbd"});
}

}  // namespace
}  // namespace tolva::runtime
