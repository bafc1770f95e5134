/*
 * Points the home variables at a throwaway folder, then runs the launcher's main loop on the
 * calling thread. The set-up hook starts a driver thread for `drive`, and a watchdog thread waits
 * beside it for `done`, which one mutex guards. Both threads are joined before the folder is
 * removed.
 */
#include "launcher_window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "app/context.h"
#include "app/launcher.h"
#include "testing/deadline.h"

namespace tolva::testing {
namespace fs = std::filesystem;
using tolva::testing::Scaled;

void run_launcher(const std::string& name, const std::function<void(const shell::App&)>& drive,
                  std::chrono::seconds limit) {
  std::string made = (fs::temp_directory_path() / ("tolva-" + name + "-XXXXXX")).string();
  ASSERT_NE(mkdtemp(made.data()), nullptr) << "no temporary folder for the launcher's home";
  const fs::path home = made;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    fs::create_directories(home / variable);
    // setenv must not run beside threads that read the environment, so this comes before any
    // thread here starts.
    setenv(variable, (home / variable).c_str(), 1);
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
    // `app` is copied because the hook's reference ends when the hook returns, while this thread
    // goes on.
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
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, Scaled(limit), [&] { return done; }) && running) {
      ADD_FAILURE() << "the drive did not end within " << Scaled(limit).count() << " ms: the window is closed";
      if (auto w = running->window("main")) w->close();
    }
  });
  auto ran = shell::run(std::move(builder), std::move(*context));
  {
    std::lock_guard lock(mutex);
    // The loop can also end without a finished drive, as when set-up fails; this wakes the
    // watchdog at once instead of after the whole limit.
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(ran) << ran.error();
  std::error_code ignored;  // the web processes may still be writing there
  fs::remove_all(home, ignored);
}

}  // namespace tolva::testing
