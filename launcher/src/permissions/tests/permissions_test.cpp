/*
 * Tests the grant table alone and then inside a headless shell. The first tests ask allows,
 * matches and check_pattern directly, with callers made by hand. The last one sends calls through
 * the shell, where a refusal comes back as an answer with a fixed text. One test also scans the
 * page scripts for the operations they call, so a script that begins to use an operation without a
 * grant makes it fail.
 */
#include "permissions/permissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "shell/headless.h"

namespace tolva::permissions {
namespace {
using nlohmann::json;

// A caller on the launcher's own page whose web view has the same label as its window. Tests that
// need the two to differ, or a remote page, spell out all four values.
shell::Caller own(std::string window) { return {window, window, "tolva://app/index.html", true}; }

// The shell with the launcher's grants, windows "main" and "update", and
// two launcher commands.
struct Launcher {
  std::shared_ptr<shell::HeadlessShell> shell;
  // One "name@window" entry for each launcher command handled, in the order of the calls.
  std::vector<std::string> commands;

  Launcher() {
    shell::Builder b;
    // The callback keeps `this`, so the object must stay where it was built for as long as the
    // shell may call it. Returning false for other names leaves them unhandled here, so a built-in
    // operation never shows up in `commands`.
    b.dispatcher([this](shell::CommandCall& call) {
      if (call.name() != "load_settings" && call.name() != "update_state") return false;
      commands.push_back(call.name() + "@" + call.caller().window);
      call.resolve(json::object());
      return true;
    });
    b.dialog_provider(std::make_shared<Dialogs>());
    shell::Context c;
    c.package = {"Tolva Launcher", "0.6.14", *shell::parse_version("0.6.14"), "com.dunmere3tolva.launcher", "", ""};
    shell::WindowOptions main;
    main.label = "main";
    c.windows.push_back(main);
    // value() throws if the grants could not be built. The callback below holds the shared pointer
    // by value, so the table lives as long as the shell can ask it.
    auto table = std::make_shared<const GrantTable>(launcher_grants().value());
    c.grants = [table](std::string_view op, const shell::Caller& caller) { return table->allows(op, caller); };
    // The builder and the context are moved from here on, which is why the other two windows are
    // made through the running shell.
    shell = std::make_shared<shell::HeadlessShell>(std::move(b), std::move(c));
    shell::WindowOptions update;
    update.label = "update";
    update.page = "update.html";
    EXPECT_TRUE(shell->app().create_window(update));
    // A window that no grant names, to show what is refused by label alone.
    shell::WindowOptions other;
    other.label = "settings";
    EXPECT_TRUE(shell->app().create_window(other));
  }

  // Fixed answers, so the dialog operations finish without a user and their results can be
  // compared.
  struct Dialogs : shell::DialogProvider {
    shell::DialogAnswer file(shell::DialogKind, const shell::DialogOptions&) override {
      return shell::FileItem::path("/home/player/picked");
    }
    shell::Result<bool> message(const std::string&, const shell::MessageOptions&) override { return true; }
  };

  // Two kinds of failure are kept apart: the expectation is about the call getting an answer at
  // all, while a refusal is an answer whose `ok` is false. Without an answer the test fails but
  // goes on with an empty one.
  shell::Answer call(const std::string& name, json args, const std::string& window) {
    auto answer = shell->invoke(name, std::move(args), window);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : shell::Answer{};
  }
};

// The operations the page interface's scripts call, by name.
std::set<std::string> script_operations() {
  // Finds only calls whose name is a literal in double quotes with one dot, such as
  // invoke("app.version"). The "re" delimiter is needed because the pattern itself contains a
  // bracket followed by a quote, which would end a plain raw string.
  static const std::regex call(R"re(invoke\("([a-z_]+\.[a-z_]+)")re");
  std::set<std::string> ops;
  // Reads the files directly in the folder and does not descend into subfolders.
  for (const auto& entry : std::filesystem::directory_iterator(TOLVA_SHELL_SCRIPTS)) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // The regex iterators point into this string, so it needs a name and must outlive the loop.
    const std::string source = text.str();
    for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m) ops.insert((*m)[1]);
  }
  return ops;
}

TEST(Grants, OpenThe99OperationsToTheOwnPagesOfMainAndUpdateOnly) {
  auto table = launcher_grants();
  ASSERT_TRUE(table) << table.error();
  EXPECT_TRUE(table->denied.empty());
  EXPECT_TRUE(table->scopes.empty());
  EXPECT_TRUE(table->global_scopes.empty());
  // Both calls return spans over the same static array, so the begin of one and the end of the
  // other form a valid range. The set drops duplicates, so a size of 99 also shows that no name is
  // listed twice.
  std::set<std::string_view> ops(granted_operations().begin(), granted_operations().end());
  EXPECT_EQ(ops.size(), 99u);
  // Has the labels of a granted window, so only the origin can be the reason for refusing it.
  const shell::Caller remote{"main", "main", "https://example.com/index.html", false};
  for (auto op : ops) {
    EXPECT_TRUE(table->allows(op, own("main"))) << op;
    EXPECT_TRUE(table->allows(op, own("update"))) << op;
    EXPECT_FALSE(table->allows(op, own("settings"))) << op;
    EXPECT_FALSE(table->allows(op, remote)) << op;
  }
  std::map<std::string, int> per_facility;
  // Counts by the part before the dot; "menu.set_icon" adds one to "menu".
  for (auto op : granted_operations()) ++per_facility[std::string(op.substr(0, op.find('.')))];
  EXPECT_EQ(per_facility, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"window", 28}, {"webview", 4},
                                                      {"image", 5}, {"menu", 22}, {"tray", 12}, {"path", 8},
                                                      {"resources", 1}, {"dialog", 3}, {"updater", 4}}));
  // What the page interface calls is granted, but for the log and the
  // opener: the pages reach those through the launcher's commands.
  const auto called = script_operations();
  // Guards the loop below, which would pass without checking anything if the scan found no calls.
  ASSERT_GT(called.size(), 10u);
  for (const auto& op : called) {
    const bool refused = op == "log.log" || op.starts_with("opener.");
    EXPECT_EQ(table->allows(op, own("main")), !refused) << op;
  }
}

TEST(Grants, ChecksDeniedThenAllowedThenWindowOrWebViewAndOrigin) {
  GrantTable t;
  // The empty third value is a default origin, the launcher's own pages.
  Grant by_window{{"main", "up*"}, {}, {}, {}};
  Grant by_webview{{}, {"panel-?"}, {}, {}};
  Grant remote{{"main"}, {}, {false, "https://example.com/*"}, {}};
  t.allowed["a.op"] = {by_window};
  t.allowed["b.op"] = {by_webview};
  t.allowed["c.op"] = {remote};
  t.allowed["d.op"] = {by_window};
  t.denied["d.op"] = {Grant{{"nobody"}, {}, {}, {}}};  // refuses own pages whatever the names
  struct Case {
    std::string op;
    shell::Caller caller;
    bool allowed;
  };
  // "up*" admits "updater" as well as "update", while "panel-?" takes exactly one more character,
  // so "panel-12" is out. The remote caller of "d.op" is not caught by the denied entry, which is
  // for own pages, but the allowed grant is for own pages too and so does not help it.
  const Case cases[] = {
      {"a.op", own("main"), true},
      {"a.op", own("update"), true},
      {"a.op", own("updater"), true},
      {"a.op", own("mainx"), false},  // whole names only
      {"a.op", {"main", "main", "https://example.com/x", false}, false},
      {"b.op", {"other", "panel-1", "tolva://app/index.html", true}, true},
      {"b.op", {"other", "panel-12", "tolva://app/index.html", true}, false},
      {"c.op", own("main"), false},
      {"c.op", {"main", "main", "https://example.com/page", false}, true},
      {"c.op", {"main", "main", "https://evil.example/page", false}, false},
      {"d.op", own("main"), false},
      {"d.op", {"main", "main", "https://example.com/x", false}, false},
      {"e.op", own("main"), false},  // no key
  };
  for (const auto& c : cases) EXPECT_EQ(t.allows(c.op, c.caller), c.allowed) << c.op << " " << c.caller.window;
}

// In "aXbYbZc" the second star has to take in the later "b" to reach "c"; without the final "c" no
// split works. Case counts, so "Main" differs from "main".
TEST(Grants, MatchWholeNamesWithWildcardsAndRejectMalformedPatterns) {
  EXPECT_TRUE(matches("main", "main"));
  EXPECT_FALSE(matches("main", "Main"));
  EXPECT_TRUE(matches("*", ""));
  EXPECT_TRUE(matches("a*b*c", "aXbYbZc"));
  EXPECT_FALSE(matches("a*b*c", "aXbYbZ"));
  EXPECT_TRUE(matches("w-?", "w-1"));
  for (const char* ok : {"main", "update", "panel-*", "a/b:c_d?"}) EXPECT_TRUE(check_pattern(ok)) << ok;
  // An empty pattern, a space, square brackets and a quote: nothing outside the label characters
  // and the two wildcards gets through.
  for (const char* bad : {"", "main window", "[main]", "ma\"in"}) EXPECT_FALSE(check_pattern(bad)) << bad;
}

// Runs the same calls from both windows, since a grant for one of them alone would break the
// other's pages.
TEST(Grants, LetBothWindowsUseTheirOperationsAndRefuseTheRestWithTheAclText) {
  Launcher l;
  for (const std::string window : {"main", "update"}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(l.call("app.version", json::object(), window).value, "0.6.14");
    auto listened = l.call("event.listen", {{"event", "game-exit"}, {"handler", 7}}, window);
    EXPECT_TRUE(listened.ok) << listened.value;
    EXPECT_TRUE(l.call("event.unlisten", {{"event", "game-exit"}, {"eventId", 7}}, window).ok);
    EXPECT_EQ(l.call("dialog.open", {{"directory", true}}, window).value, "/home/player/picked");
    EXPECT_EQ(l.call("dialog.save", json::object(), window).value, "/home/player/picked");
    EXPECT_EQ(l.call("dialog.message", {{"message", "Sure?"}}, window).value, true);
    // Rights go by the full name and not by facility: "webview.print" is refused although
    // "webview.size" is granted.
    for (const char* refused : {"window.minimize", "window.close", "window.hide", "window.start_dragging",
                                "window.set_title", "webview.print", "opener.open_url", "opener.open_path",
                                "opener.reveal_item_in_dir", "log.log", "app.exit", "app.hide"}) {
      auto answer = l.call(refused, {{"url", "https://example.com"}}, window);
      EXPECT_FALSE(answer.ok) << refused;
      // The refusal text stands in `value`, where a permitted call has its result.
      EXPECT_EQ(answer.value, std::string("Command ") + refused + " not allowed by ACL");
    }
    // Launcher commands are outside the grant table.
    EXPECT_TRUE(l.call("update_state", json::object(), window).ok);
    EXPECT_TRUE(l.call("load_settings", json::object(), window).ok);
  }
  // No window recorded a request and nothing was opened, so the refused calls were stopped before
  // they had any effect.
  for (const auto& w : l.shell->windows()) EXPECT_TRUE(w.requests.empty()) << w.label;
  EXPECT_TRUE(l.shell->opened().empty());

  // Any other window gets no built-in operation, yet may call commands.
  EXPECT_EQ(l.call("app.version", json::object(), "settings").value, "Command app.version not allowed by ACL");
  EXPECT_TRUE(l.call("load_settings", json::object(), "settings").ok);
  // Only launcher commands appear, in call order, the one from the ungranted "settings" window
  // included.
  EXPECT_EQ(l.commands, (std::vector<std::string>{"update_state@main", "load_settings@main", "update_state@update",
                                                   "load_settings@update", "load_settings@settings"}));
}

}  // namespace
}  // namespace tolva::permissions
