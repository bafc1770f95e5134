/*
 * Runs the command frame end to end: each test builds a Launcher from the harness, sends it
 * commands by name with JSON arguments, and checks the answer's flag and value. Most calls go
 * through invoke, which hands back the finished answer. Where timing or the answering thread
 * matters, the test builds a call with call_of, passes it to the dispatcher and reads the outcome
 * from a shared Recorded. Two tests give the Launcher a command table of their own to reach rows
 * without a body and bodies that throw. Tests of waiting commands close the dialog gate before the
 * call and open it once the overlap has been observed.
 */
#include "commands/frame.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/tests/harness.h"

namespace tolva::commands {
namespace {

using namespace testing;
using ordered_json = nlohmann::ordered_json;

// Names match exactly: a capital letter, a trailing space or a bare prefix such as "load" is
// enough to miss, and the name is quoted back unchanged, trailing space included.
TEST(Frame, RejectsNamesNotInTheTableWithTheShellsText) {
  Launcher l;
  for (const char* name : {"Load_settings", "load_settings ", "load", "open_vastrel_chat"}) {
    auto a = l.invoke(name);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, std::string("Command ") + name + " not found");
  }
}

TEST(Frame, AnswersArgumentErrorsBeforeAnyBodyRuns) {
  struct Case {
    const char* command;
    json args;
    std::string want;
  };
  const std::string missing = "command change_saves_folder missing required key ";
  // Each text names the argument key first and the reason second. A bad list element is reported
  // under the key of its list, without an index: ["a", 1] fails as `leftOut` because of the 1. For
  // `settings` the reason comes from reading the structure, yet it is answered in the same form as
  // a wrong type.
  const Case cases[] = {
      {"change_saves_folder", {{"folder", "/x"}, {"replace", "yes"}},
       "invalid args `replace` for command `change_saves_folder`: type must be boolean, but is string"},
      {"change_saves_folder", {{"folder", "/x"}},
       "invalid args `replace` for command `change_saves_folder`: " + missing + "replace"},
      // The first failing key in table order is the one reported.
      {"change_saves_folder", {{"replace", 1}},
       "invalid args `folder` for command `change_saves_folder`: " + missing + "folder"},
      {"show_build_log", {{"path", 5}},
       "invalid args `path` for command `show_build_log`: type must be string, but is number"},
      {"check_game_folder", json::object(),
       "invalid args `path` for command `check_game_folder`: command check_game_folder missing required key path"},
      {"create_diagnostic", {{"leftOut", {"a", 1}}, {"gameOutput", json::array()}},
       "invalid args `leftOut` for command `create_diagnostic`: type must be string, but is number"},
      {"launch_game", {{"joinCode", 12345678}},
       "invalid args `joinCode` for command `launch_game`: type must be string, but is number"},
      {"vastrel_friends", {{"path", "/v1/friends"}},
       "invalid args `body` for command `vastrel_friends`: command vastrel_friends missing required key body"},
      {"get_achievements", {{"gameFolder", nullptr}},
       "invalid args `uiLocale` for command `get_achievements`: command get_achievements missing required key uiLocale"},
      {"save_settings", {{"settings", {{"gameFolder", nullptr}}}},
       "invalid args `settings` for command `save_settings`: missing field `fullscreen`"},
      {"save_settings", {{"settings", "all of them"}},
       "invalid args `settings` for command `save_settings`: invalid type: string, expected struct Settings"},
      // An immediate command checks its arguments the same way.
      {"vastrel_server_set", json::object(),
       "invalid args `choice` for command `vastrel_server_set`: command vastrel_server_set missing required key choice"},
  };
  // One launcher serves all cases, so the file checks after the loop cover every call made in it.
  Launcher l;
  for (const auto& c : cases) {
    auto a = l.invoke(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.value, c.want) << c.command;
  }
  // Nothing reached a body: no settings file, no saves folder.
  EXPECT_FALSE(fs::exists(l.data() / "launcher.toml"));
  // "/x" is the folder the first two cases pass. The check presumes a machine that has no such
  // path already.
  EXPECT_FALSE(fs::exists("/x"));
}

TEST(Frame, AnswersCommandsNotInThisBuildWithATextAfterCheckingTheirArguments) {
  // Commands whose bodies have not landed, as the table holds them, on each pool.
  static constexpr std::array<CommandRow, 3> kMissing{{
      {"dlc_state", Runs::task, false, {}, nullptr},
      {"get_achievements", Runs::task, false,
       {{{"gameFolder", ArgType::optional_text}, {"gameLanguage", ArgType::optional_text}, {"uiLocale", ArgType::text}}},
       nullptr},
      {"diagnostic_plan", Runs::blocking, false, {}, nullptr},
  }};
  // The second argument replaces the built-in table for this launcher, so the null body pointers
  // in kMissing decide the answers below.
  Launcher l(Services{}, kMissing);
  auto a = l.invoke("dlc_state");
  EXPECT_EQ(a.value, "dlc_state is not available in this build");
  EXPECT_FALSE(a.ok);
  // Optional arguments may be absent or null; required ones are still checked.
  EXPECT_EQ(l.invoke("get_achievements", {{"gameLanguage", nullptr}, {"uiLocale", "en"}}).value,
            "get_achievements is not available in this build");
  // Here the required uiLocale is absent, so the argument error has to win over the text for a
  // missing body.
  EXPECT_NE(l.invoke("get_achievements", {{"gameLanguage", nullptr}}).value,
            "get_achievements is not available in this build");
  EXPECT_EQ(l.invoke("diagnostic_plan").value, "diagnostic_plan is not available in this build");
  // "body" may be any value, null too.
  Launcher full;
  // Null counts as present: this call passes the argument check and gets its error from the body,
  // whereas leaving "body" out altogether is answered as a missing required key.
  EXPECT_EQ(full.invoke("vastrel_friends", {{"path", "/v1/nowhere"}, {"body", nullptr}}).value["error"], "bad_request");
}

// A call as the shell hands it to the dispatcher, with its answer recorded.
struct Recorded {
  // These fields have no lock. A test either reads them on the thread that answered, reads them
  // while the dialog gate holds the answer back, or waits on done first.
  bool answered = false, ok = false;
  std::string json;
  std::thread::id thread;
  std::promise<void> done;
};

// The callback shares ownership of the record, so an answer that arrives from another thread
// always has somewhere to write.
shell::CommandCall call_of(std::string name, json args, std::shared_ptr<Recorded> r) {
  return shell::CommandCall(std::move(name), std::move(args), shell::Caller{"main", "main", "", true},
                            [r](bool ok, std::string text) {
                              r->answered = true;
                              r->ok = ok;
                              r->json = std::move(text);
                              r->thread = std::this_thread::get_id();
                              // Must stay last: setting the promise is what makes the fields above
                              // visible to a thread waiting on the future. A second answer would
                              // throw here, since a promise can be set only once.
                              r->done.set_value();
                            });
}

TEST(Frame, AnswersImmediateCommandsBeforeTheDispatcherReturnsOnItsThread) {
  Launcher l;
  struct Case {
    const char* name;
    json args;
    bool ok;
    std::string want;
  };
  // The expected values are serialised JSON, not plain text: a string answer keeps its quotes, and
  // a command with nothing to return gives null.
  const Case cases[] = {
      {"update_state", json::object(), true, "null"},
      {"vastrel_server", json::object(), true,
       R"({"dev":false,"choice":"production","url":"https://vastrel.dunmere3tolva.com"})"},
      {"vastrel_server_set", {{"choice", "local"}}, false,
       R"("only the development launcher chooses its Vastrel server")"},
      {"vastrel_events_stop", json::object(), true, "null"},
      {"open_vastrel_site", json::object(), true, "null"},
      {"open_notice_link", {{"url", "ftp://x"}}, false, R"("not an https or mailto link: ftp://x")"},
  };
  for (const auto& c : cases) {
    auto r = std::make_shared<Recorded>();
    auto call = call_of(c.name, c.args, r);
    ASSERT_TRUE(l.frame->dispatch(call));
    // Read straight after dispatch with no wait, so an answer handed to another thread could not
    // be relied on to pass.
    EXPECT_TRUE(r->answered) << c.name;
    EXPECT_EQ(r->thread, std::this_thread::get_id()) << c.name;
    EXPECT_EQ(r->ok, c.ok) << c.name;
    EXPECT_EQ(r->json, c.want) << c.name;
  }
  // The state belongs to the launcher shared by all the cases, so this number depends on which of
  // them run and how often.
  EXPECT_EQ(l.shell->app().state<VastrelEvents>()->generation.load(), 1u);
}

TEST(Frame, ReturnsFromATaskCommandAtOnceAndAnswersFromTheTask) {
  Launcher l;
  l.dialogs->close_gate();
  auto r = std::make_shared<Recorded>();
  auto call = call_of("pick_game_folder", json::object(), r);
  ASSERT_TRUE(l.frame->dispatch(call));
  // The two flags differ: this one says the local call object no longer owes an answer, while
  // r->answered says the callback has run.
  EXPECT_TRUE(call.answered());  // moved into its task
  ASSERT_TRUE(l.dialogs->wait_for_waiting(1));
  // The wait above shows that the task has reached the dialog, so the missing answer is due to the
  // closed gate and not to a task that has yet to start.
  EXPECT_FALSE(r->answered);
  l.dialogs->open_gate();
  // The time limit turns a lost answer into a failure instead of a hang.
  ASSERT_EQ(r->done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(r->thread, std::this_thread::get_id());
  EXPECT_EQ(r->json, "null");  // cancelled
}

TEST(Frame, RunsTwoSlowTaskCommandsAtOnce) {
  Launcher l;
  l.dialogs->close_gate();
  l.dialogs->answer(shell::FileItem::path("/nonexistent/a"));
  l.dialogs->answer(shell::FileItem::path("/nonexistent/b"));
  // invoke blocks until the answer arrives, so each call needs its own thread. The explicit launch
  // policy matters: a deferred call would not start until get, after the wait below.
  auto first = std::async(std::launch::async, [&] { return l.invoke("pick_game_folder"); });
  auto second = std::async(std::launch::async, [&] { return l.invoke("pick_game_image"); });
  // Both wait in their dialogs at the same time; one at a time would never get here.
  ASSERT_TRUE(l.dialogs->wait_for_waiting(2));
  l.dialogs->open_gate();
  auto a = first.get(), b = second.get();
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(b.ok);
  // Either dialog may take either queued answer, so the folders are compared as a set.
  std::set<std::string> folders = {a.value["folder"].get<std::string>(), b.value["folder"].get<std::string>()};
  EXPECT_EQ(folders, (std::set<std::string>{"/nonexistent/a", "/nonexistent/b"}));
}

TEST(Frame, KeepsOtherCommandsAnsweringWhileADialogWaitsForThePlayer) {
  Launcher l;
  l.dialogs->close_gate();
  l.dialogs->answer(shell::FileItem::path(l.dir.path()));
  auto picking = std::async(std::launch::async, [&] { return l.invoke("pick_game_folder"); });
  ASSERT_TRUE(l.dialogs->wait_for_waiting(1));
  auto check = l.invoke("check_game_folder", {{"path", l.dir.path().string()}});
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.value["status"], "missingXex");
  EXPECT_TRUE(l.invoke("load_settings").ok);
  // A zero wait only polls. The timeout proves the dialog was still open when the two commands
  // above were answered.
  EXPECT_EQ(picking.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  l.dialogs->open_gate();
  auto picked = picking.get();
  EXPECT_EQ(picked.value, json({{"status", "missingXex"}, {"folder", l.dir.path().string()}}));
}

// Bodies for a table of the test's own.
std::thread::id blocking_thread;
// Leaves its thread in blocking_thread for the test to read after invoke has returned.
Reply on_blocking_pool(Request& r) {
  blocking_thread = std::this_thread::get_id();
  return r.arg<std::string>("word");
}
Reply throws(Request&) { throw std::runtime_error("the body broke"); }
// The byte 0xFF never occurs in valid UTF-8. Building the value succeeds; only writing it out as
// JSON fails, after the body has returned.
Reply unserialisable(Request&) { return ordered_json(std::string("\xFF")); }

// The trailing true in one row is text_errors. The two blocking rows that throw share a body, so
// any difference in their answers comes from that flag alone.
constexpr CommandRow kOwnTable[] = {
    {"slow", Runs::blocking, false, {{{"word", ArgType::text}}}, on_blocking_pool},
    {"throws", Runs::task, false, {}, throws},
    {"throws_blocking", Runs::blocking, false, {}, throws},
    {"throws_blocking_text", Runs::blocking, false, {}, throws, true},
    {"bad_text", Runs::task, false, {}, unserialisable},
};

TEST(Frame, RunsBlockingBodiesOnTheBlockingPoolAndAnswersFailuresAsTexts) {
  Launcher l({}, kOwnTable);
  auto slow = l.invoke("slow", {{"word", "done"}});
  EXPECT_TRUE(slow.ok);
  EXPECT_EQ(slow.value, "done");
  // A default id belongs to no thread, so this shows the body ran at all; without it the next
  // comparison would pass for a body that never did.
  EXPECT_NE(blocking_thread, std::thread::id());
  EXPECT_NE(blocking_thread, std::this_thread::get_id());
  EXPECT_EQ(l.invoke("slow").value,
            "invalid args `word` for command `slow`: command slow missing required key word");
  auto task = l.invoke("throws");
  EXPECT_FALSE(task.ok);
  EXPECT_EQ(task.value, "the body broke");
  // A blocking job that ends without a result answers the error record of an operating-system failure.
  auto job = l.invoke("throws_blocking");
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.value, json({{"kind", "io"}, {"detail", "the body broke"}}));
  // ... unless the command's errors are texts.
  auto text_job = l.invoke("throws_blocking_text");
  EXPECT_FALSE(text_job.ok);
  EXPECT_EQ(text_job.value, "the body broke");
  // Neither name is in kOwnTable: these two lines check the flag on the built-in rows.
  EXPECT_TRUE(find_command("diagnostic_plan")->text_errors);
  EXPECT_FALSE(find_command("install_runtime")->text_errors);
  auto bad = l.invoke("bad_text");
  EXPECT_FALSE(bad.ok);  // the writer's message stands in for the value
  EXPECT_TRUE(bad.value.is_string());
  // Only a fragment is matched, because the rest of the wording belongs to the JSON library.
  EXPECT_NE(bad.value.get<std::string>().find("UTF-8"), std::string::npos) << bad.value;
}

}  // namespace
}  // namespace tolva::commands
