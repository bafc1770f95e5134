/*
 * Runs the updater inside a headless launcher, with a fake update server and a clock moved by
 * hand, and checks the held state, events, windows, files and log lines. Tests that need a
 * launcher build their own, with a fresh temporary folder, signing key and server, and call the
 * updater through its app handle. The update state is shared with the shell, so a test can read or
 * preset it directly. The log buffer belongs to the whole process, so a line count may include
 * lines from earlier tests.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <sstream>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "shell/headless.h"
#include "shell/tests/update_server.h"
#include "testing/deadline.h"

namespace tolva::updater {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace shell::fake_updates;
using Events = std::vector<std::pair<std::string, nlohmann::ordered_json>>;

constexpr auto kCheck = UpdatePhase::check;
constexpr auto kDownload = UpdatePhase::download;
constexpr auto kGame = UpdatePhase::game;

// Makes the parent folders first, so a test can place a file in a data folder that does not exist
// yet. Binary mode keeps the bytes exactly as given.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A missing file reads as an empty string, so comparing with the expected text fails without a
// separate existence check.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The updater's log lines, kept for the test to read.
std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_lines() {
  // The static initialiser runs once per process, so the sink is attached a single time however
  // many launchers are built; later calls return the same buffer.
  static auto sink = [] {
    // Keeps the latest 200 lines; older ones drop out of the counts.
    auto s = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);
    s->set_pattern("%l %v");
    logger()->sinks().push_back(s);
    // Debug level lets the updater's quieter lines reach the buffer too.
    logger()->set_level(spdlog::level::debug);
    return s;
  }();
  return sink;
}

int count_lines(const std::string& line) {
  int n = 0;
  // Matches by substring, because each formatted line also carries its level in front and a line
  // ending behind. The comparison adds 1 or 0.
  for (const auto& l : log_lines()->last_formatted()) n += l.find(line) != std::string::npos;
  return n;
}

// The updater's last few log lines, for a wait that gave up.
std::string last_lines() {
  const auto lines = log_lines()->last_formatted(5);
  std::string out = "; the updater's last lines:";
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

::testing::AssertionResult wait_for_line(const std::string& line) {
  // Polls in real time, every 2 ms for up to 10 s, whatever the manual clock says. A matching line
  // that is already in the buffer ends the wait at once.
  if (tolva::testing::WaitUntil([&] { return count_lines(line) > 0; }, std::chrono::seconds(10),
                                std::chrono::milliseconds(2)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited for the log line \"" << line << "\"" << last_lines();
}

// The watchdog task has gone to sleep on the clock.
::testing::AssertionResult wait_for_sleeper(shell::ManualClock& clock) {
  // The result of the wait is dropped because the check below decides: exactly one sleeper passes,
  // while none after 10 s, or more than one, fails with the number found.
  tolva::testing::WaitUntil([&] { return clock.pending() != 0; }, std::chrono::seconds(10),
                            std::chrono::milliseconds(1));
  if (clock.pending() == 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited for the watchdog to sleep on the clock; " << clock.pending()
                                       << " sleep on it" << last_lines();
}

// Owns a fresh temporary folder and deletes it with everything in it on destruction.
struct Folder {
  Folder() {
    // Must be a writable string: mkdtemp replaces the six X characters in place with a unique
    // suffix, then returns the same buffer.
    std::string pattern = (fs::temp_directory_path() / "tolva-update-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// A headless launcher with the update state, a manual clock, a data folder,
// an installed program and an updater pointed at the fake service.
struct Launcher {
  explicit Launcher(std::string running = "0.6.14") {
    // Gives an install something to replace; the tests tell the old launcher from the new one by
    // this text.
    write(program(), "old program");
    shell::Builder b;
    // The shell gets the same state and clock objects that the test keeps, so both sides see each
    // change.
    b.updater().manage(state).clock(clock).data_dir(data()).program(program());
    // Records the program path of each restart, so tests can count restarts and the test process
    // carries on.
    b.restart_handler([this](const fs::path& p, const std::vector<std::string>&) {
      std::lock_guard lock(mutex);
      restarted.push_back(p);
    });
    shell::Context c;
    c.package = {"Tolva Launcher", running, *shell::parse_version(running), "com.dunmere3tolva.launcher", "", ""};
    shell::WindowOptions main;
    main.label = "main";
    // The main window starts hidden, so a test that finds it visible knows it was shown during the
    // test.
    main.visible = false;
    c.windows.push_back(main);
    // Packages signed with this launcher's key match the configured public key; one signed with
    // another KeyPair does not.
    c.plugins["updater"] = {{"endpoints", {server.endpoint()}}, {"pubkey", key.public_text()}};
    shell = std::make_unique<shell::HeadlessShell>(std::move(b), std::move(c));
    // Called for its side effect: the first launcher attaches the log buffer before its test
    // starts an updater action.
    log_lines();
  }
  fs::path data() const { return dir.path / "data"; }
  fs::path program() const { return dir.path / "bin/tolva-launcher"; }
  fs::path file() const { return data() / "update-pending.json"; }
  shell::App app() const { return shell->app(); }
  // Takes a new snapshot of the windows and returns a pointer into it, or null when no window has
  // the label. The next call replaces the snapshot, so don't keep the pointer across calls.
  const shell::WindowRecord* window(const std::string& label) {
    windows = shell->windows();
    for (const auto& w : windows)
      if (w.label == label) return &w;
    return nullptr;
  }

  // Declared first so that it is destroyed last: the folder is removed only after the shell and
  // the server are gone.
  Folder dir;
  Server server;
  KeyPair key;
  std::shared_ptr<UpdateState> state = std::make_shared<UpdateState>();
  std::shared_ptr<shell::ManualClock> clock = std::make_shared<shell::ManualClock>();
  std::unique_ptr<shell::HeadlessShell> shell;
  std::vector<shell::WindowRecord> windows;
  std::mutex mutex;
  std::vector<fs::path> restarted;
};

// Fills the fields by position: from, to, notes, phase.
PendingUpdate record(std::string from, std::string to, std::vector<std::string> notes, UpdatePhase phase) {
  return {std::move(from), std::move(to), std::move(notes), phase};
}

TEST(PendingUpdate, WritesCompactJsonInFieldOrder) {
  EXPECT_EQ(to_text(record("0.6.13", "0.6.14", {"Faster", "Quieter"}, kGame)),
            R"({"from":"0.6.13","to":"0.6.14","notes":["Faster","Quieter"],"phase":"game"})");
  EXPECT_EQ(nlohmann::ordered_json(UpdatePhase::verify).dump(), R"("verify")");
  // An unknown total is written as null; the field is not left out.
  EXPECT_EQ(nlohmann::ordered_json(Progress{.downloaded = 5, .total = std::nullopt}).dump(),
            R"({"downloaded":5,"total":null})");
}

TEST(PendingUpdate, ReadsOnlyACompleteRecordWithAKnownPhase) {
  const auto game = record("0.6.13", "0.6.14", {"A"}, kGame);
  struct Case {
    std::string text;
    std::optional<PendingUpdate> want;
  };
  // Accepted forms are an object in any field order, with unknown fields ignored, and an array
  // with the fields in order; a phase may also be an object whose one key has the value null.
  // Refused are a phase in the wrong case, a missing or repeated field, notes that are not a list,
  // and text after the record.
  const Case cases[] = {
      {R"({"from":"0.6.13","to":"0.6.14","notes":["A"],"phase":"game"})", game},
      {R"(  {"phase":"game","notes":["A"],"to":"0.6.14","from":"0.6.13","extra":{"x":1}} )", game},
      {R"(["0.6.13","0.6.14",["A"],"game"])", game},
      {R"({"from":"0.6.13","to":"0.6.14","notes":["A"],"phase":{"game":null}})", game},
      {R"({"from":"0.6.13","to":"0.6.14","notes":["A"],"phase":"Game"})", std::nullopt},
      {R"({"from":"0.6.13","to":"0.6.14","notes":["A"],"phase":{"game":1}})", std::nullopt},
      {R"({"from":"0.6.13","to":"0.6.14","notes":["A"]})", std::nullopt},
      {R"({"from":"0.6.13","from":"0.6.12","to":"0.6.14","notes":["A"],"phase":"game"})", std::nullopt},
      {R"({"from":"0.6.13","to":"0.6.14","notes":"A","phase":"game"})", std::nullopt},
      {R"({"from":"0.6.13","to":"0.6.14","notes":["A"],"phase":"game"} x)", std::nullopt},
      {R"(["0.6.13","0.6.14",["A"]])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_pending(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    // The values are compared only when both exist, so a case that wrongly parses or wrongly fails
    // is reported above without reading an empty optional.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(StartCheck, OpensTheUpdateWindowAndEndsOnceThePageEndsIt) {
  Launcher l;
  open_check(l.app());
  // During the check only the running version is known, so the record has 0.6.14 as its from and
  // an empty to.
  EXPECT_EQ(l.state->get(), record("0.6.14", "", {}, kCheck));
  EXPECT_EQ(l.shell->events(), (Events{{"update-phase", "check"}}));
  ASSERT_TRUE(l.window("update"));
  EXPECT_TRUE(l.window("update")->visible);
  EXPECT_FALSE(l.window("main")->visible);

  // The first call ends the check and answers true; the second finds nothing to end, answers false
  // and changes nothing.
  EXPECT_TRUE(end_check(l.app()));
  EXPECT_FALSE(end_check(l.app()));
  EXPECT_EQ(l.state->get(), std::nullopt);
  EXPECT_FALSE(l.window("update"));
  EXPECT_TRUE(l.window("main")->visible);
  // The whole list is compared, so a second round of show requests from the repeated end_check
  // would fail here.
  EXPECT_EQ(l.window("main")->requests, (std::vector<std::string>{"hide", "show", "unminimize", "focus"}));

  // 45 s later the watchdog finds nothing to end and warns of nothing.
  int warned = count_lines("never ended");
  // The watchdog must be asleep before time moves. Otherwise the advance could come before its
  // wait begins, and the wait would outlast it.
  ASSERT_TRUE(wait_for_sleeper(*l.clock));
  l.clock->advance(kCheckWatchdog);
  ASSERT_TRUE(wait_for_line("watchdog ran (ended the check: false)"));
  EXPECT_EQ(count_lines("never ended"), warned);
}

TEST(StartCheck, TheWatchdogShowsTheLauncherWhenThePageNeverEndsTheCheck) {
  Launcher l;
  open_check(l.app());
  ASSERT_TRUE(wait_for_sleeper(*l.clock));
  // Stops one second short of the limit: at 44 s the check must still be held, and the last second
  // below brings the clock to exactly 45 s.
  l.clock->advance(kCheckWatchdog - std::chrono::seconds(1));
  EXPECT_EQ(l.state->get()->phase, kCheck);
  // Taken just before the deadline, so the comparison below counts one new warning, whatever
  // earlier tests logged.
  int warned = count_lines("never ended");
  l.clock->advance(std::chrono::seconds(1));
  ASSERT_TRUE(wait_for_line("watchdog ran (ended the check: true)"));
  EXPECT_EQ(count_lines("The start's update check was never ended: showing the launcher anyway."), warned + 1);
  EXPECT_EQ(l.state->get(), std::nullopt);
  EXPECT_TRUE(l.window("main")->visible);
}

TEST(StartCheck, TheWatchdogLeavesAnUpdateThatHasStarted) {
  Launcher l;
  open_check(l.app());
  auto update = record("0.6.14", "0.6.15", {"New"}, kCheck);
  // Moves both the caller's record and the held state to the download phase; the next line checks
  // the first, the end of the test the second.
  enter(l.app(), update, kDownload);
  EXPECT_EQ(update.phase, kDownload);
  int ran = count_lines("watchdog ran (ended the check: false)");
  ASSERT_TRUE(wait_for_sleeper(*l.clock));
  l.clock->advance(kCheckWatchdog);
  // Waits for the count to change, not merely for the line to exist, since an earlier test in the
  // same process may have logged the same text.
  tolva::testing::WaitUntil([&] { return count_lines("watchdog ran (ended the check: false)") != ran; },
                            std::chrono::seconds(10), std::chrono::milliseconds(2));
  ASSERT_EQ(count_lines("watchdog ran (ended the check: false)"), ran + 1) << last_lines();
  EXPECT_EQ(l.state->get(), record("0.6.14", "0.6.15", {"New"}, kDownload));
  EXPECT_TRUE(l.window("update"));
  // Only a check can be ended this way: with the state in the download phase the call answers
  // false and the update stays held.
  EXPECT_FALSE(end_check(l.app()));
}

TEST(StartCheck, ClosingTheUpdateWindowEndsTheCheck) {
  Launcher l;
  open_check(l.app());
  // Closing the window ends the check by itself, so the explicit end_check further down has
  // nothing left to do.
  l.app().window("update")->close();
  EXPECT_EQ(l.state->get(), std::nullopt);
  EXPECT_TRUE(l.window("main")->visible);
  EXPECT_FALSE(end_check(l.app()));
}

TEST(StartCheck, DoesNothingWhileAnUpdateIsHeld) {
  Launcher l;
  // Any held record counts as an update in progress. open_check then returns without an event, a
  // window or a watchdog, which is why no sleeper is pending.
  l.state->set(record("0.6.13", "0.6.14", {}, kGame));
  open_check(l.app());
  EXPECT_TRUE(l.shell->events().empty());
  EXPECT_FALSE(l.window("update"));
  EXPECT_EQ(l.clock->pending(), 0u);
}

TEST(Resume, AdoptsOnlyAFileOfTheRunningVersion) {
  struct Case {
    std::optional<std::string> file;
    std::optional<PendingUpdate> held;
  };
  // The launcher runs 0.6.14, so a file is adopted only if its to is 0.6.14. The one that leads to
  // 0.6.13 is dropped although it is well formed, and so are unreadable ones. The stored phase is
  // kept as it is, download as well as game.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {R"({"from":"0.6.13","to":"0.6.14","notes":["A"],"phase":"game"})", record("0.6.13", "0.6.14", {"A"}, kGame)},
      {R"({"from":"0.6.13","to":"0.6.14","notes":[],"phase":"download"})", record("0.6.13", "0.6.14", {}, kDownload)},
      {R"({"from":"0.6.13","to":"0.6.14","notes":[],"phase":"game","later":true})",
       record("0.6.13", "0.6.14", {}, kGame)},
      {R"({"from":"0.6.12","to":"0.6.13","notes":[],"phase":"game"})", std::nullopt},
      {R"({"from":"0.6.13","to":"0.6.14","notes":[],"phase":"Game"})", std::nullopt},
      {"{ not json", std::nullopt},
  };
  for (const auto& c : cases) {
    Launcher l;
    if (c.file) write(l.file(), *c.file);
    // resume comes first: it puts an adopted record into the state, and open_check then leaves
    // that record alone. In the other order the check would already hold the state.
    resume(l.app());
    open_check(l.app());
    auto held = l.state->get();
    if (c.held) {
      EXPECT_EQ(held, c.held) << *c.file;
      EXPECT_TRUE(l.shell->events().empty()) << "no phase is announced after a restart";
      // Adopting the record does not delete the file; that happens when finish is called.
      EXPECT_TRUE(fs::exists(l.file()));
      ASSERT_TRUE(l.window("update"));
      EXPECT_FALSE(l.window("main")->visible);
      // The page dismisses it: answered once, the file goes, the launcher shows.
      EXPECT_EQ(finish(l.app()), c.held);
      EXPECT_EQ(finish(l.app()), std::nullopt);
      EXPECT_FALSE(fs::exists(l.file()));
      EXPECT_TRUE(l.window("main")->visible);
    } else {
      // Nothing to adopt: the file goes and the normal check runs.
      EXPECT_EQ(held, record("0.6.14", "", {}, kCheck)) << c.file.value_or("(no file)");
      EXPECT_FALSE(fs::exists(l.file()));
    }
  }
}

TEST(RestartInto, WritesTheRecordAsAFinishedUpdateThenRestarts) {
  Launcher l;
  auto update = record("0.6.14", "0.6.15", {"New"}, UpdatePhase::restart);
  EXPECT_EQ(restart_into(l.app(), update), std::nullopt);
  // The file says game while the caller's record stays at restart: the program that reads it next
  // is already the new version, for which the update is done.
  EXPECT_EQ(read(l.file()), R"({"from":"0.6.14","to":"0.6.15","notes":["New"],"phase":"game"})");
  EXPECT_EQ(update.phase, UpdatePhase::restart);
  EXPECT_EQ(l.restarted.size(), 1u);
}

TEST(RestartInto, ReportsAFolderItCannotMakeAndDoesNotRestart) {
  Launcher l;
  // A plain file at the folder's path makes creating the folder fail, and with it the writing of
  // the record.
  write(l.dir.path / "data", "a file where the folder should be");
  auto failed = restart_into(l.app(), record("0.6.14", "0.6.15", {}, UpdatePhase::restart));
  ASSERT_TRUE(failed);
  // The message starts with the path that failed, then a colon and the reason.
  EXPECT_TRUE(failed->starts_with((l.dir.path / "data").string() + ": ")) << *failed;
  EXPECT_TRUE(l.restarted.empty());
}

TEST(Check, AnswersTheOfferedVersionWithItsNotesCutIntoItems) {
  Launcher l;
  const auto bytes = package({{"tolva-launcher", "new"}});
  struct Case {
    std::optional<std::string> notes;
    std::vector<std::string> items;
  };
  // An indented line continues the item above it, joined with one space, so the second item
  // becomes "Second goes on"; the unindented prose belongs to no item. Notes without a list, or no
  // notes at all, give no items, while the notes text itself is passed on unchanged.
  const Case cases[] = {
      {"- First\n- Second\n  goes on\nprose", {"First", "Second goes on"}},
      {"No list here", {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    l.server.offer("0.6.15", bytes, l.key, c.notes);
    auto found = check(l.app());
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ(**found, (UpdateInfo{"0.6.15", "0.6.14", c.notes, c.items}));
  }
  EXPECT_EQ(nlohmann::ordered_json(UpdateInfo{"0.6.15", "0.6.14", std::nullopt, {}}).dump(),
            R"({"version":"0.6.15","currentVersion":"0.6.14","notes":null,"items":[]})");
  // Offering the running version is not an error: the outer result holds a value and the inner one
  // is empty. The 503 below fails the outer result instead.
  l.server.offer("0.6.14", bytes, l.key, "- Same");
  auto none = check(l.app());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  l.server.set_latest("{}", 503);
  EXPECT_FALSE(check(l.app()));
  // A check on its own announces nothing and leaves the state empty, whether it finds an update,
  // finds none or fails.
  EXPECT_TRUE(l.shell->events().empty());
  EXPECT_EQ(l.state->get(), std::nullopt);
}

TEST(Install, RunsThePhasesInOrderAndRestartsIntoTheNewProgram) {
  // Runs once with the package length announced and once without, as progress must work when the
  // total is unknown.
  for (bool with_length : {true, false}) {
    Launcher l;
    open_check(l.app());
    const auto bytes = package({{"tolva-launcher", "new program"}});
    l.server.offer("0.6.15", bytes, l.key, "- New things");
    l.server.set_pieces(64, with_length);
    std::optional<PendingUpdate> during_verify;
    l.app().listen("update-phase", [&](const nlohmann::ordered_json& phase) {
      // Takes a copy of the state at the moment verify is announced. It still reads download, so a
      // page that asks for the state then gets the earlier phase.
      if (phase == "verify") during_verify = l.state->get();
    });
    EXPECT_EQ(install(l.app(), false), std::nullopt);

    std::vector<std::string> phases;
    std::uint64_t last = 0;
    for (const auto& [name, payload] : l.shell->events()) {
      if (name == "update-phase") phases.push_back(payload);
      if (name != "update-progress") continue;
      // Counts must rise strictly from above zero; the last one has to equal the package size.
      EXPECT_GT(payload["downloaded"].get<std::uint64_t>(), last);
      last = payload["downloaded"];
      EXPECT_EQ(payload["total"], with_length ? json(bytes.size()) : json(nullptr));
    }
    // The leading check comes from open_check; the other four are announced by install.
    EXPECT_EQ(phases, (std::vector<std::string>{"check", "download", "verify", "install", "restart"}));
    EXPECT_EQ(last, bytes.size());
    ASSERT_TRUE(during_verify);
    EXPECT_EQ(during_verify->phase, kDownload);
    // The held state ends at restart, while the file already says game for the next start.
    EXPECT_EQ(l.state->get(), record("0.6.14", "0.6.15", {"New things"}, UpdatePhase::restart));
    EXPECT_EQ(read(l.file()), R"({"from":"0.6.14","to":"0.6.15","notes":["New things"],"phase":"game"})");
    EXPECT_EQ(read(l.program()), "new program");
    EXPECT_EQ(l.restarted, std::vector<fs::path>{l.program()});
    EXPECT_FALSE(l.window("main")->visible);
  }
}

TEST(Install, CleansUpAfterEveryFailureAndKeepsTheOldLauncher) {
  KeyPair stranger;
  struct Case {
    std::string name;
    // Sets up the fault after open_check, so each install fails while a check is held and the
    // update window is open.
    std::function<void(Launcher&)> arrange;
    std::string error;
  };
  const auto bytes = package({{"tolva-launcher", "new program"}});
  // Each error text is matched as a part of the message. The last case expects only a colon and
  // space, because its message begins with a temporary path that differs on each run.
  const Case cases[] = {
      {"no update", [&](Launcher& l) { l.server.offer("0.6.14", bytes, l.key, std::nullopt); }, "no update available"},
      {"signature", [&](Launcher& l) { l.server.offer("0.6.15", bytes, stranger, std::nullopt); },
       "the signature of the update package does not verify"},
      {"download", [&](Launcher& l) {
         l.server.offer("0.6.15", bytes, l.key, std::nullopt);
         l.server.set_package_status(404);
       }, "answered 404"},
      {"endpoint", [&](Launcher& l) { l.server.set_latest("oops"); }, "cannot be read"},
      {"pending file", [&](Launcher& l) {
         l.server.offer("0.6.15", bytes, l.key, std::nullopt);
         write(l.dir.path / "data", "a file where the folder should be");
       }, ": "},
  };
  for (const auto& c : cases) {
    Launcher l;
    open_check(l.app());
    c.arrange(l);
    auto failed = install(l.app(), false);
    ASSERT_TRUE(failed) << c.name;
    EXPECT_NE(failed->find(c.error), std::string::npos) << c.name << ": " << *failed;
    // The same end state is required for each failure: nothing held, no pending file, the update
    // window gone and the launcher visible.
    EXPECT_EQ(l.state->get(), std::nullopt) << c.name;
    EXPECT_FALSE(fs::exists(l.file())) << c.name;
    EXPECT_FALSE(l.window("update")) << c.name;
    EXPECT_TRUE(l.window("main")->visible) << c.name;
    EXPECT_TRUE(l.restarted.empty()) << c.name;
    // This covers the pending file case too: when the record cannot be written, the old program
    // must still be in place.
    EXPECT_EQ(read(l.program()), "old program") << c.name;
  }
}

TEST(Install, RefusesASecondInstallWhileOneRunsAndLeavesItAlone) {
  Launcher l;
  open_check(l.app());
  l.server.offer("0.6.15", package({{"tolva-launcher", "new program"}}), l.key, std::nullopt);
  // The outer optional tells whether the second install was tried at all, the inner one is its
  // answer, where empty would mean success.
  std::optional<std::optional<std::string>> second;
  // The second arrives while the first announces its download.
  l.app().listen("update-phase", [&](const nlohmann::ordered_json& phase) {
    // The listener runs inside the first install, so this call is nested in it. Testing second
    // limits it to one attempt.
    if (phase == "download" && !second) second = install(l.app(), false);
  });
  EXPECT_EQ(install(l.app(), false), std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, std::string(kInstalling));
  EXPECT_EQ(read(l.program()), "new program");
  // The refused call must not clean up the state of the running one, which goes on to its restart.
  EXPECT_EQ(l.state->get()->phase, UpdatePhase::restart);
  EXPECT_EQ(l.restarted.size(), 1u);
}

TEST(Install, RefusesWhileTheGameRunsAndChangesNothing) {
  Launcher l;
  open_check(l.app());
  l.server.offer("0.6.15", package({{"tolva-launcher", "new"}}), l.key, std::nullopt);
  // The refusal comes before any request, so the server counts no checks. The check stays held and
  // its window open, unlike after a failed install.
  EXPECT_EQ(install(l.app(), true), std::string(kGameRunning));
  EXPECT_EQ(l.state->get(), record("0.6.14", "", {}, kCheck));
  EXPECT_TRUE(l.window("update"));
  EXPECT_EQ(l.server.checks(), 0);
}

}  // namespace
}  // namespace tolva::updater
