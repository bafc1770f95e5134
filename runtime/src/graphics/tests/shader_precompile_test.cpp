/*
 * Drives ShaderPrecompile with scripted progress records and a fake clock, then checks the lines
 * it printed, the fake time that passed, the suspend count of the held thread and the captured
 * log. FakeShaders supplies the four callables: read progress, sleep, tell the time and print. Its
 * sleep moves both the clock and the script, so seconds of polling pass without real waiting. The
 * callables run on the watcher's side while a test reads the results, so one mutex guards the
 * shared state.
 */
#include "shader_precompile.h"

#include <future>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rex/system/xthread.h"
#include "rex/testing/log_capture.h"

namespace tolva {
namespace {

using ::testing::ElementsAre;
using Progress = rex::system::IGraphicsSystem::ShaderCompilation;

// A storage's compile progress, one record per 200 ms poll (the last repeats),
// on a clock that moves only when the watcher sleeps.
class FakeShaders {
 public:
  explicit FakeShaders(std::vector<Progress> polls) : polls_(std::move(polls)) {}

  // The callables capture this, so the FakeShaders must outlive the run that uses them.
  ShaderPrecompile::Io Io() {
    return {[this] {
              std::lock_guard lock(mutex_);
              // Past the end the last record repeats. The list must not be empty, because size() -
              // 1 would wrap round.
              const std::size_t i = std::min(poll_, polls_.size() - 1);
              return polls_[i];
            },
            [this](std::chrono::nanoseconds d) {
              std::lock_guard lock(mutex_);
              now_ += d.count();
              // The first sleep leaves the script at record 0, so a watcher that sleeps before it
              // reads still sees that record. Six sleeps therefore end on record 5.
              if (slept_++ > 0) ++poll_;
            },
            [this] {
              std::lock_guard lock(mutex_);
              return now_;
            },
            [this](const std::string& line) {
              std::lock_guard lock(mutex_);
              lines_.push_back(line);
            }};
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::int64_t now() {
    std::lock_guard lock(mutex_);
    return now_;
  }

 private:
  std::mutex mutex_;
  std::vector<Progress> polls_;
  std::size_t poll_ = 0;
  int slept_ = 0;
  std::int64_t now_ = 0;
  std::vector<std::string> lines_;
};

// The suspend count left on a thread: 1 is where a new thread starts.
std::uint32_t SuspendCount(rex::system::XThread& thread) {
  // Suspend hands back the count from before its own call and Resume takes that call off again, so
  // measuring leaves the count as it was.
  std::uint32_t previous = 0;
  thread.Suspend(&previous);
  thread.Resume();
  return previous;
}

// Matching is case-sensitive: "TRUE" is accepted as a value but does not ask for the run.
TEST(ShaderPrecompile, IsAskedForByItsOption) {
  const std::pair<const char*, bool> texts[] = {{"true", true}, {"1", true}, {"yes", true},
                                                {"TRUE", false}, {"false", false}, {"", false}};
  for (const auto& [text, want] : texts) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("kitobj046_only", text));
    EXPECT_EQ(ShaderPrecompile::Requested(), want) << text;
  }
  // The flag is shared by the whole process, so it goes back to its default for the tests that
  // follow.
  rex::cvar::ResetToDefault("kitobj046_only");
  EXPECT_FALSE(ShaderPrecompile::Requested());
}

TEST(ShaderPrecompile, PrintsProgressUntilTheStorageIsMadeThenResumesAndCloses) {
  struct Case {
    const char* name;
    std::vector<Progress> polls;
    std::vector<std::string> want;
    std::int64_t done_after_ns;
  };
  // A line shows a record's fourth number, then its third: {120, 37, 120, 37} prints "37 120". The
  // repeated record prints nothing new. Six polls of 200 ms give the 1.2 s of the first case.
  const Case cases[] = {
      {"120 pipelines",
       {{0, 0, 0, 0}, {120, 0, 120, 0}, {120, 37, 120, 37}, {120, 37, 120, 37}, {120, 90, 120, 90},
        {0, 0, 120, 120}},
       {"TOLVA_SHADERS 0 0\n", "TOLVA_SHADERS 0 120\n", "TOLVA_SHADERS 37 120\n", "TOLVA_SHADERS 90 120\n",
        "TOLVA_SHADERS 120 120\n", "TOLVA_SHADERS_DONE 120\n"},
       1'200'000'000},
      {"an empty storage ends after 8 seconds",
       {{0, 0, 0, 0}},
       {"TOLVA_SHADERS 0 0\n", "TOLVA_SHADERS_DONE 0\n"},
       8'000'000'000},
      {"work already done at the first poll",
       {{0, 0, 5, 5}},
       {"TOLVA_SHADERS 5 5\n", "TOLVA_SHADERS_DONE 5\n"},
       200'000'000},
  };
  for (const Case& c : cases) {
    rex::testing::ScopedLogCapture log;
    FakeShaders shaders(c.polls);
    rex::system::XThread main("main", [] {});
    std::promise<void> closed;
    {
      ShaderPrecompile run(shaders.Io(), &main, [&] { closed.set_value(); });
      // The 30 seconds are real time and only bound a hang, since the watcher's sleeps return at
      // once.
      EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name;
    }
    EXPECT_EQ(shaders.lines(), c.want) << c.name;
    EXPECT_EQ(shaders.now(), c.done_after_ns) << c.name;
    EXPECT_EQ(SuspendCount(main), 1u) << c.name << ": the main thread is resumed";
    const auto texts = log.texts();
    // An ASSERT, because texts[1] is indexed below.
    ASSERT_EQ(texts.size(), 2u) << c.name;
    EXPECT_EQ(texts[0], "[Tolva shaders] Preparing the stored shaders and pipelines, without running the game");
    EXPECT_THAT(texts[1], ::testing::StartsWith("[Tolva shaders] "));
    EXPECT_THAT(texts[1], ::testing::EndsWith(" s after the storage was loaded"));
  }
}

// The last record stays at 10 of 50, so this run cannot finish by itself before the block destroys
// it.
TEST(ShaderPrecompile, ClosingDuringTheRunPrintsNoDoneLineAndKeepsTheThreadStill) {
  FakeShaders shaders({{0, 0, 0, 0}, {50, 10, 50, 10}});
  rex::system::XThread main("main", [] {});
  bool closed = false;
  {
    ShaderPrecompile run(shaders.Io(), &main, [&] { closed = true; });
    while (shaders.lines().size() < 2) std::this_thread::yield();
  }
  EXPECT_FALSE(closed);
  EXPECT_THAT(shaders.lines(), ElementsAre("TOLVA_SHADERS 0 0\n", "TOLVA_SHADERS 10 50\n"));
  // One count from the thread's creation and one from the run, which a finished run would have
  // taken off.
  EXPECT_EQ(SuspendCount(main), 2u) << "still held";
  main.Resume();
}

TEST(ShaderPrecompile, RunsWithoutAThreadOrACloseCallable) {
  FakeShaders shaders({{0, 0, 3, 3}});
  {
    ShaderPrecompile run(shaders.Io(), nullptr, nullptr);
    while (shaders.lines().size() < 2) std::this_thread::yield();
  }
  EXPECT_THAT(shaders.lines(), ElementsAre("TOLVA_SHADERS 3 3\n", "TOLVA_SHADERS_DONE 3\n"));
}

}  // namespace
}  // namespace tolva
