/*
 * Runs short debug scripts of the capture, pad and memtrace commands and checks the outcome's
 * message and the results file. Play writes the script, starts the run and loops until it is no
 * longer active; the callback it calls on each turn can supply the frames that a waiting command
 * needs. The command registry, the options, the memory trace, the reading timeout and the captured
 * presenter all outlive a test, so the fixture puts them back between tests.
 */
#include "debug/runtime_commands.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "debug/debug_script.h"
#include "debug/frame_capture.h"
#include "debug/memory_trace.h"
#include "fake_presenter.h"
#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"
#include "testing/debug_state.h"

namespace tolva::debug_script {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RuntimeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::cvar::testing::ResetRegistry();
    tolva::testing::ResetMemoryTrace();
    // The registry may still hold the last test's commands, so it is emptied before they are
    // registered again.
    testing::ClearRegistry();
    RegisterRuntimeCommands();
    dir_ = fs::temp_directory_path() / ("tolva_runtime_commands_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Comes first, because a run still going could use what the next lines reset or delete.
    StopRun();
    hle_gfx::StartFrameCapture(nullptr);
    testing::SetReadingTimeout(10s);
    tolva::testing::ResetMemoryTrace();
    rex::cvar::testing::ResetRegistry();
    fs::remove_all(dir_);
  }

  // Runs the script; `each_turn` plays the presenting thread while it runs.
  RunOutcome Play(const std::string& text, const std::function<void()>& each_turn = {}) {
    fs::path script = dir_ / "run.txt";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before StartRun is given its path.
    std::ofstream(script) << text;
    EXPECT_TRUE(StartRun({.script = script, .output_dir = out()}));
    while (Active()) {
      if (each_turn) each_turn();
      std::this_thread::yield();
    }
    WaitForRun();
    return LastOutcome();
  }
  fs::path out() const { return dir_ / "out"; }
  std::string Results() const { return ReadFile(out() / "results.jsonl"); }

  fs::path dir_;
};

TEST_F(RuntimeCommandsTest, RefusalsOfTheThreeCommands) {
  struct Case {
    std::string line;
    std::string message;
  };
  for (const Case& c : {
           Case{"capture", "capture needs a name"},
           Case{"capture ../up", "capture takes a name inside the run's output folder"},
           Case{"capture /tmp/abs", "capture takes a name inside the run's output folder"},
           Case{"capture shot", "no presenter to capture from"},
           Case{"pad hold=1", "pad needs a button or a stick"},
           Case{"pad", "pad needs a button or a stick"},
           // Accepted by the command, handed to the pad, which is not installed here.
           Case{"pad lx=0.5", "the scripted pad is not installed"},
           Case{"pad a hold=0.1", "the scripted pad is not installed"},
           Case{"memtrace", "memtrace takes on, off or now"},
           Case{"memtrace ON", "memtrace takes on, off or now"},
           Case{"memtrace now", "the memory trace is off (memtrace on first)"},
       }) {
    // Each line is a script of its own, so one refusal cannot keep the next case from running.
    RunOutcome outcome = Play(c.line + "\n");
    EXPECT_FALSE(outcome.passed) << c.line;
    EXPECT_EQ(outcome.message, c.message) << c.line;
  }
  // A refused command adds no result. ReadFile also gives an empty string when the file does not
  // exist.
  EXPECT_EQ(Results(), "");
}

TEST_F(RuntimeCommandsTest, MemtraceSwitchesTheOption) {
  EXPECT_TRUE(Play("memtrace on\n").passed);
  // The option stays set after the run that switched it on has ended; the second script switches
  // it off.
  EXPECT_TRUE(MemoryTraceOn());
  EXPECT_TRUE(Play("memtrace off\n").passed);
  EXPECT_FALSE(MemoryTraceOn());
}

TEST_F(RuntimeCommandsTest, MemtraceNowWithoutAFrameGivesUp) {
  // With no waiting time the command gives up at once, where the usual timeout, restored in
  // TearDown, is 10 s.
  testing::SetReadingTimeout(0ms);
  RunOutcome outcome = Play("memtrace on\nmemtrace now late\n");
  EXPECT_EQ(outcome.message, "no frame was presented in 10 s to take the reading");
  // A frame that serves the request later finds nobody waiting, and nothing breaks.
  auto now = std::chrono::steady_clock::now();
  // Two frames, so that the request is reached even if the first one only starts the trace.
  tolva::MemoryTraceOnFrame(now);
  tolva::MemoryTraceOnFrame(now + 10ms);
  EXPECT_EQ(Results(), "");
}

TEST_F(RuntimeCommandsTest, MemtraceNowAddsTheReadingWhenAFrameTakesIt) {
  auto now = std::chrono::steady_clock::now();
  // The script's label holds one backslash, which the JSON result must show escaped as two.
  RunOutcome outcome = Play("memtrace on\nmemtrace now back\\slash\n", [&] {
    // Each turn presents a frame 10 ms after the last, whatever the real time, and frames keep
    // coming until the command has its reading and the run ends.
    now += 10ms;
    tolva::MemoryTraceOnFrame(now);
  });
  ASSERT_TRUE(outcome.passed) << outcome.message;
  std::string results = Results();
  EXPECT_TRUE(results.starts_with("{\"readings\": {\"label\": \"back\\\\slash\", \"seconds\": ")) << results;
  EXPECT_NE(results.find("\"mib\": {"), std::string::npos) << results;
  EXPECT_NE(results.find("\"malloc\": "), std::string::npos) << results;
  // Unpublished GPU statistics: an empty object of counts.
  EXPECT_NE(results.find("\"count\": {}}"), std::string::npos) << results;
}

TEST_F(RuntimeCommandsTest, CaptureWritesBelowTheOutputFolderAndAddsAResult) {
  tolva::testing::FakePresenter presenter;
  hle_gfx::StartFrameCapture(&presenter);
  // The presenter is known but has no image yet, so this run fails and must add no result.
  EXPECT_EQ(Play("capture early\n").message, "the game has no output to capture yet");
  presenter.SetOutput(tolva::testing::TwoPixels());
  RunOutcome outcome = Play("capture sub/title\n");
  ASSERT_TRUE(outcome.passed) << outcome.message;
  // The command adds .ppm to the name and makes the folder sub itself.
  fs::path file = out() / "sub" / "title.ppm";
  EXPECT_EQ(ReadFile(file).size(), 17u);
  // The name is kept as the script gave it, folder included, and this is the file's only line,
  // since the early capture added none.
  EXPECT_EQ(Results(), "{\"captures\": {\"name\": \"sub/title\", \"file\": \"" + file.string() + "\"}}\n");
}

}  // namespace
}  // namespace tolva::debug_script
