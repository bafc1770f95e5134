// Drives the real shell in a real window (under Xvfb): the page from the own
// origin, commands and events through the injected interface, and the
// refusal of every other origin.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "shell/app.h"
#include "shell/assets.h"
#include "shell/testing.h"

namespace tolva::shell {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; "
    "connect-src 'self'";

struct LoopbackServer {
  httplib::Server server;
  std::atomic<int> hits = 0;
  int port = 0;
  std::thread thread;
  LoopbackServer() {
    server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("<html><body>foreign</body></html>", "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~LoopbackServer() {
    server.stop();
    thread.join();
  }
  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }
};

Context window_context() {
  Context c;
  c.package = PackageInfo{"Shell Test", "0.6.14", *parse_version("0.6.14"), "com.example.shelltest", "", ""};
  WindowOptions main;
  main.label = "main";
  main.title = "Shell Test";
  main.inner = {1200, 760};
  main.min_inner = Size{960, 620};
  main.visible = false;
  main.dark_theme = true;
  main.background = Rgba{10, 11, 12, 255};
  c.windows.push_back(main);
  c.security.csp = kPolicy;
  c.scripts = interface_scripts();
  c.grants = [](std::string_view, const Caller& caller) { return caller.window == "main"; };
  auto assets = std::make_shared<MapAssets>(kPolicy);
  assets->add("/index.html", "text/html",
              "<!doctype html><html><head><title>Own page</title><link rel=stylesheet href=page.css>"
              "<script type=module src=page.js></script></head><body><h1>Own page</h1></body></html>");
  assets->add("/page.css", "text/css", "html,body{margin:0;height:100%;background:#0a0b0c;color:#eee}");
  assets->add("/page.js", "text/javascript", "window.shellSeenFirst = typeof window.tolvaShell;");
  c.assets = assets;
  return c;
}

// Polls a page value until it satisfies `done` or the limit passes.
json poll_js(const App& app, const std::string& body, const std::function<bool(const json&)>& done) {
  json last;
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    if (auto v = testing::call_js(app, "main", body)) {
      last = *v;
      if (done(last)) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return last;
}

void drive(App app, LoopbackServer& foreign, std::atomic<int>& dispatched) {
  auto js = [&](std::string body) {
    auto v = testing::call_js(app, "main", std::move(body));
    EXPECT_TRUE(v) << v.error();
    return v ? *v : json("script failed: " + v.error());
  };
  ASSERT_TRUE(testing::wait_loaded(app, "main", 20s));

  EXPECT_EQ(js("return [document.title, location.href, innerWidth, innerHeight, window.shellSeenFirst]"),
            json({"Own page", "tolva://app/index.html", 1200, 760, "object"}));

  // Commands: answers and error values come back unchanged.
  EXPECT_EQ(js(R"(return await tolvaShell.core.invoke("echo", {value: {a: [1, "x", null], b: true}}))"),
            json({{"a", {1, "x", nullptr}}, {"b", true}}));
  EXPECT_EQ(js(R"(try { await tolvaShell.core.invoke("fail", {}); return "resolved"; } catch (e) { return e; })"),
            json({{"kind", "gameNotFound"}, {"detail", "no game here"}}));
  EXPECT_EQ(js(R"(try { await tolvaShell.core.invoke("nope"); } catch (e) { return e; })"), "Command nope not found");
  EXPECT_EQ(js("return await tolvaShell.app.getVersion()"), "0.6.14");

  // Events from a worker thread reach the page; a null payload arrives as no argument.
  EXPECT_EQ(js(R"(window.got = []; await tolvaShell.event.listen("tick", (...a) => got.push(a)); return true)"), true);
  std::thread([app] {
    EXPECT_TRUE(app.emit("tick", {{"n", 1}}));
    EXPECT_TRUE(app.emit("tick", nullptr));
    EXPECT_TRUE(app.emit("other", 5));
  }).join();
  EXPECT_EQ(poll_js(app, "return got", [](const json& v) { return v.size() >= 2; }),
            json::parse(R"([[{"n": 1}], []])"));

  // The page paints a little after it has loaded: photograph until its light heading shows.
  fs::create_directories(TOLVA_TEST_ARTIFACTS);
  auto shot = fs::path(TOLVA_TEST_ARTIFACTS) / "shell-window.png";
  bool painted = false;
  int middle = -1;
  for (auto deadline = std::chrono::steady_clock::now() + 10s; !painted && std::chrono::steady_clock::now() < deadline;) {
    ASSERT_TRUE(testing::screenshot(app, shot));
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
    ASSERT_TRUE(picture);
    auto brightness = [&](int x, int y) {
      const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                        x * gdk_pixbuf_get_n_channels(picture);
      return p[0] + p[1] + p[2];
    };
    // The window is centred on the 1600 x 1000 screen: its page spans x 200-1400, y 140-900 below the title bar.
    for (int y = 150; y < 240 && !painted; ++y)
      for (int x = 205; x < 600 && !painted; ++x) painted = brightness(x, y) > 600;
    middle = brightness(800, 500);
    g_object_unref(picture);
    if (!painted) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(painted);
  EXPECT_LT(middle, 3 * 40);  // the dark page, not a white web view

  // Other origins: no navigation, no new window, no frame, no connection.
  js("location.href = '" + foreign.url("/top") + "'; return true");
  js("window.open('" + foreign.url("/new") + "'); return true");
  js("const f = document.createElement('iframe'); f.src = '" + foreign.url("/frame") +
     "'; document.body.append(f); return true");
  EXPECT_EQ(js("try { await fetch('" + foreign.url("/fetch") + "'); return 'fetched'; } catch (e) { return 'refused'; }"),
            "refused");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(testing::page_url(app, "main").value_or(""), "tolva://app/index.html");
  EXPECT_EQ(foreign.hits, 0);

  // A page of another origin that got in anyway cannot call anything.
  int before = dispatched;
  ASSERT_TRUE(testing::load_html(app, "main", "<html><body>foreign</body></html>", foreign.url("/")));
  poll_js(app, "return location.href", [&](const json& v) { return v == foreign.url("/"); });
  for (const char* name : {"echo", "app.version"}) {
    auto answer = js(std::string("return await window.webkit.messageHandlers.tolva.postMessage({kind: 'invoke', name: '") +
                     name + "', args: {}})");
    EXPECT_EQ(answer, json({{"ok", false}, {"error", std::string("Command ") + name + " not allowed by ACL"}}));
  }
  EXPECT_EQ(dispatched, before);
}

TEST(ShellWindow, ShowsTheOwnOriginBridgesCallsAndEventsAndRefusesOtherOrigins) {
  auto home = fs::temp_directory_path() / ("tolva-shell-window-" + std::to_string(getpid()));
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  LoopbackServer foreign;
  std::atomic<int> dispatched = 0, setups = 0;
  std::thread driver;
  std::thread::id setup_thread;
  std::atomic<bool> done = false;
  std::optional<App> running;

  Builder b;
  b.dialogs().updater().opener().data_dir(home / "data");
  b.dispatcher([&](CommandCall& call) {
    ++dispatched;
    if (call.name() == "echo") return call.resolve(call.args().value("value", json())), true;
    if (call.name() == "fail")
      return call.reject(nlohmann::ordered_json{{"kind", "gameNotFound"}, {"detail", "no game here"}}), true;
    return false;
  });
  b.setup([&](App& app) -> Result<> {
    ++setups;
    setup_thread = std::this_thread::get_id();
    auto main = app.window("main");
    EXPECT_TRUE(main);
    EXPECT_EQ(main->is_visible(), false);  // created hidden
    main->show();
    running = app;
    driver = std::thread([app, &foreign, &dispatched, &done] {
      drive(app, foreign, dispatched);
      done = true;
      app.window("main")->close();
    });
    return {};
  });
  // Bounded: a stuck run is ended after two minutes.
  std::thread watchdog([&] {
    for (int i = 0; i < 1200 && !done; ++i) std::this_thread::sleep_for(100ms);
    if (!done && running)
      if (auto w = running->window("main")) w->close();
  });
  auto ran = run(std::move(b), window_context());
  watchdog.join();
  driver.join();
  EXPECT_TRUE(ran) << ran.error();
  EXPECT_TRUE(done);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(setup_thread, std::this_thread::get_id());
  fs::remove_all(home);
}

}  // namespace
}  // namespace tolva::shell
