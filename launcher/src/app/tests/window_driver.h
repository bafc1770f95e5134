// Drives the real launcher window in a test, as the player would: script in
// its page to read what it shows, real pointer clicks through xdotool on the
// test display, and photographs of the window.
#pragma once

#include <X11/Xlib.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/context.h"
#include "app/launcher.h"
#include "host_env/command.h"
#include "shell/testing.h"
#include "testing/deadline.h"

namespace tolva::window_test {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline std::string xdotool(std::vector<std::string> args) {
  auto out = os::Command("xdotool").args(args).output();
  return out && out->status.success() ? out->out : std::string();
}

// The first visible window whose name matches, or "".
inline std::string find_window(const std::string& name_pattern) {
  std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", name_pattern}));
  std::string id;
  std::getline(ids, id);
  return id;
}

// What a window manager sends when the player presses a window's close
// button; the test display runs none.
inline void ask_to_close(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the window's own area lies on the screen.
inline Geometry geometry(const std::string& window) {
  Geometry g;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return g;
  XWindowAttributes attributes{};
  Window child = 0;
  Window id = std::stoul(window);
  if (XGetWindowAttributes(display, id, &attributes) &&
      XTranslateCoordinates(display, id, attributes.root, 0, 0, &g.x, &g.y, &child)) {
    g.width = attributes.width;
    g.height = attributes.height;
  }
  XCloseDisplay(display);
  return g;
}

class Driver {
 public:
  explicit Driver(shell::App app) : app_(std::move(app)) {}

  // Runs `body` in the page until `done` holds of its value or `limit` (scaled)
  // passes; the last value comes back either way. A page that is reloading
  // answers with an error, which counts as not yet; giving up names the body
  // and the last error, the caller's expectation then shows the last value.
  json poll(const std::string& body, const std::function<bool(const json&)>& done, Clock::duration limit) {
    json last;
    std::string error;
    for (auto deadline = Clock::now() + tolva::testing::Scaled(limit); Clock::now() < deadline;
         std::this_thread::sleep_for(100ms)) {
      auto v = shell::testing::call_js(app_, "main", body);
      if (!v) {
        error = v.error();
        continue;
      }
      last = *v;
      if (done(last)) return last;
    }
    std::cerr << "gave up waiting on the page for: " << body << "\nlast value " << last.dump()
              << (error.empty() ? "" : ", last error " + error) << "\n";
    return last;
  }

  // Waits until the page is at rest (no animation that ends still running, and
  // painted since), as a picture or a pointer click wants it.
  void settle() {
    poll("if (document.getAnimations().some((a) => a.playState === 'running' && "
         "a.effect?.getComputedTiming().iterations !== Infinity)) return false; "
         "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return true",
         [](const json& v) { return v == true; }, 5s);
  }

  json button() {
    return poll(R"(const b = document.getElementById("launch");
                   return {label: b.querySelector(".btn-launch-label").textContent, disabled: b.disabled})",
                [](const json&) { return true; }, 5s);
  }

  json wait_button(const std::string& label, Clock::duration limit) {
    return poll(R"(const b = document.getElementById("launch");
                   return {label: b.querySelector(".btn-launch-label").textContent, disabled: b.disabled})",
                [&](const json& v) { return v["label"] == label && v["disabled"] == false; }, limit);
  }

  // A real pointer click in the middle of an element, as the player makes it.
  void click(const std::string& window, const std::string& id) {
    click_at(window, "document.getElementById(\"" + id + "\")");
  }
  // Shows a view by its rail entry and waits until its entrance has ended, so
  // a click lands where the element comes to rest.
  void show(const std::string& window, const std::string& view) {
    click_at(window, "document.querySelector('.nav-item[data-view=\"" + view + "\"]')");
    poll("const v = document.querySelector('section.view[data-view=\"" + view + "\"]');"
         "return v.classList.contains('is-active') && v.getAnimations({subtree: true}).every((a) => a.playState !== 'running')",
         [](const json& v) { return v == true; }, 10s);
  }
  // The same on the element a page expression names.
  void click_at(const std::string& window, const std::string& element) {
    auto at = poll("const r = (" + element + ").getBoundingClientRect();"
                   "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
                   [](const json& v) { return v.is_array(); }, 5s);
    ASSERT_TRUE(at.is_array()) << element;
    xdotool({"mousemove", "--window", window, std::to_string(at[0].get<int>()), std::to_string(at[1].get<int>()),
             "click", "1"});
  }

  // The launcher window alone, cut out of a photograph of the screen.
  void photograph(const std::string& window, const fs::path& png) {
    auto whole = png.string() + ".screen.png";
    ASSERT_TRUE(shell::testing::screenshot(app_, whole));
    auto g = geometry(window);
    GdkPixbuf* screen = gdk_pixbuf_new_from_file(whole.c_str(), nullptr);
    ASSERT_TRUE(screen);
    ASSERT_GT(g.width, 0);
    GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(screen, g.x, g.y, g.width, g.height);
    ASSERT_TRUE(part);
    EXPECT_TRUE(gdk_pixbuf_save(part, png.c_str(), "png", nullptr, nullptr));
    g_object_unref(part);
    g_object_unref(screen);
    fs::remove(whole);
  }

 private:
  shell::App app_;
};

// The settings merged into the stored ones, the page started again with them
// and the first start's release notes closed; the launcher window's id, or ""
// after a failed assertion.
inline std::string open_launcher(Driver& page, const json& settings) {
  auto saved = page.poll("const s = await tolvaShell.core.invoke('load_settings');"
                         "Object.assign(s, " + settings.dump() + ");"
                         "await tolvaShell.core.invoke('save_settings', {settings: s});"
                         "setTimeout(() => location.reload(), 0); return true",
                         [](const json& v) { return v == true; }, 30s);
  if (saved != true) {
    ADD_FAILURE() << "the settings were not saved";
    return "";
  }

  auto window = [] {
    std::string id;
    for (auto deadline = Clock::now() + tolva::testing::Scaled(20s); id.empty() && Clock::now() < deadline;
         std::this_thread::sleep_for(100ms))
      id = find_window("^Tolva Launcher$");
    return id;
  }();
  if (window.empty()) {
    ADD_FAILURE() << "the launcher window did not show";
    return "";
  }

  // A first start shows the running version's release notes over the page.
  auto notes = page.poll(R"(return !document.getElementById("release-notes").hidden)",
                         [](const json& v) { return v == true; }, 20s);
  EXPECT_EQ(notes, true) << "the release notes did not show at the first start";
  page.click(window, "release-notes-dismiss");
  notes = page.poll(R"(return document.getElementById("release-notes").hidden)",
                    [](const json& v) { return v == true; }, 10s);
  EXPECT_EQ(notes, true) << "the release notes did not close";
  return window;
}

// Runs the real launcher in this process with a home of its own (HOME and the
// XDG folders below a fresh folder); `prepare` sets up the rest of its world
// there, then `body` drives its page on another thread. The window closes when
// `body` ends, or after `limit`. A game program whose id `body` leaves in
// `game_pid` must have ended by then. `services` are the commands' world
// (another versions registry, say); `adjust` changes the shell's context
// before it runs (another update server, say).
inline void run_launcher_window(const std::string& name, const std::function<void(const fs::path& home)>& prepare,
                                const std::function<void(shell::App, const fs::path& home, pid_t& game_pid)>& body,
                                Clock::duration limit, commands::Services services = {},
                                const std::function<void(shell::Context&)>& adjust = {}) {
  std::string made = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
  ASSERT_NE(mkdtemp(made.data()), nullptr) << "no temporary folder for the launcher's home";
  const fs::path home = made;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    fs::create_directories(home / variable);
    setenv(variable, (home / variable).c_str(), 1);
  }
  prepare(home);
  if (::testing::Test::HasFatalFailure()) return;

  app::set_renderer_variable();
  auto context = app::build_context();
  ASSERT_TRUE(context) << context.error();
  if (adjust) adjust(*context);
  std::atomic<bool> done = false;
  std::optional<shell::App> running;
  std::thread driver;
  pid_t game_pid = 0;
  shell::Builder builder = app::assemble(std::move(services), [&](shell::App& app) -> shell::Result<> {
    running = app;
    driver = std::thread([&, app] {
      if (shell::testing::wait_loaded(app, "main", tolva::testing::Scaled(30s))) body(app, home, game_pid);
      else ADD_FAILURE() << "the launcher's page did not load";
      done = true;
      app.window("main")->close();
    });
    return {};
  });
  std::thread watchdog([&] {
    for (auto deadline = Clock::now() + tolva::testing::Scaled(limit); !done && Clock::now() < deadline;)
      std::this_thread::sleep_for(100ms);
    if (!done && running)
      if (auto w = running->window("main")) w->close();
  });
  auto ran = shell::run(std::move(builder), std::move(*context));
  watchdog.join();
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(ran) << ran.error();
  EXPECT_TRUE(done) << "the test's drive did not end within " << tolva::testing::Scaled(limit).count()
                    << " ms: the window was closed";
  if (game_pid > 0 && ::kill(game_pid, 0) == 0) {
    ADD_FAILURE() << "the game program still runs";
    ::kill(game_pid, SIGKILL);
  }
  std::error_code ignored;  // the web processes may still be writing there
  fs::remove_all(home, ignored);
}

}  // namespace tolva::window_test
