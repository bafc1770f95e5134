/*
 * Plays small scripts through the debug script runner and checks what they did, their outcome,
 * their status line and the JSON files they leave. Commands run on the runner's own thread, while
 * game actions wait for OnGameFrame, which the tests call from their own thread in place of the
 * game. Play does the whole round: it writes the script, starts it, feeds frames until the run
 * ends and returns the outcome. Parsing, argument and escaping tests need no run. The registry and
 * the current run are shared by the process, so the fixture clears the first when made and stops
 * the second when destroyed.
 */
#include "debug/debug_script.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "rex/testing/log_capture.h"
#include "testing/debug_state.h"

namespace tolva::debug_script {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A file that cannot be opened gives an empty string, so a missing result shows up as a failed
// comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DebugScriptTest : public ::testing::Test {
 protected:
  DebugScriptTest() {
    // Handlers of an earlier test hold references to its local variables, so none may stay
    // registered.
    testing::ClearRegistry();
    // The process id and the test's name keep tests that run side by side out of each other's
    // folder.
    dir_ = fs::temp_directory_path() /
           ("tolva_debug_script_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~DebugScriptTest() override {
    // The run must end before its folder is removed, as its thread may still be writing there.
    StopRun();
    fs::remove_all(dir_);
  }

  fs::path Script(const std::string& text) {
    // The file's stem becomes the run's label, which is why the tests expect "smoke".
    fs::path path = dir_ / "smoke.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path) << text;
    return path;
  }

  // Starts the script and plays game frames until it ends; `each_frame` runs before each frame.
  RunOutcome Play(const std::string& text, const std::function<void(int)>& each_frame = {}) {
    // An ASSERT cannot be used in a function that returns a value. After a failed start no run is
    // active, so the loop is skipped.
    EXPECT_TRUE(StartRun({.script = Script(text), .output_dir = dir_ / "out"}));
    // The second member only has to be a non-null address; the actions registered in these tests
    // do not read through it.
    DebugScriptFrame frame{&ctx_, reinterpret_cast<std::uint8_t*>(this)};
    // Frames go on until the run ends by itself, so a script that waits forever would hang the
    // test. The yield gives the runner's thread a chance to reach its next line.
    for (int n = 0; Active(); ++n) {
      if (each_frame) each_frame(n);
      OnGameFrame(&frame);
      std::this_thread::yield();
    }
    // Joins up with the runner before the outcome is read, and before the caller reads the output
    // files.
    WaitForRun();
    return LastOutcome();
  }

  fs::path dir_;
  PPCContext ctx_{};
};

TEST(DebugScriptParse, SplitsWordsIntoPositionalAndNamed) {
  struct Case {
    std::string text;
    bool command;
    std::string name;
    std::vector<std::string> positional;
    std::map<std::string, std::string> named;
    std::string error;
  };
  // ParseLine is true only for a line with a command; blank and comment lines give false with no
  // error, an open quote false with one. A "#" within a word starts no comment, "=odd" has no name
  // and stays positional, and so does the URL, though it contains "=". A trailing carriage return
  // is dropped.
  const Case cases[] = {
      {"", false, "", {}, {}, ""},
      {"   # travel somewhere", false, "", {}, {}, ""},
      {"campaign chapter=3 Checkpoint", true, "campaign", {"Checkpoint"}, {{"chapter", "3"}}, ""},
      {"  menu \"Versus Online\"  timeout=2\r", true, "menu", {"Versus Online"}, {{"timeout", "2"}}, ""},
      {"travel MP_Marrowgate?game=X#1 =odd", true, "travel", {"MP_Marrowgate?game=X#1", "=odd"}, {}, ""},
      {"view name=\"a b\"", true, "view", {}, {{"name", "a b"}}, ""},
      {"menu \"Versus", false, "", {}, {}, "a quote is not closed"},
  };
  for (const Case& c : cases) {
    std::string name;
    Args args;
    Error error;
    EXPECT_EQ(ParseLine(c.text, 7, name, args, error), c.command) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(args.positional, c.positional) << c.text;
    EXPECT_EQ(args.named, c.named) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // The line number is stored even when the line holds no command.
    EXPECT_EQ(args.line, 7);
  }
}

TEST(DebugScriptArgs, GivesNamedValuesAndNumbersOrTheirDefaults) {
  // A number counts only if the whole text is one: "9x" and an empty value both give the default
  // of 5, just as a missing name does.
  Args args{.named = {{"fov", "90.5"}, {"yaw", "-90"}, {"plus", "+2"}, {"bad", "9x"}, {"empty", ""}}};
  EXPECT_EQ(args.Get("fov", "?"), "90.5");
  EXPECT_EQ(args.Get("missing", "tdm"), "tdm");
  EXPECT_DOUBLE_EQ(args.GetNumber("fov", 0), 90.5);
  EXPECT_DOUBLE_EQ(args.GetNumber("yaw", 0), -90);
  EXPECT_DOUBLE_EQ(args.GetNumber("plus", 0), 2);
  EXPECT_DOUBLE_EQ(args.GetNumber("bad", 5), 5);
  EXPECT_DOUBLE_EQ(args.GetNumber("empty", 5), 5);
  EXPECT_DOUBLE_EQ(args.GetNumber("missing", 5), 5);
}

TEST(DebugScriptJson, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(JsonEscape("MP_\"Ash\"\\yard\n\t\x01"), "MP_\\\"Ash\\\"\\\\yard\\n\\t\\u0001");
  EXPECT_EQ(JsonEscape("plain"), "plain");
}

// Script names, words and messages are bytes: what goes into the JSON files is
// UTF-8 whatever they hold.
TEST_F(DebugScriptTest, WritesValidJsonForInvalidBytesInNamesWordsAndMessages) {
  // The cut-off sequence E2 82 becomes one replacement character (EF BF BD), not one for each
  // byte.
  EXPECT_EQ(JsonEscape("bad\xffname\xe2\x82"), "bad\xef\xbf\xbdname\xef\xbf\xbd");
  RegisterCommand("note", "note <word>", [&](const Args& args) {
    AddResult("menus", "{\"screen\": \"" + JsonEscape(args.positional.at(0)) + "\"}");
    return Error{};
  });
  // The bad byte is in the file name too, so it also reaches the label in outcome.json.
  const fs::path script = dir_ / "bad\xffname.txt";
  // C3 opens a two-byte sequence but "y" cannot continue it: only C3 is replaced and the "y" is
  // kept. The second line names no known command, which brings a bad byte into the error message.
  std::ofstream(script) << "note Ash\xc3yard\nte\xfeleport\n";
  ASSERT_TRUE(StartRun({.script = script, .output_dir = dir_ / "out"}));
  DebugScriptFrame frame{&ctx_, reinterpret_cast<std::uint8_t*>(this)};
  while (Active()) OnGameFrame(&frame);
  EXPECT_EQ(ReadFile(dir_ / "out" / "results.jsonl"), "{\"menus\": {\"screen\": \"Ash\xef\xbf\xbdyard\"}}\n");
  EXPECT_EQ(ReadFile(dir_ / "out" / "outcome.json"),
            "{\"label\": \"bad\xef\xbf\xbdname\", \"passed\": false, \"line\": 2, \"message\": \"unknown command "
            "'te\xef\xbf\xbdleport'\"}\n");
}

TEST_F(DebugScriptTest, RunsCommandsHereAndGameActionsInTheGameFrame) {
  // Filled from two threads without a lock. This works because the runner waits for an action to
  // finish before it goes on to the next line.
  std::vector<std::string> seen;
  std::thread::id command_thread;
  void* action_frame = nullptr;
  std::thread::id action_thread;
  RegisterCommand("note", "note <word>", [&](const Args& args) {
    command_thread = std::this_thread::get_id();
    seen.push_back("note " + args.positional.at(0));
    AddResult("menus", "{\"screen\": \"" + JsonEscape(args.positional.at(0)) + "\"}");
    return Error{};
  });
  RegisterGameAction("act", "act", [&](const Args& args, void* frame) {
    action_thread = std::this_thread::get_id();
    action_frame = frame;
    seen.push_back("act line " + std::to_string(args.line));
    return Error{};
  });

  RunOutcome outcome = Play("# a smoke run\nnote first\n\nact\nnote \"two words\"\n");
  EXPECT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.passed);
  EXPECT_THAT(seen, ElementsAre("note first", "act line 4", "note two words"));
  EXPECT_NE(command_thread, std::this_thread::get_id());
  EXPECT_EQ(action_thread, std::this_thread::get_id());
  EXPECT_NE(action_frame, nullptr);
  EXPECT_EQ(ReadFile(dir_ / "out" / "results.jsonl"),
            "{\"menus\": {\"screen\": \"first\"}}\n{\"menus\": {\"screen\": \"two words\"}}\n");
  EXPECT_EQ(ReadFile(dir_ / "out" / "outcome.json"),
            "{\"label\": \"smoke\", \"passed\": true, \"line\": 0, \"message\": \"\"}\n");
  EXPECT_EQ(StatusLine(), "Debug script smoke: passed (3 lines)");
  EXPECT_EQ(Label(), "smoke");
  EXPECT_EQ(OutputDir(), (dir_ / "out").string());
  EXPECT_FALSE(Active());
}

TEST_F(DebugScriptTest, AFailedLineEndsTheRunWithItsMessage) {
  struct Case {
    std::string script;
    int line;
    std::string message;
  };
  // NaN and negative lengths can be read as numbers, but wait refuses them with the same message
  // as a missing one.
  const Case cases[] = {
      {"ok\nfail\nok\n", 2, "it went wrong"},
      {"ok\nteleport x=1\nok\n", 2, "unknown command 'teleport'"},
      {"menu \"Versus\n", 1, "a quote is not closed"},
      {"wait\n", 1, "wait needs a number of seconds"},
      {"wait nan\n", 1, "wait needs a number of seconds"},
      {"wait -1\n", 1, "wait needs a number of seconds"},
  };
  for (const Case& c : cases) {
    int oks = 0;
    // Registered anew on each turn because the handler refers to this turn's counter, which is
    // gone when the turn ends.
    RegisterCommand("ok", "ok", [&](const Args&) { ++oks; return Error{}; });
    RegisterGameAction("fail", "fail", [](const Args&, void*) { return Error("it went wrong"); });
    RunOutcome outcome = Play(c.script);
    EXPECT_FALSE(outcome.passed) << c.script;
    EXPECT_EQ(outcome.line, c.line) << c.script;
    EXPECT_EQ(outcome.message, c.message) << c.script;
    // The lines before the failing one are all "ok", so the count is its number less one; a higher
    // count would mean that the run went on after the failure.
    EXPECT_EQ(oks, c.line - 1) << c.script;
    EXPECT_EQ(StatusLine(), "Debug script smoke: line " + std::to_string(c.line) + " failed: " + c.message);
    EXPECT_THAT(ReadFile(dir_ / "out" / "outcome.json"), ::testing::HasSubstr("\"passed\": false"));
  }
}

TEST_F(DebugScriptTest, WaitLoadedWaitsForANewWorldOfTheAnnouncedLevel) {
  std::vector<bool> pending_after_travel;
  RegisterGameAction("travel", "travel <URL>", [&](const Args& args, void*) {
    ExpectLevel(args.positional.at(0));
    pending_after_travel.push_back(TravelPending());
    return Error{};
  });
  // The 99 is only a mark that the last line was reached, not a world's serial.
  std::uint64_t serial_when_done = 0;
  RegisterCommand("done", "done", [&](const Args&) { serial_when_done = 99; return Error{}; });

  // The same world under the travel's level name is not the arrival; a new world is.
  int frames_after_travel = 0;
  bool pending_in_old_world = false;
  RunOutcome outcome = Play("travel DunGame_P\nwait_loaded\ndone\n", [&](int) {
    if (pending_after_travel.empty()) {
      NoteWorld(1, "DunStart");
    } else if (++frames_after_travel < 20) {
      NoteWorld(1, "dungame_p");
      // Overwritten on each of these frames, so the check below sees the value from the last one.
      pending_in_old_world = TravelPending();
    } else {
      NoteWorld(2, "DunGame_P");
    }
  });
  EXPECT_TRUE(outcome.passed) << outcome.message;
  EXPECT_THAT(pending_after_travel, ElementsAre(true));
  EXPECT_EQ(serial_when_done, 99u);
  EXPECT_TRUE(pending_in_old_world);
  EXPECT_GE(frames_after_travel, 20);
  EXPECT_FALSE(TravelPending());
}

TEST_F(DebugScriptTest, WaitLoadedFailsWhenTheLevelDoesNotArriveInTime) {
  RegisterGameAction("travel", "travel <URL>", [](const Args& args, void*) {
    ExpectLevel(args.positional.at(0));
    return Error{};
  });
  // With a timeout of 0 the wait fails without a real delay. The message gives the awaited level
  // in lower case but the current one as it was noted.
  RunOutcome outcome = Play("travel MP_Marrowgate\nwait_loaded timeout=0\n",
                            [](int) { NoteWorld(4, "DunStart"); });
  EXPECT_FALSE(outcome.passed);
  EXPECT_EQ(outcome.message, "'mp_marrowgate' did not arrive within 0 seconds (the game is in 'DunStart')");
}

TEST_F(DebugScriptTest, StoppingReleasesALineThatWaitsForAFrame) {
  RegisterGameAction("act", "act", [](const Args&, void*) { return Error{}; });
  ASSERT_TRUE(StartRun({.script = Script("act\n"), .output_dir = dir_ / "out"}));
  EXPECT_TRUE(Active());
  // The line is stuck until a frame comes, so StopRun has to wake it; otherwise the test would
  // hang here.
  StopRun();  // no game frame ever comes
  EXPECT_FALSE(Active());
  EXPECT_EQ(LastOutcome().message, "the run was stopped");
}

TEST_F(DebugScriptTest, AWaitLongerThanTheClockHoldsLastsUntilTheRunStops) {
  // A 64-bit count of nanoseconds ends at about 9.2e9 seconds, so even 1e12 is too long to be
  // added to a clock time as it stands.
  for (const char* length : {"1e300", "inf", "1e12"}) {
    // A promise can be set only once, so each length gets a new one, and the command is registered
    // again to refer to it.
    std::promise<void> ready;
    RegisterCommand("ready", "ready", [&](const Args&) {
      ready.set_value();
      return Error{};
    });
    ASSERT_TRUE(StartRun({.script = Script(std::string("ready\nwait ") + length + "\n"), .output_dir = dir_ / "out"}));
    ready.get_future().wait();
    StopRun();
    EXPECT_FALSE(LastOutcome().passed) << length;
    EXPECT_EQ(LastOutcome().line, 2) << length;
    EXPECT_EQ(LastOutcome().message, "the run was stopped") << length;
  }
}

TEST_F(DebugScriptTest, StartsOnlyWhenTheEnvironmentNamesAScript) {
  ::unsetenv("TOLVA_DEBUG_SCRIPT");
  EXPECT_FALSE(StartFromEnvironment());
  ::setenv("TOLVA_DEBUG_SCRIPT", "", 1);
  EXPECT_FALSE(StartFromEnvironment());
  EXPECT_FALSE(Active());

  ::setenv("TOLVA_DEBUG_SCRIPT", (dir_ / "missing.txt").c_str(), 1);
  EXPECT_FALSE(StartFromEnvironment());

  // Zero is a valid length, and wait needs no game frame, so this run ends without Play's loop.
  fs::path script = Script("wait 0\n");
  ::setenv("TOLVA_DEBUG_SCRIPT", script.c_str(), 1);
  ::setenv("TOLVA_DEBUG_OUTPUT", (dir_ / "env-out").c_str(), 1);
  ASSERT_TRUE(StartFromEnvironment());
  WaitForRun();
  EXPECT_TRUE(LastOutcome().passed);
  // The script adds no results, so the file's presence shows that a run creates it regardless.
  EXPECT_TRUE(fs::exists(dir_ / "env-out" / "results.jsonl"));
  ::unsetenv("TOLVA_DEBUG_SCRIPT");
  ::unsetenv("TOLVA_DEBUG_OUTPUT");
}

// A script that cannot be read fails at once with its reason, in the log as
// an error: a folder given as the script never passes as an empty one.
TEST_F(DebugScriptTest, AScriptThatCannotBeReadFailsWithItsReason) {
  struct Case {
    fs::path script;
    std::string reason;
  };
  fs::create_directories(dir_ / "a folder");
  const Case cases[] = {
      {dir_ / "a folder", "it is a folder"},
      {dir_ / "missing.txt", "No such file or directory"},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so a line logged for the folder cannot satisfy the check for
    // the missing file.
    rex::testing::ScopedLogCapture log;
    EXPECT_FALSE(StartRun({.script = c.script, .output_dir = dir_ / "out"})) << c.script;
    EXPECT_FALSE(Active());
    const auto want = "[Tolva debug script] Cannot read the script " + c.script.string() + ": " + c.reason;
    bool found = false;
    for (const auto& line : log.sink().lines())
      found = found || (line.text == want && line.level == spdlog::level::err);
    EXPECT_TRUE(found) << want;
    // The script is read before the output is set up: a run that never started leaves no results
    // file.
    EXPECT_FALSE(fs::exists(dir_ / "out" / "results.jsonl")) << c.script;
  }
}

}  // namespace
}  // namespace tolva::debug_script
