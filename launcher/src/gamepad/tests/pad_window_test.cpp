// The launcher as it starts, in a real window on the test display: pad
// actions sent the launcher's way reach its page, which the pad then drives.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/context.h"
#include "app/launcher.h"
#include "gamepad/pad_reader.h"
#include "shell/testing.h"

namespace tolva::gamepad {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Waits inside the page, without a clock of the test's own.
constexpr const char* kUntil = R"(const until = (test) => new Promise((resolve) => {
  const check = () => (test() ? resolve(true) : requestAnimationFrame(check));
  check();
});
)";

void drive(const shell::App& app) {
  auto js = [&](const std::string& body) {
    auto v = shell::testing::call_js(app, "main", std::string(kUntil) + body);
    EXPECT_TRUE(v) << v.error();
    return v ? *v : json("script failed: " + v.error());
  };
  ASSERT_TRUE(shell::testing::wait_loaded(app, "main", 30s));
  ASSERT_EQ(js("await until(() => document.documentElement.dataset.ready === 'true'); "
               "globalThis.__pads = []; tolvaShell.event.listen('gamepad-input', (p) => __pads.push(p)); "
               "await until(() => document.hasFocus() && !document.getElementById('welcome').hidden); return true"),
            true);
  // A first start asks how to play before anything else: a local account.
  // The release notes waited behind the question.
  ASSERT_EQ(js("document.querySelector('[data-welcome-go=local]').click(); "
               "document.querySelector('[data-step=local] [type=submit]').click(); "
               "await until(() => !document.getElementById('release-notes').hidden); "
               "return document.getElementById('welcome').hidden"),
            true);
  auto target = shell_target(app);
  ASSERT_TRUE(target->main_focused());
  ASSERT_FALSE(target->game_running());

  // A first start shows what is new: Back closes it, the shoulder then
  // switches sections.
  for (auto [action, pressed] : {std::pair{"back", true}, {"back", false}, {"next", true}, {"next", false}})
    send(*target, Family::playstation, std::vector<Pair>{{action, pressed}});
  EXPECT_EQ(js("await until(() => __pads.length === 4 && document.querySelector('.nav-item.is-active').dataset.view "
               "=== 'install'); return [document.getElementById('release-notes').hidden, "
               "document.body.classList.contains('pad-mode'), document.body.dataset.padFamily, __pads[3]]"),
            json::parse(R"([true, true, "playstation", {"action": "next", "pressed": false, "family": "playstation"}])"));
}

TEST(PadWindow, ThePadDrivesTheLaunchersPage) {
  auto home = fs::temp_directory_path() / ("tolva-pad-window-" + std::to_string(getpid()));
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    fs::create_directories(home / name);
    setenv(name, (home / name).c_str(), 1);
  }
  app::set_renderer_variable();
  auto context = app::build_context();
  ASSERT_TRUE(context) << context.error();

  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<shell::App> running;
  std::thread driver;
  shell::Builder builder = app::assemble({}, [&](shell::App& app) -> shell::Result<> {
    running = app;
    driver = std::thread([&, app] {
      drive(app);
      {
        std::lock_guard lock(mutex);
        done = true;
      }
      finished.notify_all();
      app.window("main")->close();
    });
    return {};
  }, app::Start{.self_update = false});  // the start's update window has a test of its own
  // Bounded: a stuck run is closed after two minutes.
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, 120s, [&] { return done; }) && running)
      if (auto w = running->window("main")) w->close();
  });
  auto ran = shell::run(std::move(builder), std::move(*context));
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(ran) << ran.error();
  std::error_code ignored;  // the web processes may still be writing there
  fs::remove_all(home, ignored);
}

}  // namespace
}  // namespace tolva::gamepad
