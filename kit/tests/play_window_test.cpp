// Play in the real launcher window, with the project's kit and a fixture game
// folder: the first press builds the game program, the second starts it; its
// output lines reach the log panel and its own window opens on the display.
// A kit build that fails says why and opens its build log.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "app/context.h"
#include "app/launcher.h"
#include "host_env/command.h"
#include "app/tests/window_driver.h"
#include "shell/testing.h"

namespace tolva {
namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace window_test;

// Whether a run of the game program that lists the graphics cards is going on.
bool listing_cards() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    // A process may end while it is read: plain reads that may fail.
    int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n > 0 && std::string_view(buffer, n).find(std::string_view("--list_gpus=true\0", 17)) != std::string_view::npos)
      return true;
  }
  return false;
}

// After an install the launcher runs the game program once to list the
// cards; Play waits until that run is over, so its window takes no click
// and is not taken for the game's. None for three seconds: there is none.
void wait_for_card_list() {
  auto quiet_since = Clock::now();
  for (auto deadline = Clock::now() + tolva::testing::Scaled(45s); Clock::now() < deadline && Clock::now() - quiet_since < 3s;
       std::this_thread::sleep_for(50ms))
    if (listing_cards()) quiet_since = Clock::now();
}

constexpr const char* kLogText = R"(return {state: document.getElementById("game-log-state").textContent,
                                          rows: document.getElementById("game-log-body").innerText,
                                          shown: !document.getElementById("game-log").hidden})";

// The player's choices as the Installation view would leave them, the page
// started again with them and the first start's release notes closed; the
// launcher window's id, or "" after a failed assertion.
std::string open_with(Driver& page, const fs::path& game, const fs::path& saves) {
  // The launcher stays up beside a windowed game.
  return open_launcher(page, {{"gameFolder", game.string()}, {"savesFolder", saves.string()},
                              {"fullscreen", false}, {"minimizeWhilePlaying", false}, {"account", "local"},
                              {"userName", "Tester"}});
}

void drive(shell::App app, const fs::path& game, const fs::path& saves, pid_t& game_pid) {
  Driver page(app);
  fs::create_directories(TOLVA_TEST_ARTIFACTS);
  const fs::path artifacts = TOLVA_TEST_ARTIFACTS;
  const std::string window = open_with(page, game, saves);
  ASSERT_FALSE(window.empty());

  // A kit runtime never built: the button builds and then only offers Play.
  auto b = page.wait_button("Build the game", 60s);
  ASSERT_EQ(b["label"], "Build the game") << b.dump();
  EXPECT_EQ(page.poll(R"(return document.querySelector("#status-runtime .status-detail").textContent)",
                      [](const json& v) { return v == "Not built yet"; }, 10s),
            "Not built yet");
  page.show(window, "play");
  page.click(window, "launch");
  EXPECT_EQ(page.poll(R"(return document.querySelector("#launch .btn-launch-label").textContent)",
                      [](const json& v) { return v == "Building…"; }, 20s),
            "Building…");
  // While it builds, the Play view's card and the Installation view's bar follow the builder.
  auto card = page.poll(R"(const c = document.getElementById("build-card");
                           return {shown: !c.hidden, percent: document.getElementById("build-card-percent").textContent,
                                   detail: document.getElementById("build-card-detail").textContent})",
                        [](const json& v) { return v["shown"] == true && v["percent"] != "0%"; }, 120s);
  EXPECT_EQ(card["shown"], true) << card.dump();
  EXPECT_NE(card["detail"].get<std::string>().find(" · "), std::string::npos) << card.dump();
  page.photograph(window, artifacts / "build-card.png");
  page.show(window, "install");
  auto bar = page.poll(R"(const b = document.getElementById("install-build-bar");
                          const view = document.querySelector('section.view[data-view="install"]');
                          return {shown: view.classList.contains("is-active") && !b.hidden && b.getBoundingClientRect().width > 0,
                                  line: document.getElementById("runtime-check").textContent})",
                       [](const json& v) { return v["shown"] == true; }, 10s);
  if (bar["shown"] == true) {
    page.settle();  // the view's entrance paints before the photograph
    page.photograph(window, artifacts / "install-build-bar.png");
  } else {
    ADD_FAILURE() << "the Installation view showed no build bar: " << bar.dump();
  }
  page.show(window, "play");
  b = page.wait_button("Play", 280s);
  ASSERT_EQ(b["label"], "Play") << b.dump();
  EXPECT_EQ(page.poll(R"(return document.getElementById("status-runtime").dataset.state)",
                      [](const json& v) { return v == "ok"; }, 10s),
            "ok");
  EXPECT_EQ(page.poll(R"(return document.getElementById("game-log").hidden)", [](const json&) { return true; }, 5s),
            true)
      << "the build started the game";
  wait_for_card_list();

  // A render size picked in the Graphics view is stored and written for the game.
  page.show(window, "graphics");
  page.click_at(window, R"([...document.querySelectorAll("#resolution-scale + .pick-list > button")]
                             .find((b) => b.textContent.startsWith("2560 × 1440")))");
  auto stored = page.poll("return (await tolvaShell.core.invoke('load_settings')).graphics",
                          [](const json& v) { return v.is_object() && v.value("renderResolution", "") == "2560x1440"; },
                          10s);
  EXPECT_EQ(stored.value("renderResolution", ""), "2560x1440") << stored.dump();
  page.show(window, "play");

  // Play starts the built program: its lines reach the log panel, its window opens.
  page.click(window, "launch");
  auto log = page.poll(kLogText,
                       [](const json& v) {
                         return v["rows"].get<std::string>().find("Stand-in module running (title 4D5307E6)") !=
                                std::string::npos;
                       },
                       60s);
  EXPECT_EQ(log["shown"], true) << log.dump();
  EXPECT_NE(log["rows"].get<std::string>().find("Stand-in module running (title 4D5307E6)"), std::string::npos)
      << log.dump();
  EXPECT_EQ(page.button()["label"], "Playing");
  std::string game_window;
  for (auto deadline = Clock::now() + tolva::testing::Scaled(30s); game_window.empty() && Clock::now() < deadline;
       std::this_thread::sleep_for(100ms))
    game_window = find_window("^tolva \\[rexglue");
  ASSERT_FALSE(game_window.empty()) << "the game's window did not open; log: " << log.dump();
  game_pid = std::atoi(xdotool({"getwindowpid", game_window}).c_str());
  ASSERT_TRUE(shell::testing::screenshot(app, artifacts / "play-game-window.png"));
  // The game started with the runtime settings file that carries the pick.
  std::ifstream toml(fs::path(std::getenv("XDG_DATA_HOME")) / "com.dunmere3tolva.launcher" / "runtime" / "tolva.toml");
  std::stringstream config;
  config << toml.rdbuf();
  const std::string written = config.str();
  const auto at = written.find("render_resolution");
  EXPECT_NE(at, std::string::npos) << written;
  if (at != std::string::npos) {
    EXPECT_NE(written.substr(at, written.find('\n', at) - at).find("2560x1440"), std::string::npos) << written;
  }

  // Closing the game's window ends it; the log panel keeps its lines and says so.
  ask_to_close(game_window);
  log = page.poll(kLogText, [](const json& v) { return v["state"] == "The game closed."; }, 30s);
  EXPECT_EQ(log["state"], "The game closed.") << log.dump();
  EXPECT_NE(log["rows"].get<std::string>().find("Stand-in module running"), std::string::npos) << log.dump();
  b = page.wait_button("Play", 10s);
  EXPECT_EQ(b["label"], "Play") << b.dump();

  // The Play view with the game's output, at the default and the smallest size.
  page.photograph(window, artifacts / "play-log-1200x760.png");
  xdotool({"windowsize", window, "960", "620"});
  auto size = page.poll("return [innerWidth, innerHeight, document.documentElement.scrollWidth]",
                        [](const json& v) { return v[0] == 960 && v[1] == 620; }, 10s);
  EXPECT_EQ(size, json({960, 620, 960}));
  page.poll(R"(document.getElementById("game-log").scrollIntoView({block: "end"}); return true)",
            [](const json&) { return true; }, 5s);
  page.settle();  // the relayout paints a frame after the resize is seen
  page.photograph(window, artifacts / "play-log-960x620.png");
}

// Runs the real launcher with a home of its own, a fixture game and the kit
// at `kit`; `body` drives its page on another thread.
void run_launcher(const std::string& name, const fs::path& kit,
                  const std::function<void(shell::App, const fs::path& home, pid_t& game_pid)>& body) {
  auto prepare = [&](const fs::path& home) {
    setenv("TOLVA_KIT", kit.c_str(), 1);
    unsetenv("TOLVA_RUNTIME_BUILD");
    // The game program draws in its own window on this display, without sound.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A run of the game program that fails (the card list after the build) logs
    // why instead of leaving a box on the display that waits for a click.
    setenv("REX_NO_MESSAGE_BOXES", "1", 1);
    unsetenv("TOLVA_STANDIN_MODULE");
    auto made = os::Command(TOLVA_FIXTURE_XEX).arg((home / "game").string()).output();
    ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error());
  };
  // Bounded: a stuck run is closed after seven minutes.
  run_launcher_window(name, prepare, body, 420s);
}

TEST(PlayWindow, PlayBuildsTheKitRuntimeThenStartsTheGameWhoseOutputReachesTheLogPanel) {
  run_launcher("tolva-play-window", TOLVA_KIT_DIR, [](shell::App app, const fs::path& home, pid_t& game_pid) {
    drive(app, home / "game", home / "saves", game_pid);
  });
}

// The project's kit with a compile command that cannot work, beside it.
fs::path broken_kit(const fs::path& where) {
  fs::remove_all(where);
  fs::copy(TOLVA_KIT_DIR, where, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove(where / "kit.json");  // a hard link: the project's kit keeps its own
  std::ifstream in(fs::path(TOLVA_KIT_DIR) / "kit.json");
  json kit = json::parse(in);
  kit["compile"]["command"].push_back("-include");
  kit["compile"]["command"].push_back("tolva_no_such_header.h");
  std::ofstream(where / "kit.json") << kit.dump(2);
  return where;
}

TEST(PlayWindow, AFailedKitBuildOffersItsBuildLog) {
  const fs::path kit = broken_kit(fs::temp_directory_path() / ("tolva-broken-kit-" + std::to_string(getpid())));
  // The desktop's file manager: the folder it is asked to open is written down.
  const fs::path bin = kit.parent_path() / (kit.filename().string() + "-bin");
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (bin / "opened").string() << "\"\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

  run_launcher("tolva-build-log-window", kit, [&](shell::App app, const fs::path& home, pid_t&) {
    Driver page(app);
    const std::string window = open_with(page, home / "game", home / "saves");
    ASSERT_FALSE(window.empty());
    page.wait_button("Build the game", 60s);
    page.click(window, "launch");
    // The build fails at its first compile: the line says why, the log button shows.
    auto failed = page.poll(R"(return {line: document.getElementById("runtime-check").textContent,
                                       button: !document.getElementById("install-runtime-log").hidden})",
                            [](const json& v) { return v["button"] == true; }, 240s);
    ASSERT_EQ(failed["button"], true) << failed.dump();
    const std::string line = failed["line"];
    EXPECT_NE(line.find("The build failed while compiling: "), std::string::npos) << line;
    EXPECT_NE(line.find("tolva_no_such_header.h"), std::string::npos) << line;
    EXPECT_EQ(line.find("{\""), std::string::npos) << "raw JSON in the line: " << line;

    page.click_at(window, R"(document.querySelector('.nav-item[data-view="install"]'))");
    auto shown = page.poll(R"(const r = document.getElementById("install-runtime-log").getBoundingClientRect();
                              return r.width > 0 && r.top >= 0 && r.bottom <= innerHeight)",
                           [](const json& v) { return v == true; }, 10s);
    if (shown != true) {  // below the fold: brought into view as the player would scroll
      page.poll(R"(document.getElementById("install-runtime-log").scrollIntoView({block: "center"}); return true)",
                [](const json&) { return true; }, 5s);
      page.settle();
    }
    page.click(window, "install-runtime-log");
    std::string opened;
    for (auto deadline = Clock::now() + tolva::testing::Scaled(20s); opened.empty() && Clock::now() < deadline;
         std::this_thread::sleep_for(100ms)) {
      std::ifstream in(bin / "opened");
      std::getline(in, opened);
    }
    ASSERT_FALSE(opened.empty()) << "the build log's folder was not opened";
    std::ifstream log(fs::path(opened) / "build.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("tolva_no_such_header.h"), std::string::npos) << opened << ": " << text.str();
  });
  setenv("PATH", path.c_str(), 1);
  fs::remove_all(bin);
  fs::remove_all(kit);
}

// A folder put first on the search path: a compiler there that reports a
// version but compiles nothing, and the privilege prompt that runs the
// package manager, written down and standing in for it.
struct FakeTools {
  fs::path bin;
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  explicit FakeTools(const fs::path& where) : bin(where) {
    fs::create_directories(bin);
    break_compiler();
    std::ofstream(bin / "pkexec") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" << (bin / "installed").string()
                                   << "\"\nrm -f \"" << (bin / "clang++-30").string() << "\"\n";
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  }
  ~FakeTools() {
    setenv("PATH", path.c_str(), 1);
    fs::remove_all(bin);
  }
  void break_compiler() {
    std::ofstream(bin / "clang++-30") << "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'clang version 30.0.0'; exit 0; }\n"
                                       << "echo 'error: this clang cannot compile' >&2\nexit 1\n";
    fs::permissions(bin / "clang++-30", fs::perms::owner_all);
  }
};

constexpr const char* kCompilerPanel = R"(const $ = (id) => document.getElementById(id);
  return {check: $("compiler-check").textContent, state: $("compiler-check").dataset.state,
          install: !$("install-compiler").hidden, installLabel: $("install-compiler").textContent,
          manual: $("compiler-manual").hidden ? "" : $("compiler-manual-command").textContent,
          runtimeOff: $("install-runtime").disabled, line: $("runtime-check").textContent,
          toast: $("toast").classList.contains("is-visible") ? $("toast").textContent : ""})";

TEST(PlayWindow, WithoutAUsableCompilerThePanelGuidesInstallsAndChecksAgain) {
  FakeTools tools(fs::temp_directory_path() / ("tolva-fake-tools-" + std::to_string(getpid())));
  run_launcher("tolva-compiler-window", TOLVA_KIT_DIR, [&](shell::App app, const fs::path& home, pid_t&) {
    Driver page(app);
    const fs::path artifacts = TOLVA_TEST_ARTIFACTS;
    fs::create_directories(artifacts);
    const std::string window = open_with(page, home / "game", home / "saves");
    ASSERT_FALSE(window.empty());
    page.show(window, "install");
    auto panel = page.poll(kCompilerPanel, [](const json& v) { return v["state"] == "error"; }, 60s);
    ASSERT_EQ(panel["state"], "error") << panel.dump();
    EXPECT_EQ(panel["check"], "clang 30.0.0 was found but cannot be used: error: this clang cannot compile") << panel.dump();
    EXPECT_EQ(panel["install"], true);
    EXPECT_EQ(panel["installLabel"], "Install the compiler");
    EXPECT_NE(panel["manual"].get<std::string>().find("sudo apt-get install -y clang"), std::string::npos) << panel.dump();
    EXPECT_NE(panel["manual"].get<std::string>().find("libsdl2-dev"), std::string::npos) << panel.dump();
    EXPECT_EQ(panel["runtimeOff"], true);
    EXPECT_EQ(panel["line"], "Install the compiler to build the game.");
    page.poll(R"(document.getElementById("compiler-panel").scrollIntoView({block: "center"}); return true)",
              [](const json&) { return true; }, 5s);
    page.settle();  // the scrolled view paints before the photograph
    page.photograph(window, artifacts / "compiler-missing.png");

    // The broken compiler goes: "Check again" finds the working one behind it.
    fs::remove(tools.bin / "clang++-30");
    page.click(window, "recheck-compiler");
    panel = page.poll(kCompilerPanel, [](const json& v) { return v["state"] == "ok"; }, 60s);
    EXPECT_EQ(panel["state"], "ok") << panel.dump();
    EXPECT_EQ(panel["check"].get<std::string>().rfind("Ready: clang ", 0), 0u) << panel.dump();
    EXPECT_EQ(panel["runtimeOff"], false) << panel.dump();

    // Back again, then installed through the privilege prompt.
    tools.break_compiler();
    page.click(window, "recheck-compiler");
    panel = page.poll(kCompilerPanel, [](const json& v) { return v["state"] == "error"; }, 60s);
    ASSERT_EQ(panel["install"], true) << panel.dump();
    page.click(window, "install-compiler");
    panel = page.poll(kCompilerPanel, [](const json& v) { return v["toast"] != ""; }, 60s);
    EXPECT_EQ(panel["toast"].get<std::string>().rfind("Compiler installed: clang ", 0), 0u) << panel.dump();
    EXPECT_EQ(panel["state"], "ok") << panel.dump();
    EXPECT_EQ(panel["runtimeOff"], false) << panel.dump();
    std::ifstream installed(tools.bin / "installed");
    std::string words;
    std::getline(installed, words);
    EXPECT_EQ(words.rfind("apt-get install -y clang", 0), 0u) << words;
  });
}

}  // namespace
}  // namespace tolva
