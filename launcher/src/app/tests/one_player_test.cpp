// Two launcher processes on one data folder, as a player with a second
// launcher or tolva-invoke beside the first gets them: one game and one
// build or install at a time, refused at once in the other process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <csignal>
#include <future>
#include <unistd.h>

#include "builder/build.h"
#include "builder/tests/fixture_kit.h"
#include "disc_image/testing/image_writer.h"
#include "disc_image/testing/temp_dir.h"
#include "game_folder/game_folder.h"
#include "host_env/command.h"
#include "testing/deadline.h"
#include "testing/proc.h"

namespace tolva::app {
namespace {

namespace fs = std::filesystem;
using disc_image::fixture::pattern_bytes;
using disc_image::fixture::TempDir;
using disc_image::fixture::xex_bytes;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kRounds = 20;
const std::string kRefusedBuild = R"({"ok":false,"value":{"kind":"alreadyRunning"}})";

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void make_executable(const fs::path& path, const std::string& script) {
  write_file(path, script);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A game that runs until the test lets it end, and notes each start and its
// process. It also ends once the test's folder is gone: a game that outlived
// its launcher never outlives the test.
const char* kGame = R"(#!/bin/sh
echo started >> "$TOLVA_TEST_STARTS"
echo $$ >> "$TOLVA_TEST_PIDS"
while [ ! -e "$TOLVA_TEST_RELEASE" ]; do [ -d "${TOLVA_TEST_RELEASE%/*}" ] || exit 1; sleep 0.01; done
)";

// Whether the process has ended (gone, or a zombie nobody has reaped yet).
// Gone, a zombie, or its pid given since to a process that is not the
// test's (pids wrap quickly on a busy machine): `marker` is in the
// environment of every process the test starts.
bool ended(pid_t pid, const std::string& marker) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string text = tolva::testing::ReadProcFile(proc + "/stat");
  const auto paren = text.rfind(')');
  if (paren == std::string::npos || text.compare(paren + 1, 3, " Z ") == 0) return true;
  const std::string env = tolva::testing::ReadProcFile(proc + "/environ");
  return env.find(marker) == std::string::npos;
}

class OnePlayer : public ::testing::Test {
 protected:
  fs::path data() const { return dir_.path() / "data/com.dunmere3tolva.launcher"; }
  fs::path runtime() const { return data() / "runtime"; }
  fs::path release() const { return dir_.path() / "release"; }
  fs::path starts() const { return dir_.path() / "starts"; }
  fs::path pids() const { return dir_.path() / "pids"; }
  std::string marker() const { return "TOLVA_TEST_RELEASE=" + release().string() + '\0'; }
  int started_games() const { return int(lines_of(read_file(starts())).size()); }

  os::Command invoke(const std::vector<std::string>& args) const {
    os::Command command(TOLVA_INVOKE);
    command.args(args)
        .env("XDG_DATA_HOME", (dir_.path() / "data").string())
        .env("HOME", (dir_.path() / "home").string())
        .env("TOLVA_TEST_RELEASE", release().string())
        .env("TOLVA_TEST_STARTS", starts().string())
        .env("TOLVA_TEST_PIDS", pids().string())
        .env_remove("VASTREL_API_URL")
        .env_remove("TOLVA_KIT")
        .env_remove("TOLVA_RUNTIME_BUILD")
        .stdin_to(os::Stdio::null)
        .stdout_to(os::Stdio::pipe)
        .stderr_to(os::Stdio::pipe);
    for (const auto& [name, value] : env_) command.env(name, value);
    return command;
  }
  os::Output run(const std::vector<std::string>& args) const {
    auto out = invoke(args).output();
    EXPECT_TRUE(out) << out.error();
    return out ? *out : os::Output{};
  }
  // Starts the same command in two processes at once.
  std::array<std::future<os::Output>, 2> twice(const std::vector<std::string>& args) const {
    auto start = [&] {
      auto child = invoke(args).spawn();
      EXPECT_TRUE(child) << child.error();
      return std::async(std::launch::async, [c = std::make_shared<os::Child>(*std::move(child))] {
        auto out = c->wait_with_output(tolva::testing::Scaled(240s));
        return out ? *out : os::Output{};
      });
    };
    return {start(), start()};
  }
  // The first of the two to end, and the other.
  static std::pair<os::Output, std::future<os::Output>*> first_to_end(std::array<std::future<os::Output>, 2>& runs) {
    for (;;)
      for (int i = 0; i < 2; ++i)
        if (runs[i].wait_for(5ms) == std::future_status::ready) return {runs[i].get(), &runs[1 - i]};
  }
  void set_up_game() {
    write_file(dir_.path() / "home/.keep", "");
    make_executable(runtime() / "tolva", kGame);
  }
  void let_games_end() {
    write_file(release(), "");
  }
  // Every game and generator the test started has ended before its folder
  // goes; one still running is ended and named.
  std::vector<pid_t> started() const {
    std::vector<pid_t> pids_started;
    for (const auto& line : lines_of(read_file(pids()))) pids_started.push_back(std::stoi(line));
    return pids_started;
  }
  bool all_ended() const {
    const auto pids_started = started();
    return std::all_of(pids_started.begin(), pids_started.end(), [&](pid_t pid) { return ended(pid, marker()); });
  }
  void TearDown() override {
    let_games_end();
    tolva::testing::WaitUntil([&] { return all_ended(); }, 30s);
    for (pid_t pid : started()) {
      if (ended(pid, marker())) continue;
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "process " << pid << " still ran after the release file was written";
    }
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(OnePlayer, TwoLaunchesFromTwoProcessesStartOneGameAndTheOtherIsRefused) {
  set_up_game();
  const std::vector<std::string> launch{"launch_game", "{}", "--until", "game-exit"};
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(release());
    auto runs = twice(launch);
    auto [refused, other] = first_to_end(runs);
    // The refused one ends while the game of the other still runs.
    EXPECT_EQ(refused.status.code, 1) << refused.err;
    EXPECT_EQ(lines_of(refused.out), std::vector<std::string>{R"({"ok":false,"value":{"kind":"alreadyRunning"}})"});
    let_games_end();
    auto played = other->get();
    EXPECT_EQ(played.status.code, 0) << played.err;
    // On a loaded machine the game may end before the launch's answer is
    // printed: events that came first are printed ahead of it.
    auto printed = lines_of(played.out);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), R"({"ok":true,"value":null})"), 1) << played.out;
    std::erase_if(printed, [](const std::string& line) { return !line.starts_with(R"({"event":)"); });
    ASSERT_FALSE(printed.empty()) << played.out;
    EXPECT_EQ(printed.back(), R"({"event":"game-exit","payload":{"code":0,"success":true}})");
    EXPECT_EQ(started_games(), round);
  }
}

TEST_F(OnePlayer, AnInstallWhileAnotherProcessPlaysIsRefusedAndLeavesTheRuntimeFolderAlone) {
  set_up_game();
  make_executable(dir_.path() / "build/tolva", "#!/bin/sh\necho new\n");
  env_["TOLVA_RUNTIME_BUILD"] = (dir_.path() / "build").string();
  auto playing = invoke({"launch_game", "{}", "--until", "game-exit"}).spawn();
  ASSERT_TRUE(playing) << playing.error();
  // Its answer comes once its game has started.
  std::string answer;
  for (char c; ::read(playing->stdout_fd(), &c, 1) == 1 && c != '\n';) answer += c;
  ASSERT_EQ(answer, R"({"ok":true,"value":null})");

  auto refused = run({"install_runtime"});
  EXPECT_EQ(refused.status.code, 1) << refused.err;
  EXPECT_EQ(lines_of(refused.out), std::vector<std::string>{kRefusedBuild});
  EXPECT_EQ(read_file(runtime() / "tolva"), kGame);

  // The player's launcher is killed while its game runs: the game keeps its
  // saves folder, so no other game starts on it until that one has ended.
  playing->kill();
  (void)playing->wait();
  auto second = run({"launch_game", "{}", "--until", "game-exit"});
  EXPECT_EQ(second.status.code, 1) << second.err;
  EXPECT_EQ(lines_of(second.out), std::vector<std::string>{R"({"ok":false,"value":{"kind":"alreadyRunning"}})"});
  let_games_end();
  ASSERT_TRUE(tolva::testing::WaitUntil([&] { return all_ended(); }, 30s)) << "the first game did not end";
  auto installed = run({"install_runtime"});
  EXPECT_EQ(installed.status.code, 0) << installed.out << installed.err;
  EXPECT_EQ(read_file(runtime() / "tolva"), "#!/bin/sh\necho new\n");
  auto launched = run({"launch_game", "{}", "--until", "game-exit"});
  EXPECT_EQ(launched.status.code, 0) << launched.out << launched.err;
  EXPECT_NE(launched.out.find(R"({"event":"game-output","payload":{"stream":"stdout","line":"new"}})"),
            std::string::npos)
      << launched.out;
}

TEST_F(OnePlayer, TwoInstallsFromTwoProcessesBuildOnceAndTheOtherIsRefused) {
  if (!builder::testing::have_clang()) GTEST_SKIP() << "clang++-19 is not installed";
  auto fixture = builder::testing::make_fixture(dir_.path() / "fixture");
  // The kit's generator waits for the test, so the first build is still at
  // work when the second process asks.
  const fs::path generator = fixture.kit / "bin/codegen";
  fs::rename(generator, fixture.kit / "bin/codegen.real");
  make_executable(generator, "#!/bin/sh\necho $$ >> \"$TOLVA_TEST_PIDS\"\n"
                             "while [ ! -e \"$TOLVA_TEST_RELEASE\" ]; do\n"
                             "  [ -d \"${TOLVA_TEST_RELEASE%/*}\" ] || exit 1; sleep 0.01\ndone\n"
                             "exec \"$0.real\" \"$@\"\n");
  const fs::path game = dir_.path() / "Dunmere 3";
  write_file(game / "default.xex",
             xex_bytes({.title_id = 0x4D5307E6, .media_id = 0x11111111, .image = pattern_bytes(7, 4096)}));
  const std::string digest = game_folder::check_folder(game, {.title_id = "4D5307E6"}).xex_sha256;
  const fs::path versions = dir_.path() / "versions.toml";
  write_file(versions, "title_id = \"4D5307E6\"\n\n[[versions]]\nid = \"world\"\nname = \"World\"\n"
                       "media_id = \"11111111\"\nxex_sha256 = \"" + digest + "\"\nmanifest = \"" +
                           builder::testing::kManifest + "\"\n");
  env_["TOLVA_KIT"] = fixture.kit.string();
  auto settings = json::parse(lines_of(run({"load_settings"}).out).at(0))["value"];
  settings["gameFolder"] = game.string();
  ASSERT_EQ(run({"save_settings", json{{"settings", settings}}.dump()}).status.code, 0);

  // A real build: on a loaded machine it takes longer than tolva-invoke's own minute.
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(tolva::testing::Scaled(240s)).count();
  const std::vector<std::string> install{"--versions", versions.string(), "--timeout", std::to_string(limit),
                                         "install_runtime"};
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(release());
    // Without the record the build runs the generator again (the objects stay).
    fs::remove(data() / "build/world/state.json");
    auto runs = twice(install);
    auto [refused, other] = first_to_end(runs);
    EXPECT_EQ(refused.status.code, 1) << refused.err;
    EXPECT_EQ(lines_of(refused.out), std::vector<std::string>{kRefusedBuild});
    let_games_end();
    auto built = other->get();
    EXPECT_EQ(built.status.code, 0) << built.err;
    auto printed = lines_of(built.out);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(json::parse(printed.back())["value"]["installed"], true) << printed.back();
    // Whole after every round: the program runs, nothing half-swapped beside it.
    EXPECT_EQ(builder::testing::run_program(runtime() / "tolva"), "tolva 21\n");
    EXPECT_EQ(read_file(runtime() / "README.txt"), "Dunmere 3 for Linux\n");
    EXPECT_FALSE(fs::exists(builder::next_folder(runtime())));
    EXPECT_FALSE(fs::exists(builder::old_folder(runtime())));
  }
}

}  // namespace
}  // namespace tolva::app
