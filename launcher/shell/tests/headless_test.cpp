/*
 * Drives the shell without a screen: a test moves a Builder, empty or filled with hooks, into a
 * HeadlessShell with a test context, then compares answers, events, window requests or restart
 * calls. Builder hooks capture test locals by reference, so those locals are declared before the
 * shell and outlive it. Unless a test passes its own grants, the context allows the window main
 * alone. The last test restarts for real in a forked child, and the program, started again,
 * reports its argv[0].
 */
#include "shell/headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolva::shell {
namespace {
using nlohmann::json;

// Started again by a restart test, this program writes the name it was given
// (its argv[0]) to the file that TOLVA_TEST_NAME_TO names, and ends.
__attribute__((constructor)) void ReportStartName(int argc, char** argv, char**) {
  // Runs before main, so no test starts in the restarted process; without the variable the program
  // goes on as usual.
  const char* to = std::getenv("TOLVA_TEST_NAME_TO");
  if (!to) return;
  if (FILE* f = std::fopen(to, "w")) {
    std::fputs(argc > 0 ? argv[0] : "", f);
    // Closed before _Exit, which skips the normal exit steps and need not write out buffered text.
    std::fclose(f);
  }
  std::_Exit(0);
}

WindowOptions window(std::string label, bool visible = false) {
  WindowOptions w;
  w.label = std::move(label);
  w.visible = visible;
  return w;
}

Context test_context(GrantCheck grants = nullptr) {
  Context c;
  c.package = PackageInfo{"Test App", "1.2.3", *parse_version("1.2.3"), "com.example.test", "", "test"};
  c.windows.push_back(window("main"));
  c.grants = grants ? grants : [](std::string_view, const Caller& caller) { return caller.window == "main"; };
  return c;
}

struct Counter {
  int value = 0;
};

class ScriptedDialogs : public DialogProvider {
 public:
  DialogAnswer file(DialogKind kind, const DialogOptions& o) override {
    kinds.push_back(kind);
    options.push_back(o);
    return next;
  }
  Result<bool> message(const std::string&, const MessageOptions&) override { return true; }
  // A result holding an empty optional: nothing was chosen, which is not an error.
  DialogAnswer next = std::optional<FileItem>();
  std::vector<DialogKind> kinds;
  std::vector<DialogOptions> options;
};

TEST(HeadlessShell, RunsSetupOnceBeforeAnyCallAndKeepsTheFirstStateOfAType) {
  int setups = 0;
  std::vector<std::string> order;
  Builder b;
  // Both states have the same type, so the second must be ignored; setup reads back 1, not 2.
  b.manage(std::make_shared<Counter>(Counter{1})).manage(std::make_shared<Counter>(Counter{2}));
  b.setup([&](App& app) -> Result<> {
    ++setups;
    order.push_back("setup");
    EXPECT_EQ(app.state<Counter>()->value, 1);
    EXPECT_TRUE(app.window("main"));
    return {};
  });
  b.dispatcher([&](CommandCall& call) {
    order.push_back(call.name());
    call.resolve(nullptr);
    return true;
  });
  HeadlessShell shell(std::move(b), test_context());
  ASSERT_TRUE(shell.setup_result());
  ASSERT_TRUE(shell.invoke("first", json::object()));
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"setup", "first"}));
  EXPECT_EQ(shell.app().state<std::string>(), nullptr);
}

TEST(HeadlessShell, PassesAnswersAndErrorValuesThroughUnchanged) {
  Builder b;
  b.dispatcher([](CommandCall& call) {
    if (call.name() == "echo") {
      call.resolve(call.args());
      return true;
    }
    if (call.name() == "fail") {
      call.reject(nlohmann::ordered_json{{"kind", "notFound"}, {"detail", "no game"}});
      return true;
    }
    // The name is compared before the move. Afterwards the worker owns the call, and its answer
    // may come after the dispatcher has returned, so invoke has to wait for it.
    if (call.name() == "later") {
      // A task command: the call moves out and is answered from a worker.
      std::thread([call = std::move(call)]() mutable { call.resolve("done"); }).detach();
      return true;
    }
    // Returning true only claims the command; the unanswered call is then destroyed and rejects
    // itself with the text in the cases below.
    if (call.name() == "forget") return true;  // handled, but never answered
    return false;
  });
  HeadlessShell shell(std::move(b), test_context());
  struct Case {
    std::string name;
    json args;
    bool ok;
    json value;
  };
  // Names match exactly: Echo and a trailing space both miss, and the space stays in the text,
  // hence two spaces before "not".
  const Case cases[] = {
      {"echo", {{"a", {1, "x", nullptr}}}, true, {{"a", {1, "x", nullptr}}}},
      {"fail", json::object(), false, {{"kind", "notFound"}, {"detail", "no game"}}},
      {"later", json::object(), true, "done"},
      {"forget", json::object(), false, "the command ended without an answer"},
      {"Echo", json::object(), false, "Command Echo not found"},
      {"echo ", json::object(), false, "Command echo  not found"},
      {"app.version", json::object(), true, "1.2.3"},
      {"app.name", json::object(), true, "Test App"},
      {"window.set_title", json::object(), true, nullptr},
  };
  for (const auto& c : cases) {
    auto answer = shell.invoke(c.name, c.args);
    ASSERT_TRUE(answer) << c.name;
    if (c.name == "window.set_title") {
      EXPECT_EQ(answer->value, "Command window.set_title is not supported");
      continue;
    }
    EXPECT_EQ(answer->ok, c.ok) << c.name;
    EXPECT_EQ(answer->value, c.value) << c.name;
  }
}

TEST(HeadlessShell, RefusesBuiltInOperationsTheGrantsDoNotAllow) {
  std::atomic<int> dispatched = 0;
  Builder b;
  // Answers whatever reaches it, so the final count of 0 shows that each call was settled before
  // the dispatcher.
  b.dispatcher([&](CommandCall& call) {
    ++dispatched;
    call.resolve(1);
    return true;
  });
  auto grants = [](std::string_view op, const Caller&) { return op == "app.version"; };
  HeadlessShell shell(std::move(b), test_context(grants));
  EXPECT_EQ(shell.invoke("app.version", json::object())->value, "1.2.3");
  // A name with a dot that is no operation of the shell is unknown, not forbidden.
  EXPECT_EQ(shell.invoke("get_runtime_status.now", json::object())->value, "Command get_runtime_status.now not found");
  auto refused = shell.invoke("app.name", json::object());
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value, "Command app.name not allowed by ACL");
  auto unknown_window = shell.invoke("anything", json::object(), "settings");
  EXPECT_EQ(unknown_window->value, "Command anything not allowed by ACL");
  EXPECT_EQ(dispatched, 0);
}

TEST(HeadlessShell, RecordsEventsFromAnyThreadAndCallsInProcessListeners) {
  HeadlessShell shell(Builder{}, test_context());
  std::promise<nlohmann::ordered_json> heard;
  shell.app().listen("game-exit", [&](const nlohmann::ordered_json& p) { heard.set_value(p); });
  // The join puts all three emits before the read of the event list; the thread works through its
  // own App value.
  std::thread([app = shell.app()] {
    (void)app.emit("game-exit", nlohmann::ordered_json{{"code", 0}, {"success", true}});
    (void)app.emit("game-restart", nullptr);
    (void)app.emit("progress", nlohmann::ordered_json{{"phase", "a"}, {"done", 1}, {"total", 2}});
  }).join();
  EXPECT_EQ(heard.get_future().get(), (nlohmann::ordered_json{{"code", 0}, {"success", true}}));
  auto events = shell.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].first, "game-exit");
  EXPECT_EQ(events[1], (std::pair<std::string, nlohmann::ordered_json>{"game-restart", nullptr}));
  // The payload keeps the order it was sent in.
  EXPECT_EQ(events[2].second.dump(), R"({"phase":"a","done":1,"total":2})");
}

TEST(HeadlessShell, AnswersPageDialogsFromTheScriptedProviderOnAWorker) {
  // Held here as well as by the shell, so next can be changed between calls. Each invoke returns
  // with the answer, so the worker has read next by then.
  auto dialogs = std::make_shared<ScriptedDialogs>();
  Builder b;
  b.dialog_provider(dialogs);
  HeadlessShell shell(std::move(b), test_context());

  dialogs->next = std::optional(FileItem::path("/games/dunmere.iso"));
  auto picked = shell.invoke("dialog.open", {{"filters", {{{"name", "Xbox 360 disc image"}, {"extensions", {"iso"}}}}}});
  EXPECT_EQ(picked->value, "/games/dunmere.iso");
  // Nothing chosen answers null, while the failure below becomes a rejection with its text.
  dialogs->next = std::optional<FileItem>();
  EXPECT_EQ(shell.invoke("dialog.open", {{"directory", true}})->value, nullptr);
  dialogs->next = fail("no portal");
  auto failed = shell.invoke("dialog.save", {{"defaultPath", "/tmp/out/x.zip"}});
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->value, "no portal");

  ASSERT_EQ(dialogs->kinds.size(), 3u);
  EXPECT_EQ(dialogs->kinds[0], DialogKind::pick_file);
  EXPECT_EQ(dialogs->options[0].filters[0].extensions, std::vector<std::string>{"iso"});
  EXPECT_EQ(dialogs->kinds[1], DialogKind::pick_folder);
  EXPECT_EQ(dialogs->kinds[2], DialogKind::save_file);
  // The file name is the last part of the defaultPath /tmp/out/x.zip.
  EXPECT_EQ(dialogs->options[2].file_name, "x.zip");
}

TEST(HeadlessShell, TracksWindowRequestsAndClosesWithTheirHandlers) {
  HeadlessShell shell(Builder{}, test_context());
  auto main = shell.app().window("main");
  ASSERT_TRUE(main);
  EXPECT_FALSE(main->is_visible().value());
  main->show();
  main->minimize();
  EXPECT_TRUE(main->is_minimized().value());
  auto update = shell.app().create_window(window("update", true));
  ASSERT_TRUE(update);
  // The label update is taken, so a second window of that name is refused though its visibility
  // differs.
  EXPECT_FALSE(shell.app().create_window(window("update")));
  bool close_seen = false;
  update->on_window_event([&](WindowEvent e) { close_seen = e == WindowEvent::close_requested; });
  // By the time close returns, the handler has run and the label can no longer be looked up.
  update->close();
  EXPECT_TRUE(close_seen);
  EXPECT_FALSE(shell.app().window("update"));
  // Queries such as is_visible leave no entry; only show and minimize are recorded for main.
  EXPECT_EQ(shell.windows()[0].requests, (std::vector<std::string>{"show", "minimize"}));
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(HeadlessShell, EndsItsWorkersWhenNothingHoldsIt) {
  // Taken before the first shell; over three rounds, threads left behind by a shell would raise
  // the final count.
  auto before = thread_count();
  for (int i = 0; i < 3; ++i) {
    HeadlessShell shell(Builder{}, test_context());
    EXPECT_GT(thread_count(), before);
  }
  EXPECT_EQ(thread_count(), before);
}

TEST(HeadlessShell, RestartsTheChosenProgramWithTheSameArguments) {
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> restarts;
  Builder b;
  // Takes the place of a real restart, so restart returns and this process goes on.
  b.restart_handler([&](const std::filesystem::path& program, const std::vector<std::string>& args) {
    restarts.emplace_back(program, args);
  });
  HeadlessShell shell(std::move(b), test_context());
  shell.app().restart();
  shell.app().set_restart_program("/opt/tolva/tolva-launcher.new");
  shell.app().restart();
  ASSERT_EQ(restarts.size(), 2u);
  EXPECT_EQ(restarts[0].first, std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_FALSE(restarts[0].second.empty());  // this test program's own argument list
  EXPECT_EQ(restarts[1].first, "/opt/tolva/tolva-launcher.new");
  EXPECT_EQ(restarts[1].second, restarts[0].second);
}

// When its argument list cannot be read the launcher restarts the new program
// by its name alone, and that name must outlive the call that builds the list.
TEST(HeadlessShell, RestartsWithTheProgramsNameWhenItsArgumentsAreUnknown) {
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char folder[] = "/tmp/tolva-restart-name-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string report = std::string(folder) + "/name";
  const std::string empty = std::string(folder) + "/empty";
  std::ofstream{empty};
  // A real restart replaces the process, so a child does it and the parent reads what it left. The
  // shell is built after the fork because a forked child has only the calling thread, not a
  // shell's workers.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // A mount namespace of its own, with an empty file over its argument list.
    const std::string arguments = "/proc/" + std::to_string(::getpid()) + "/cmdline";
    // Unsharing mounts alone needs privilege; adding a user namespace is the fallback for an
    // ordinary user. Status 77 tells the parent to skip.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) std::_Exit(77);
    // Mounts are made private first, so that the bind over cmdline stays inside the child's
    // namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(empty.c_str(), arguments.c_str(), nullptr, MS_BIND, nullptr) != 0)
      std::_Exit(77);
  ::setenv("TOLVA_TEST_NAME_TO", report.c_str(), 1);
    // No restart handler is set, so restart starts the program for real.
    HeadlessShell shell(Builder{}, test_context());
    shell.app().set_restart_program(self);
    shell.app().restart();
    // Reached only if restart returns; the restarted program ends with 0 through ReportStartName.
    std::_Exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string name;
  // A missing report leaves name empty. The folder is removed before the checks, which may leave
  // the test early.
  std::getline(std::ifstream(report), name);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for the test";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(name, self.string());
}

}  // namespace
}  // namespace tolva::shell
