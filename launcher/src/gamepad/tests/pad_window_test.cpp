// The launcher as it starts, in a real window on the test display, driven by
// a game controller alone: a virtual SDL pad inside the launcher, read by the
// launcher's own reader, walks from the welcome through the on-screen
// keyboard and the release notes to every section.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "gamepad/pad_reader.h"
#include "gamepad/testing/virtual_pad.h"
#include "launcher_window.h"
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
const focused = () => { const a = document.activeElement; return a?.id || a?.dataset?.vk || a?.dataset?.view || a?.tagName; };
)";

struct Page {
  const shell::App& app;
  json operator()(const std::string& body) const {
    auto v = shell::testing::call_js(app, "main", std::string(kUntil) + body);
    EXPECT_TRUE(v) << v.error();
    return v ? *v : json("script failed: " + v.error());
  }
};

// One press and release, each waited for in the page, so the next one never
// overtakes it.
void tap(const Page& js, VirtualPad& pad, Button button) {
  const int before = js("return __pads.length").get<int>();
  ASSERT_TRUE(pad.set(button, true));
  ASSERT_EQ(js("return await until(() => __pads.length >= " + std::to_string(before + 1) + ")"), true);
  ASSERT_TRUE(pad.set(button, false));
  ASSERT_EQ(js("return await until(() => __pads.length >= " + std::to_string(before + 2) + ")"), true);
}

void drive(const shell::App& app) {
  Page js{app};
  ASSERT_TRUE(shell::testing::wait_loaded(app, "main", 30s));
  ASSERT_EQ(js("await until(() => document.documentElement.dataset.ready === 'true'); "
               "globalThis.__pads = []; tolvaShell.event.listen('gamepad-input', (p) => __pads.push(p)); "
               "await until(() => document.hasFocus() && !document.getElementById('welcome').hidden); return true"),
            true);
  ASSERT_TRUE(shell_target(app)->main_focused());
  auto attached = VirtualPad::attach(0x054C, "Tolva Virtual Pad", 30s);
  ASSERT_TRUE(attached) << attached.error();
  VirtualPad& pad = *attached;

  // A first start asks how to play; the pad's first press shows its buttons.
  tap(js, pad, Button::dpad_down);
  EXPECT_EQ(js("return [document.body.classList.contains('pad-mode'), document.body.dataset.padFamily, "
               "document.getElementById('pad-hints').hidden, "
               "[...document.querySelectorAll('#pad-hints .pad-hint')].map((h) => [h.querySelectorAll('svg').length, h.querySelector('.pad-label').textContent]), "
               "__pads.slice(0, 2)]"),
            json::parse(R"([true, "playstation", false, [[1, "Select"], [1, "Back"], [2, "Section"], [1, "Play"]],
                            [{"action": "down", "pressed": true, "family": "playstation"},
                             {"action": "down", "pressed": false, "family": "playstation"}]])"));
  // Down again to the local player; the stick tilted past its threshold moves too.
  ASSERT_TRUE(pad.tilt(Axis::left_y, -1.0f));
  ASSERT_EQ(js("return await until(() => __pads.length >= 3)"), true);
  ASSERT_TRUE(pad.tilt(Axis::left_y, 0.0f));
  ASSERT_EQ(js("return await until(() => __pads.length >= 4)"), true);
  EXPECT_EQ(js("return document.activeElement.dataset.welcomeGo"), "local");
  tap(js, pad, Button::south);
  EXPECT_EQ(js("await until(() => document.getElementById('welcome').dataset.atStep === 'local'); return focused()"),
            "welcome-local-gamertag");

  // The on-screen keyboard types the name: a key, a delete, two keys, Done.
  tap(js, pad, Button::south);
  EXPECT_EQ(js("await until(() => document.querySelector('.vkbd')); "
               "return [document.querySelector('.vkbd').contains(document.activeElement), "
               "document.getElementById('pad-hints').classList.contains('is-keyboard'), "
               "document.querySelectorAll('#pad-hints .pad-hint').length]"),
            json::parse("[true, true, 6]"));
  const auto display = [&] { return js("return document.querySelector('.vkbd-display').textContent"); };
  const json typed_before = display();
  tap(js, pad, Button::south);
  tap(js, pad, Button::west);
  EXPECT_EQ(display(), typed_before);
  tap(js, pad, Button::south);
  tap(js, pad, Button::dpad_right);
  tap(js, pad, Button::south);
  const json name = display();
  EXPECT_EQ(name.get<std::string>().size(), typed_before.get<std::string>().size() + 2) << name;
  tap(js, pad, Button::start);
  EXPECT_EQ(js("await until(() => !document.querySelector('.vkbd')); "
               "return [focused(), document.getElementById('welcome-local-gamertag').value]"),
            json({"welcome-local-gamertag", name}));

  // Down to the step's buttons, onto the one that starts, and confirm.
  tap(js, pad, Button::dpad_down);
  if (js("return document.activeElement.matches('[data-welcome-back]')") == true) tap(js, pad, Button::dpad_right);
  EXPECT_EQ(js("return document.activeElement.type"), "submit");
  tap(js, pad, Button::south);

  // What is new waited behind the welcome: its list, made long, scrolls to its end by the pad.
  ASSERT_EQ(js("await until(() => !document.getElementById('release-notes').hidden); "
               "const list = document.getElementById('release-notes-list'); "
               "for (let i = 0; i < 80; i += 1) list.append(Object.assign(document.createElement('li'), { textContent: `Change ${i}` })); "
               "return [focused(), list.scrollHeight > list.clientHeight + 40]"),
            json({"release-notes-dismiss", true}));
  tap(js, pad, Button::dpad_up);
  EXPECT_EQ(js("return focused()"), "release-notes-list");
  const char* settled = "const list = document.getElementById('release-notes-list'); let last = -1, same = 0; "
                        "await until(() => { same = list.scrollTop === last ? same + 1 : 0; last = list.scrollTop; return same >= 3; }); ";
  bool at_end = false;
  for (int i = 0; i < 40 && !at_end; ++i) {
    tap(js, pad, Button::dpad_down);
    at_end = js(std::string(settled) + "return list.scrollTop + list.clientHeight >= list.scrollHeight - 1") == true;
    EXPECT_EQ(js("return focused()"), "release-notes-list");
  }
  EXPECT_TRUE(at_end);
  // At the end, down leaves the list for the button; Back closes the notes and the focus lands on Play.
  tap(js, pad, Button::dpad_down);
  EXPECT_EQ(js("return focused()"), "release-notes-dismiss");
  tap(js, pad, Button::east);
  EXPECT_EQ(js("await until(() => document.getElementById('release-notes').hidden); return focused()"), "launch");

  // Every section in turn with the shoulders, and back.
  const json views = js("return [...document.querySelectorAll('.nav-item')].map((item) => item.dataset.view)");
  ASSERT_GE(views.size(), 6u) << views;
  const auto active = [&] { return js("return document.querySelector('.nav-item.is-active').dataset.view"); };
  EXPECT_EQ(active(), views[0]);
  for (std::size_t i = 1; i < views.size(); ++i) {
    tap(js, pad, Button::right_shoulder);
    EXPECT_EQ(active(), views[i]);
    EXPECT_EQ(js("return Boolean(document.activeElement.closest('.view.is-active, .nav-item.is-active'))"), true)
        << views[i] << " " << js("return focused()");
  }
  tap(js, pad, Button::right_shoulder);  // the last section stays
  EXPECT_EQ(active(), views.back());
  for (std::size_t i = views.size() - 1; i > 0; --i) tap(js, pad, Button::left_shoulder);
  EXPECT_EQ(active(), views[0]);
  EXPECT_EQ(js("return __pads.at(-1)"), json::parse(R"({"action": "previous", "pressed": false, "family": "playstation"})"));

  // Start presses Play; without a game folder it leads to the folder's choice.
  tap(js, pad, Button::start);
  EXPECT_EQ(js("await until(() => document.querySelector('.nav-item.is-active').dataset.view === 'install'); "
               "return [focused(), document.body.classList.contains('pad-mode')]"),
            json({"pick-game", true}));
}

TEST(PadWindow, AVirtualPadReadBySdlWalksTheLauncherFromTheWelcomeToEverySection) {
  tolva::testing::run_launcher("pad-window", [](const shell::App& app) { drive(app); });
}

}  // namespace
}  // namespace tolva::gamepad
