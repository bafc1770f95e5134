// Drives the real shell in a real window (under Xvfb): the page from the own
// origin, commands and events through the injected interface, and the
// refusal of every other origin.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <clocale>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/app.h"
#include "shell/assets.h"
#include "host_env/command.h"
#include "shell/testing.h"
#include "testing/deadline.h"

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
  assets->add("/locales/en.json", "application/json", R"({"hello": "Hello"})");
  assets->add("/update.html", "text/html", "<!doctype html><html><head><title>Update</title></head><body></body></html>");
  c.assets = assets;
  return c;
}

// Polls a page value until it satisfies `done` or the limit passes.
json poll_js(const App& app, const std::string& body, const std::function<bool(const json&)>& done) {
  json last;
  for (auto deadline = std::chrono::steady_clock::now() + tolva::testing::Scaled(10s); std::chrono::steady_clock::now() < deadline;) {
    if (auto v = testing::call_js(app, "main", body)) {
      last = *v;
      if (done(last)) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return last;
}

// Answers calls from a thread of its own, in order, as the launcher's workers do.
class Answerer {
 public:
  Answerer() : thread_([this] { run(); }) {}
  ~Answerer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void push(CommandCall call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
      if (calls_.empty()) return;
      CommandCall call = std::move(calls_.front());
      calls_.pop_front();
      lock.unlock();
      call.resolve(call.args().value("value", json()));
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<CommandCall> calls_;
  bool stopping_ = false;
  std::thread thread_;
};

WindowOptions update_window() {
  WindowOptions w;
  w.label = "update";
  w.page = "update.html";
  w.title = "Update";
  w.inner = {560, 400};
  w.resizable = w.maximizable = false;
  w.dark_theme = true;
  return w;
}

// Windows by label from a worker thread: create, query, minimise, restore, close.
void drive_update_window(App app) {
  auto update = app.create_window(update_window());
  ASSERT_TRUE(update) << update.error();
  EXPECT_FALSE(app.create_window(update_window()));  // one window a label
  std::atomic<int> closing = 0;
  update->on_window_event([&](WindowEvent e) { closing += e == WindowEvent::close_requested; });
  ASSERT_TRUE(testing::wait_loaded(app, "update", tolva::testing::Scaled(20s)));
  EXPECT_EQ(testing::call_js(app, "update", "return [document.title, innerWidth, innerHeight, typeof tolvaShell.core.openedAt]")
                .value_or(nullptr),
            json({"Update", 560, 400, "number"}));
  EXPECT_EQ(update->is_visible(), true);
  auto until = [](const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    for (auto deadline = std::chrono::steady_clock::now() + tolva::testing::Scaled(limit); std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(20ms))
      if (done()) return true;
    return false;
  };
  EXPECT_TRUE(until([&] { return update->is_focused().value_or(false); }));
  // The window manager may drop a request that comes while it still settles a new window: ask again.
  EXPECT_TRUE(until([&] {
    update->minimize();
    return until([&] { return update->is_minimized().value_or(false); }, 2s);
  }));
  update->unminimize();
  EXPECT_TRUE(until([&] { return !update->is_minimized().value_or(true); }));
  update->close();
  EXPECT_TRUE(until([&] { return !app.window("update"); }));
  EXPECT_EQ(closing, 1);
  EXPECT_FALSE(update->is_focused());  // a closed window answers an error
}

// Files dragged from another program reach the page as paths; the page stays.
void drive_drop(App app, const std::function<json(std::string)>& js) {
  EXPECT_EQ(js(R"(window.drops = []; await tolvaShell.webview.onDragDropEvent((e) => drops.push(e)); return true)"),
            true);
  auto source = os::Command(TOLVA_DRAG_SOURCE)
                    .arg("file:///tmp/tolva%20drop/Dunmere%203")
                    .arg("https://example.test/not-a-file")
                    .stdout_to(os::Stdio::pipe)
                    .spawn();
  ASSERT_TRUE(source) << source.error();
  std::string ready;
  char c;
  while (ready.find('\n') == std::string::npos && ::read(source->stdout_fd(), &c, 1) == 1) ready += c;
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &x, &y), 2) << ready;
  auto moved = os::Command("xdotool")
                   .args(std::vector<std::string>{
                       "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "0.1",
                       "mousemove", std::to_string(x + 30), std::to_string(y + 30), "sleep", "0.2",
                       "mousemove", "700", "450", "sleep", "0.2", "mousemove", "800", "500", "sleep", "0.3",
                       "mouseup", "1"})
                   .output();
  ASSERT_TRUE(moved) << moved.error();
  auto drops = poll_js(app, "return drops", [](const json& v) { return !v.empty() && v.back()["type"] == "drop"; });
  source->kill();
  ASSERT_FALSE(drops.empty());
  EXPECT_EQ(drops.front()["type"], "enter");
  EXPECT_EQ(drops.back()["type"], "drop");
  EXPECT_EQ(drops.back()["paths"], json({"/tmp/tolva drop/Dunmere 3"}));
  // In the page's own coordinates: the pointer at the screen's middle, the page centred below its title bar.
  EXPECT_NEAR(drops.back()["position"]["x"].get<int>(), 600, 4);
  EXPECT_NEAR(drops.back()["position"]["y"].get<int>(), 360, 24);
  EXPECT_EQ(testing::page_url(app, "main").value_or(""), "tolva://app/index.html");
}

// The desktop's own dialogs, awaited from a worker while the main loop runs them.
void drive_dialogs(App app) {
  // Answers the shown dialog with this title as its user would, through GTK itself;
  // a file to choose is selected first, and chosen once the dialog shows it selected.
  auto respond = [&](auto future, const std::string& title, int response, const char* select = nullptr) {
    bool answered = false, selecting = false;
    for (auto deadline = std::chrono::steady_clock::now() + tolva::testing::Scaled(15s);
         !answered && std::chrono::steady_clock::now() < deadline;) {
      (void)testing::on_main(app, [&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* l = windows; l; l = l->next) {
          auto* w = GTK_WIDGET(l->data);
          const char* t = gtk_window_get_title(GTK_WINDOW(w));
          if (!GTK_IS_DIALOG(w) || !gtk_widget_get_visible(w) || !t || title != t) continue;
          if (select) {
            if (!selecting) selecting = gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(w), select);
            char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
            bool shown = chosen && std::string_view(chosen) == select;
            g_free(chosen);
            if (!shown) break;
          }
          gtk_dialog_response(GTK_DIALOG(w), response);
          answered = true;
          break;
        }
        g_list_free(windows);
      });
      if (!answered) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(answered) << "no dialog " << title;
    using Answer = decltype(future.get());
    if (future.wait_for(tolva::testing::Scaled(15s)) != std::future_status::ready) return Answer(fail("no answer from " + title));
    return future.get();
  };
  // The dialog waits on a worker of its own that a test failure may leave waiting.
  auto on_worker = [](auto fn) {
    auto promise = std::make_shared<std::promise<decltype(fn())>>();
    std::thread([promise, fn] { promise->set_value(fn()); }).detach();
    return promise->get_future();
  };
  auto dialogs = app.dialogs();
  DialogOptions folder;
  folder.title = "Pick a test folder";
  auto cancelled = respond(on_worker([=] { return dialogs.pick_folder(folder); }),
                           "Pick a test folder", GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_FALSE(*cancelled);

  auto image = fs::temp_directory_path() / ("tolva-dialog-" + std::to_string(getpid()) + ".iso");
  std::ofstream(image) << "disc";
  DialogOptions file;
  file.title = "Pick a test image";
  file.filters = {{"Xbox 360 disc image", {"iso"}}};
  auto picked = respond(on_worker([=] { return dialogs.pick_file(file); }), "Pick a test image",
                        GTK_RESPONSE_ACCEPT, image.c_str());
  ASSERT_TRUE(picked) << picked.error();
  ASSERT_TRUE(*picked);
  EXPECT_EQ((*picked)->local_path().value(), image);
  fs::remove(image);

  MessageOptions message;
  message.title = "Test message";
  auto confirmed = respond(on_worker([=] { return dialogs.message("Shown by a test", message); }),
                           "Test message", GTK_RESPONSE_OK);
  ASSERT_TRUE(confirmed) << confirmed.error();
  EXPECT_TRUE(*confirmed);
}

// The link rule: qualifying clicks open outside; every other click stays with the page.
void drive_links(const std::function<json(std::string)>& js, std::vector<std::string>& opened,
                 std::mutex& opened_mutex) {
  EXPECT_EQ(js(R"(
    const click = (href, attrs = {}, init = {}, prevent = false) => {
      const a = document.createElement("a");
      a.href = href;
      Object.assign(a, attrs);
      a.innerHTML = "<span>link</span>";
      document.body.append(a);
      if (prevent) a.addEventListener("click", (e) => e.preventDefault());
      const event = new MouseEvent("click", {bubbles: true, cancelable: true, button: 0, ...init});
      a.firstChild.dispatchEvent(event);
      a.remove();
      return event.defaultPrevented;
    };
    return [
      click("https://example.test/blank", {target: "_blank"}),
      click("mailto:someone@example.test", {}, {ctrlKey: true}),
      click("tel:+123", {}, {shiftKey: true}),
      click("https://example.test/plain"),
      click("https://example.test/alt", {target: "_blank"}, {altKey: true}),
      click("https://example.test/meta", {target: "_blank"}, {metaKey: true}),
      click("https://example.test/middle", {target: "_blank"}, {button: 1}),
      click("https://example.test/handled", {target: "_blank"}, {}, true),
      click("ftp://example.test/file", {target: "_blank"}),
    ];)"),
            json({true, true, true, false, false, false, false, true, false}));
  // The opener hears the clicks through the message handler, shortly after.
  tolva::testing::WaitUntil([&] {
    std::lock_guard lock(opened_mutex);
    return opened.size() >= 3;
  }, 5s);
  std::lock_guard lock(opened_mutex);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/blank", "mailto:someone@example.test", "tel:+123"}));
}

// Many calls in flight, answered on the main loop and from a worker, with objects, lists and texts:
// every answer reaches the page intact and the page engine survives them.
void drive_many_calls(const std::function<json(std::string)>& js) {
  EXPECT_EQ(js(R"(
    const total = 6000, inFlight = 8;
    let sent = 0, wrong = 0, failed = 0;
    // The launcher's JSON keeps the keys in its own order.
    const canonical = (v) => JSON.stringify(v, (k, x) =>
        x && typeof x === "object" && !Array.isArray(x) ? Object.fromEntries(Object.entries(x).sort()) : x);
    const one = async () => {
      while (sent < total) {
        const n = sent++;
        const name = n % 3 === 0 ? "echo" : "later";
        const value = {n, name: "Dünmère " + n, list: [n, {deep: [String(n), null, true]}], text: "x".repeat(n % 50)};
        try {
          const answer = await tolvaShell.core.invoke(name, {value});
          if (canonical(answer) !== canonical(value)) ++wrong;
        } catch (e) {
          ++failed;
        }
      }
    };
    await Promise.all(Array.from({length: inFlight}, one));
    return [sent, wrong, failed];)"),
            json({6000, 0, 0}));
}

void drive(App app, LoopbackServer& foreign, std::atomic<int>& dispatched, std::vector<std::string>& opened,
           std::mutex& opened_mutex, long long setup_ended_ms) {
  auto js = [&](std::string body) {
    auto v = testing::call_js(app, "main", std::move(body));
    EXPECT_TRUE(v) << v.error();
    return v ? *v : json("script failed: " + v.error());
  };
  ASSERT_TRUE(testing::wait_loaded(app, "main", tolva::testing::Scaled(20s)));

  // Under load the page's module may run just after the load has been reported.
  EXPECT_EQ(poll_js(app, "return [document.title, location.href, innerWidth, innerHeight, window.shellSeenFirst]",
                    [](const json& v) { return v.size() == 5 && !v[4].is_null(); }),
            json({"Own page", "tolva://app/index.html", 1200, 760, "object"}));
  // The declared window's page is asked for once the set-up hook is done, and
  // says when: before the page's own clock began, which waits for its process.
  auto opened_at = js("return [tolvaShell.core.openedAt, Date.now() - performance.now(), Date.now()]");
  ASSERT_TRUE(opened_at.is_array() && opened_at[0].is_number()) << opened_at;
  EXPECT_GE(opened_at[0].get<double>(), double(setup_ended_ms));
  EXPECT_LE(opened_at[0].get<double>(), opened_at[1].get<double>() + 1);
  EXPECT_LE(opened_at[0].get<double>(), opened_at[2].get<double>());

  // What the front end relies on from a secure own origin: storage and its own files.
  EXPECT_EQ(js(R"(localStorage.setItem("tolva.test", "kept");
                  const locale = await (await fetch("locales/en.json")).json();
                  return [isSecureContext, localStorage.getItem("tolva.test"), locale.hello])"),
            json({true, "kept", "Hello"}));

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
  for (auto deadline = std::chrono::steady_clock::now() + tolva::testing::Scaled(10s); !painted && std::chrono::steady_clock::now() < deadline;) {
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

  drive_many_calls(js);
  drive_update_window(app);
  drive_dialogs(app);
  drive_links(js, opened, opened_mutex);
  drive_drop(app, js);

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
  ASSERT_TRUE(testing::wait_loaded(app, "main", tolva::testing::Scaled(20s)));
  EXPECT_EQ(testing::page_url(app, "main").value_or(""), foreign.url("/"));
  for (const char* name : {"echo", "app.version"}) {
    auto answer = js(std::string("return await window.webkit.messageHandlers.tolva.postMessage({kind: 'invoke', name: '") +
                     name + "', args: {}})");
    EXPECT_EQ(answer, json({{"ok", false}, {"error", std::string("Command ") + name + " not allowed by ACL"}}));
  }
  EXPECT_EQ(dispatched, before);
}

TEST(ShellWindow, ShowsTheOwnOriginBridgesCallsAndEventsAndRefusesOtherOrigins) {
  auto home = fs::temp_directory_path() / ("tolva-shell-window-" + std::to_string(getpid()));
  fs::create_directories(home / "cache");
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  LoopbackServer foreign;
  std::atomic<int> dispatched = 0, setups = 0;
  std::thread driver;
  std::thread::id setup_thread;
  std::atomic<bool> done = false;
  std::optional<App> running;
  std::vector<std::string> opened;
  std::mutex opened_mutex;
  std::string numeric_locale;

  Builder b;
  b.dialogs().updater().opener().data_dir(home / "data");
  b.open_handler([&](const std::string& url) -> Result<> {
    std::lock_guard lock(opened_mutex);
    opened.push_back(url);
    return {};
  });
  Answerer later;
  b.dispatcher([&](CommandCall& call) {
    ++dispatched;
    if (call.name() == "echo") return call.resolve(call.args().value("value", json())), true;
    if (call.name() == "later") return later.push(std::move(call)), true;
    if (call.name() == "fail")
      return call.reject(nlohmann::ordered_json{{"kind", "gameNotFound"}, {"detail", "no game here"}}), true;
    return false;
  });
  b.setup([&](App& app) -> Result<> {
    ++setups;
    setup_thread = std::this_thread::get_id();
    numeric_locale = std::setlocale(LC_NUMERIC, nullptr);
    auto main = app.window("main");
    EXPECT_TRUE(main);
    EXPECT_EQ(main->is_visible(), false);  // created hidden
    running = app;
    driver = std::thread([app, &foreign, &dispatched, &done, &opened, &opened_mutex, ms = g_get_real_time() / 1000] {
      // Still hidden, the page lays out at the size the window shows at, not at none.
      EXPECT_TRUE(testing::wait_loaded(app, "main", tolva::testing::Scaled(20s)));
      EXPECT_EQ(poll_js(app, "return [document.visibilityState, innerWidth, innerHeight, window.shellSeenFirst]",
                        [](const json& v) { return v.size() == 4 && !v[3].is_null(); }),
                json({"hidden", 1200, 760, "object"}));
      app.window("main")->show();
      drive(app, foreign, dispatched, opened, opened_mutex, ms);
      done = true;
      app.window("main")->close();
    });
    return {};
  });
  // Bounded: a stuck run is ended after two minutes.
  std::thread watchdog([&] {
    tolva::testing::WaitUntil([&] { return done.load(); }, 120s, 100ms);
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
  EXPECT_EQ(numeric_locale, "C");
  std::error_code ignored;  // the web processes may still be writing there
  fs::remove_all(home, ignored);
}

}  // namespace
}  // namespace tolva::shell
