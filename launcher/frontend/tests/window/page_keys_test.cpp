// The launcher's pages in the launcher's own window (WebKitGTK on the test
// display), by keyboard alone: real key presses through the X server walk
// from the first start's welcome to Play and through every section, every
// dialog keeps the focus for 30 Tabs either way and hands it back on
// Escape, and axe-core, run inside the same web view, finds nothing critical
// or serious in any view or dialog.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "launcher_window.h"
#include "shell/testing.h"
#include "testing/deadline.h"

extern char** environ;

namespace tolva::frontend {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

using tolva::testing::Scaled;

constexpr int kTabs = 30;

// Waits inside the page, and says where the focus is and in which open dialogs.
// `until` checks at each frame and every 50 ms besides (a window that paints
// no frames runs no frame callbacks); past `limit` it throws what it waited
// for and what the page showed last, which comes back as the call's error.
constexpr const char* kHelpers = R"(const focused = () => { const a = document.activeElement; return a?.dataset?.view || a?.id || a?.dataset?.vk || a?.dataset?.welcomeGo || a?.tagName; };
const until = (test) => new Promise((resolve, reject) => {
  const end = performance.now() + limit;
  let frame = 0, timer = 0;
  const check = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    let held;
    try { held = test(); } catch (error) { return reject(error); }
    if (held) return resolve(true);
    if (performance.now() > end) {
      const view = document.querySelector('section.view.is-active')?.dataset.view;
      return reject(new Error(`waited ${limit} ms for ${test} and saw the focus at ${focused()} in ${location.pathname} ` +
        `(view ${view}, ready ${document.documentElement.dataset.ready}, focus ${document.hasFocus()}, ${document.visibilityState})`));
    }
    frame = requestAnimationFrame(check);
    timer = setTimeout(check, 50);
  };
  check();
});
)";

// Records, at every key's release, where the focus is: the walk asserts each key's outcome.
constexpr const char* kRecorder = R"(globalThis.__keys = [];
window.addEventListener('keyup', (event) => {
  if (['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return;
  const a = document.activeElement;
  const dialogs = [...document.querySelectorAll('[data-modal]:not([hidden]), .vkbd')].filter((m) => m.contains(a));
  __keys.push({ key: event.key, at: focused(), in: dialogs.map((m) => m.id || m.className) });
}, true);
return true;)";

// axe-core's faults now, critical and serious ones and the landmark rules, one line each.
constexpr const char* kAxe = R"(await document.fonts.ready;
const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
await Promise.all(ending.map((a) => a.finished.catch(() => {})));
const result = await axe.run(document, { resultTypes: ['violations'] });
return result.violations
  .filter(({ id, impact }) => impact === 'critical' || impact === 'serious' || id === 'landmark-one-main' || id === 'region')
  .map(({ id, impact, nodes }) => `${id} (${impact}) at ${nodes.map((n) => n.target.join(' ')).join(', ')}`);)";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Walk {
  const shell::App& app;
  std::vector<std::string> faults;

  // A failed call is a failed expectation, and its value the error text.
  json js(const std::string& body) const {
    const std::string limit = "const limit = " + std::to_string(Scaled(std::chrono::seconds(30)).count()) + ";\n";
    auto v = shell::testing::call_js(app, "main", limit + kHelpers + body);
    if (v) return *v;
    // A value the page cannot hand back (an element, a function) ends the call
    // with no error of the script's, as does a page that went away before it
    // answered (it navigated, or its web process ended): the address shows where it is.
    const auto url = shell::testing::page_url(app, "main");
    ADD_FAILURE() << v.error() << " (at " << (url ? *url : url.error()) << ") running:\n"
                  << (body.size() > 400 ? body.substr(0, 400) + " …" : body);
    return json("script failed: " + v.error());
  }

  // Presses keys through the X server (as a keyboard would) and answers one
  // record per key, once the page has seen every release.
  json keys(const std::vector<std::string>& names) const {
    const json count = js("return __keys.length");
    if (!count.is_number_integer()) return json::array();
    const int before = count.get<int>();
    std::vector<std::string> args{"xdotool", "key", "--delay", "15"};
    args.insert(args.end(), names.begin(), names.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "xdotool did not start";
      return json::array();
    }
    int status = 0;
    const bool ended = tolva::testing::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool key " << names.size() << " keys";
    // WebKit hands the page one key event at a time, each after the last was
    // handled: with every core busy a long run of keys takes a while.
    const int want = before + int(names.size());
    json count_now;
    const bool all = tolva::testing::WaitUntil([&] {
      count_now = js("return __keys.length");
      return count_now.is_number_integer() && count_now.get<int>() >= want;
    }, std::chrono::seconds(30 + 2 * names.size()), 100ms);
    EXPECT_TRUE(all) << "the page saw " << count_now.dump() << " of " << want << " key releases ("
                     << names.size() << " pressed now): " << js("return __keys.slice(" + std::to_string(before) + ")").dump();
    const json seen = js("return __keys.slice(" + std::to_string(before) + ")");
    return seen.is_array() ? seen : json::array();
  }
  json key(const std::string& name) const {
    const json seen = keys({name});
    return seen.empty() ? json::object() : seen[0];
  }
  std::string at_after(const std::string& name) const { return key(name).value("at", ""); }

  // 30 Tabs and 30 Shift+Tabs, each leaving the focus inside `dialog`.
  void tabs_stay_in(const std::string& dialog) const {
    for (const char* name : {"Tab", "shift+Tab"}) {
      const json seen = keys(std::vector<std::string>(kTabs, name));
      for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& in = seen[i]["in"];
        EXPECT_TRUE(std::find(in.begin(), in.end(), dialog) != in.end())
            << name << " " << i + 1 << " (" << seen[i]["key"] << ") left " << dialog << " for " << seen[i]["at"];
      }
    }
  }

  void check(const std::string& where) {
    for (const auto& line : js(kAxe)) faults.push_back(where + ": " + line.get<std::string>());
  }
};

void drive(const shell::App& app, const std::string& axe_source) {
  Walk w{app, {}};
  ASSERT_TRUE(shell::testing::wait_loaded(app, "main", Scaled(30s)));
  ASSERT_EQ(w.js("await until(() => document.documentElement.dataset.ready === 'true' && document.hasFocus() && "
                 "!document.getElementById('welcome').hidden); return true"),
            true);
  ASSERT_EQ(w.js(kRecorder), true);
  // Evaluated by the test through the shell, so the pages' policy stays as it is.
  ASSERT_EQ(w.js(axe_source + "\n;return typeof axe.run"), "function");
  // axe sees this web view: a nameless button planted on the page is found.
  w.js("const b = document.createElement('button'); b.id = 'planted'; document.querySelector('.welcome-box').append(b); return true");
  w.check("planted");
  w.js("document.getElementById('planted').remove(); return true");
  ASSERT_EQ(w.faults.size(), 1u);
  EXPECT_TRUE(w.faults[0].starts_with("planted: button-name (critical) at #planted")) << w.faults[0];
  w.faults.clear();

  // The welcome asks how to play: the focus stays in it, Escape on a step goes back to the choice.
  EXPECT_EQ(w.js("return focused()"), "create");
  w.check("welcome choose");
  w.tabs_stay_in("welcome");  // as many back as forth: the focus is where it was
  EXPECT_EQ(w.js("return focused()"), "create");
  EXPECT_EQ(w.at_after("Tab"), "signin");
  EXPECT_EQ(w.at_after("Return"), "signin-email");
  w.check("welcome signin");
  EXPECT_EQ(w.at_after("Escape"), "create");
  EXPECT_EQ(w.js("return document.getElementById('welcome').dataset.atStep"), "choose");
  EXPECT_EQ(w.at_after("Return"), "create-gamertag");
  w.check("welcome create");
  w.tabs_stay_in("welcome");
  EXPECT_EQ(w.at_after("Escape"), "create");
  EXPECT_EQ(w.at_after("Tab"), "signin");
  EXPECT_EQ(w.at_after("Tab"), "local");
  EXPECT_EQ(w.at_after("Return"), "welcome-local-gamertag");
  w.check("welcome local");

  // A refused character is dropped with a word beside the field; the name is typed and sent with Enter.
  w.js("document.getElementById('welcome-local-gamertag').value = ''; return true");
  w.keys({"Ntilde", "A", "d", "a"});
  EXPECT_EQ(w.js("return [document.getElementById('welcome-local-gamertag').value, "
                 "Boolean(document.getElementById('welcome-local-gamertag-takes')?.textContent)]"),
            json({"Ada", true}));
  w.key("Return");

  // What is new waited behind the welcome: the focus is in it and stays there; its long list scrolls by keyboard.
  ASSERT_EQ(w.js("await until(() => !document.getElementById('release-notes').hidden); "
                 "const list = document.getElementById('release-notes-list'); "
                 "for (let i = 0; i < 80; i += 1) list.append(Object.assign(document.createElement('li'), { textContent: `Change ${i}` })); "
                 "return [focused(), list.scrollHeight > list.clientHeight + 40]"),
            json({"release-notes-dismiss", true}));
  w.check("release notes");
  w.tabs_stay_in("release-notes");
  EXPECT_EQ(w.at_after("shift+Tab"), "release-notes-list");
  const char* settled = "const list = document.getElementById('release-notes-list'); let last = -1, same = 0; "
                        "await until(() => { same = list.scrollTop === last ? same + 1 : 0; last = list.scrollTop; return same >= 3; }); ";
  w.keys({"Down", "Down", "Page_Down"});
  EXPECT_EQ(w.js(std::string(settled) + "return list.scrollTop > 0"), true);
  w.key("End");
  EXPECT_EQ(w.js(std::string(settled) + "return [focused(), list.scrollTop + list.clientHeight >= list.scrollHeight - 1]"),
            json({"release-notes-list", true}));
  // Escape closes them; with no opener of its own the focus lands on Play, and Enter plays:
  // without a game folder that leads to the folder's choice.
  EXPECT_EQ(w.at_after("Escape"), "launch");
  EXPECT_EQ(w.js("return document.getElementById('release-notes').hidden"), true);
  w.key("Return");
  EXPECT_EQ(w.js("await until(() => document.querySelector('section.view.is-active').dataset.view === 'install'); "
                 "return focused()"),
            "pick-game");

  // Reopened from the rail by keyboard, they close back onto the rail's link.
  std::string at;
  for (int i = 0; i < 40 && at != "release-notes-show"; ++i) at = w.at_after("shift+Tab");
  ASSERT_EQ(at, "release-notes-show");
  EXPECT_EQ(w.at_after("Return"), "release-notes-dismiss");
  EXPECT_EQ(w.at_after("Escape"), "release-notes-show");

  // Every section from the rail, last to first, each checked by axe.
  const json views = w.js("return [...document.querySelectorAll('.nav-item')].map((item) => item.dataset.view)");
  ASSERT_GE(views.size(), 6u);
  for (int i = 0; i < 20 && at != views.back(); ++i) at = w.at_after("shift+Tab");
  ASSERT_EQ(at, views.back());
  for (std::size_t i = views.size(); i-- > 0;) {
    const std::string view = views[i];
    if (i + 1 < views.size()) {
      EXPECT_EQ(w.at_after("shift+Tab"), view);
    }
    EXPECT_EQ(w.at_after("Return"), view);
    EXPECT_EQ(w.js("return document.querySelector('section.view.is-active').dataset.view"), view);
    w.check("view " + view);
  }

  // A select mirror keeps the focus on the picked entry.
  w.js("document.querySelector('.nav-item[data-view=graphics]').click(); return true");
  const json mirror = w.js("const box = document.querySelector('.view.is-active select[data-mirror] + [role=group]'); "
                           "const pick = [...box.querySelectorAll('button')].findIndex((b) => !b.classList.contains('is-on') && !b.disabled); "
                           "box.querySelectorAll('button')[pick].focus(); return pick");
  ASSERT_GE(mirror.get<int>(), 0);
  w.key("space");
  EXPECT_EQ(w.js("const a = document.activeElement; return [a.parentElement.matches('[role=group]'), "
                 "[...a.parentElement.children].indexOf(a), a.classList.contains('is-on')]"),
            json({true, mirror, true}));

  // The dialogs of the sections: the diagnostic plan and the saves question.
  // The questions of the sections, answered by keyboard, give the focus back to what asked.
  w.js("document.querySelector('.nav-item[data-view=install]').click(); document.getElementById('diagnostic-open').focus(); return true");
  w.key("Return");
  ASSERT_EQ(w.js("return await until(() => !document.getElementById('diagnostic-plan').hidden)"), true);
  w.check("diagnostic plan");
  w.js("document.getElementById('diagnostic-cancel').focus(); return true");
  EXPECT_EQ(w.at_after("Return"), "diagnostic-open");
  w.js("document.querySelector('.nav-item[data-view=saves]').click(); document.getElementById('btn-reset-saves').focus(); return true");
  EXPECT_EQ(w.at_after("Return"), "saves-confirm-no");
  w.check("saves confirm");
  EXPECT_EQ(w.at_after("Return"), "btn-reset-saves");
  EXPECT_EQ(w.js("return document.getElementById('saves-confirm').hidden"), true);

  // An account dialog opened from the Account section holds the focus and Escape closes it onto its opener.
  w.js("document.querySelector('.nav-item[data-view=account]').click(); "
       "document.querySelector('#account-local [data-account-open=signin]').focus(); return true");
  EXPECT_EQ(w.at_after("Return"), "signin-email");
  w.tabs_stay_in("welcome");
  EXPECT_EQ(w.at_after("Escape"), "BUTTON");
  EXPECT_EQ(w.js("return [document.getElementById('welcome').hidden, document.activeElement.dataset.accountOpen]"),
            json({true, "signin"}));
  // The steps a local player cannot reach without the service, shown as the account flow shows them.
  for (const char* step : {"code", "done", "email", "delete", "approve", "approve-confirm"}) {
    w.js(std::string("const welcome = document.getElementById('welcome'); welcome.hidden = false; "
                     "for (const part of welcome.querySelectorAll('[data-step]')) part.hidden = part.dataset.step !== '") +
         step + "'; return true");
    w.check(std::string("welcome ") + step);
  }
  w.js("document.getElementById('welcome').hidden = true; return true");

  // The on-screen keyboard over the Account section: it holds the focus and Escape returns it to the field.
  w.js("document.querySelector('.nav-item[data-view=account]').click(); document.getElementById('local-gamertag').focus(); "
       "const { openKeyboard } = await import('/virtualKeyboard.js'); openKeyboard(document.getElementById('local-gamertag')); "
       "return true");
  w.check("on-screen keyboard");
  w.tabs_stay_in("vkbd");
  EXPECT_EQ(w.at_after("Escape"), "local-gamertag");

  // The update question, filled as the update flow fills it, over the section that was shown.
  w.js("document.getElementById('update-confirm-title').textContent = 'Tolva 0.6.15 is ready'; "
       "document.getElementById('update-confirm-from').textContent = '0.6.14'; "
       "document.getElementById('update-confirm-to').textContent = '0.6.15'; "
       "document.getElementById('update-confirm-list').replaceChildren(...[1, 2, 3].map((n) => "
       "Object.assign(document.createElement('li'), { textContent: `Change ${n}` }))); "
       "document.getElementById('update-confirm').hidden = false; document.getElementById('update-confirm-no').focus(); return true");
  w.check("update question");
  w.tabs_stay_in("update-confirm");
  EXPECT_EQ(w.js("document.getElementById('update-confirm').hidden = true; await until(() => focused() === 'local-gamertag'); "
                 "return focused()"),
            "local-gamertag");

  // The update window's page, in this web view: its notes list takes the focus and scrolls.
  // The navigation starts after this call has answered; the page is asked again once it has loaded.
  w.js("setTimeout(() => { location.href = '/update.html'; }, 0); return true");
  std::string url;
  ASSERT_TRUE(tolva::testing::WaitUntil([&] {
    auto now = shell::testing::page_url(app, "main");
    url = now ? *now : now.error();
    return url.ends_with("/update.html");
  }, 30s)) << "the page did not go to /update.html; it is at " << url;
  ASSERT_TRUE(shell::testing::wait_loaded(app, "main", Scaled(30s)));
  ASSERT_EQ(w.js("await until(() => document.documentElement.dataset.ready === 'true'); return location.pathname"),
            "/update.html");
  ASSERT_EQ(w.js(axe_source + "\n;return typeof axe.run"), "function");
  w.js("const notes = document.getElementById('update-notes'); notes.hidden = false; document.body.classList.remove('checking'); "
       "document.getElementById('update-notes-title').textContent = 'New in 0.6.15'; "
       "document.getElementById('update-notes-list').replaceChildren(...Array.from({ length: 60 }, (_, n) => "
       "Object.assign(document.createElement('li'), { textContent: `Change ${n}` }))); return true");
  w.check("update window");
  ASSERT_EQ(w.js(kRecorder), true);
  EXPECT_EQ(w.at_after("Tab"), "update-notes-list");
  w.key("End");
  EXPECT_EQ(w.js("const list = document.getElementById('update-notes-list'); let last = -1, same = 0; "
                 "await until(() => { same = list.scrollTop === last ? same + 1 : 0; last = list.scrollTop; return same >= 3; }); "
                 "return list.scrollTop > 0 && list.scrollTop + list.clientHeight >= list.scrollHeight - 1"),
            true);

  EXPECT_EQ(w.faults, std::vector<std::string>{});
}

TEST(PageKeys, TheLaunchersPagesByKeyboardAloneAndAxeInsideItsOwnWebView) {
  const std::string axe_source = read_file(TOLVA_AXE_JS);
  if (axe_source.empty()) GTEST_SKIP() << "axe-core is not installed (npm ci)";
  tolva::testing::run_launcher("page-keys", [&](const shell::App& app) { drive(app, axe_source); });
}

}  // namespace
}  // namespace tolva::frontend
