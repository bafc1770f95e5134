// The launcher's own context in a real window (under Xvfb): the main page
// comes from the embedded table with its policy, which admits the table's
// scripts by origin and by hash and refuses everything else.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/context.h"
#include "assets/assets.h"
#include "shell/app.h"
#include "shell/testing.h"
#include "testing/deadline.h"

namespace tolva::assets {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// A second origin on the loopback address. The page is made to reach for it, and the hit count
// tells whether any request got through.
struct Foreign {
  httplib::Server server;
  // Atomic because the server's threads count while the test reads from another thread.
  std::atomic<int> hits = 0;
  int port = 0;
  std::thread thread;
  Foreign() {
    // Whatever the path, the answer is a script that leaves a mark on the window, so a foreign
    // script that did run would show up in the page as well.
    server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("window.__foreign = 1;", "text/javascript");
    });
    // Bound here rather than in the thread, so the port is known to url() as soon as the
    // constructor returns.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~Foreign() {
    // stop() makes listen_after_bind return; without it the join would wait forever, and without
    // the join destroying the thread would end the process.
    server.stop();
    thread.join();
  }
  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }
};

// Runs on the driver thread while the window's loop runs on the test's own. A failed ASSERT leaves
// only this function, so the caller still closes the window.
void drive(const shell::App& app, const std::string& policy, Foreign& foreign) {
  // A script that fails yields its error as a JSON string, so the comparison around the call fails
  // with the cause in view.
  auto js = [&](const std::string& body) {
    auto v = shell::testing::call_js(app, "main", body);
    EXPECT_TRUE(v) << v.error();
    return v ? *v : json("script failed: " + v.error());
  };
  ASSERT_TRUE(shell::testing::wait_loaded(app, "main", tolva::testing::Scaled(20s)));
  EXPECT_EQ(js("return [location.href, document.title]"), json({"tolva://app/index.html", "Tolva Launcher"}));

  // The page as served: the table's bytes, its type and the policy with the script hashes.
  auto index = get(embedded_table(), "/index.html").value();
  EXPECT_EQ(js("const r = await fetch('/'); return [r.status, r.headers.get('content-type'), "
               "r.headers.get('content-security-policy'), await r.text()]"),
            json({200, "text/html", policy, index}));
  // Paths as the web view sends them: still percent-encoded, with a trailing slash.
  EXPECT_EQ(js(R"(const answers = [];
                  for (const path of ['/missing.js', '/textRules.js/', '/locales/zh%2DHant.json',
                                      '/fonts/teko-500-latin.woff2', '/fonts/licenses/teko-OFL.txt',
                                      '/world/portal.webp']) {
                    const r = await fetch(path);
                    answers.push([r.status, r.headers.get('content-type'), r.headers.has('content-security-policy')]);
                  }
                  const same = (await (await fetch('/locales/zh%2DHant.json')).text()) ===
                               (await (await fetch('/locales/zh-Hant.json')).text());
                  return [answers, same])"),
            json::parse(R"([[[200, "text/html", true], [200, "text/javascript", false],
                             [200, "application/json", false], [200, "application/font-woff", false],
                             [200, "text/plain", false], [200, "image/webp", false]], true])"));
  // The fonts of the style sheet load from the table.
  EXPECT_EQ(js("return (await document.fonts.load('500 16px Teko', 'Tolva')).length > 0"), true);

  // Must be in place before the first refusal is provoked. Browsers may report "script-src-elem"
  // or "style-src-attr"; cutting the suffix leaves the plain directive names the checks compare.
  js("window.__violations = []; document.addEventListener('securitypolicyviolation', "
     "(e) => __violations.push(e.violatedDirective.split(' ')[0].replace(/-(elem|attr)$/, ''))); return true");
  // A module of the table by origin, and the same text inline: its hash admits it.
  EXPECT_EQ(js("const m = await import('/textRules.js'); return typeof m"), "object");
  // The first script has a line added, so its hash differs and it is refused, leaving __hashed
  // unset. The second has exactly the file's text and matches the hash in the policy. The pause
  // lets the violation events arrive before the list is read.
  EXPECT_EQ(js(R"(const text = await (await fetch('/textRules.js')).text();
                  const s = document.createElement('script'); s.type = 'module';
                  s.textContent = text + '\nwindow.__hashed = 1;'; document.head.append(s);
                  const t = document.createElement('script'); t.type = 'module'; t.textContent = text;
                  document.head.append(t);
                  await new Promise((r) => setTimeout(r, 300));
                  return [window.__hashed ?? null, __violations])"),
            json({nullptr, {"script-src"}}));  // only the changed text is refused

  // Inline code, other origins' scripts, styles and connections are refused; data images load.
  std::string img = foreign.url("/picture.png");
  // The list is emptied first so the earlier refusal does not count again. The foreign image has
  // no result of its own here and shows only as the "img-src" violation. Violations are reduced to
  // a sorted set because several probes break "script-src" and the order of events is not fixed.
  EXPECT_EQ(js(R"(__violations.length = 0;
                  const s = document.createElement('script'); s.textContent = 'window.__inline = 1';
                  document.head.append(s);
                  const f = document.createElement('script'); f.src = ')" + foreign.url("/x.js") + R"(';
                  document.head.append(f);
                  const st = document.createElement('style'); st.textContent = 'body { --probe: 1; }';
                  document.head.append(st);
                  let evaluated = 'ran'; try { eval('1'); } catch (e) { evaluated = 'refused'; }
                  let fetched = 'fetched'; try { await fetch(')" + foreign.url("/f") + R"('); } catch (e) { fetched = 'refused'; }
                  const data = new Image(); data.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
                  const far = new Image(); far.src = ')" + img + R"(';
                  const loaded = await new Promise((r) => { data.onload = () => r(true); data.onerror = () => r(false); });
                  await new Promise((r) => setTimeout(r, 300));
                  return [window.__inline ?? null, window.__foreign ?? null, evaluated, fetched, loaded,
                          [...new Set(__violations)].sort()])"),
            json({nullptr, nullptr, "refused", "refused", true,
                  {"connect-src", "img-src", "script-src", "style-src"}}));
  // Refused means that no request left the page at all, not merely that its answer was ignored.
  EXPECT_EQ(foreign.hits, 0);
}

TEST(PageWindow, ServesTheMainPageFromTheTableUnderItsEnforcedPolicy) {
  auto home = fs::temp_directory_path() / ("tolva-page-window-" + std::to_string(getpid()));
  // Set before the context is built and before this test starts a thread, as changing the
  // environment while other threads read it is not safe.
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  auto context = app::build_context();
  ASSERT_TRUE(context) << context.error();
  // Worked out before the context is moved into shell::run below. It is the same merge that
  // serving does, so the header can be compared word for word.
  const std::string policy = page_policy(context->security.csp, page_hashes(embedded_table(), "/index.html"));
  Foreign foreign;
  std::thread driver;
  std::atomic<bool> done = false;
  // Gives the watchdog a handle on the app; it stays empty if setup is never reached.
  std::optional<shell::App> running;

  shell::Builder b;
  b.dialogs().updater().opener().data_dir(home / "data");
  b.dispatcher([](shell::CommandCall&) { return false; });
  b.setup([&](shell::App& app) -> shell::Result<> {
    app.window("main")->show();
    running = app;
    // The app is captured by value, the rest by reference; those locals outlive the thread because
    // it is joined before the test ends.
    driver = std::thread([app, &policy, &foreign, &done] {
      drive(app, policy, foreign);
      // Set before the window closes, so the watchdog does not take a normal end for a stuck run.
      done = true;
      app.window("main")->close();
    });
    return {};
  });
  // Needed because shell::run blocks this thread, so a hung script could otherwise hold the test
  // forever.
  std::thread watchdog([&] {  // bounded: a stuck run is ended after two minutes
    tolva::testing::WaitUntil([&] { return done.load(); }, 120s, 100ms);
    if (!done && running)
      if (auto w = running->window("main")) w->close();
  });
  auto ran = shell::run(std::move(b), std::move(*context));
  watchdog.join();
  // The driver exists only if setup ran, and joining a thread that was never started throws.
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(ran) << ran.error();
  EXPECT_TRUE(done);
  fs::remove_all(home);
}

}  // namespace
}  // namespace tolva::assets
