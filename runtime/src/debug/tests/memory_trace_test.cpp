/*
 * Tests the memory trace by feeding it frame times and reading back what it logs. Times are
 * offsets from a fixed start, so intervals and rates are exact and no test has to sleep. A reading
 * reaches a test either as a captured log line or through the callback of a request, which a later
 * frame serves. The trace and the options live outside the fixture, so both are reset before and
 * after each test.
 */
#include "debug/memory_trace.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/system/graphics_system.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"
#include "testing/debug_state.h"

namespace tolva {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class MemoryTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::cvar::testing::ResetRegistry();
    testing::ResetMemoryTrace();
    sink_ = std::make_shared<rex::testing::CapturingSink>();
    rex::AddSink(sink_);
  }
  void TearDown() override {
    rex::RemoveSink(sink_);
    testing::ResetMemoryTrace();
    rex::cvar::testing::ResetRegistry();
  }
  void Frame(Clock::duration at) { MemoryTraceOnFrame(t0_ + at); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& text : sink_->texts()) {
      // The sink can hold other log lines too; the prefix picks the trace's own, which lets the
      // tests count them exactly.
      if (text.starts_with("[Tolva memtrace]")) out.push_back(text);
    }
    return out;
  }

  // Starting 1000 hours after the clock's epoch keeps the frame times far from the zero time
  // point.
  Clock::time_point t0_ = Clock::time_point{} + 1000h;
  std::shared_ptr<rex::testing::CapturingSink> sink_;
};

TEST_F(MemoryTraceTest, FirstFrameStartsWithTheIntervalAtLeastFiveAndAnUnlabelledReading) {
  FLAGS_kitobj018_storage_() = true;
  // Below the least interval, so the trace uses 5 instead, as its first line reports.
  FLAGS_kitobj018_interval_storage_() = 2;
  Frame(0s);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[Tolva memtrace] started, a reading every 5s");
  EXPECT_TRUE(lines[1].starts_with("[Tolva memtrace] t=0s footprint=")) << lines[1];
  EXPECT_NE(lines[1].find(" metal=n/a"), std::string::npos);
  // A single frame gives no span to work out a rate from.
  EXPECT_NE(lines[1].find(" fps=0 "), std::string::npos);
  // No kernel in a unit test, no UI note yet, no GPU statistics.
  EXPECT_NE(lines[1].find("guest(reserved MiB) n/a ui_textures=n/a gpu(MiB/count) n/a"), std::string::npos);
  // The interval in use is 5 s.
  Frame(1s);
  // An interval of 2 s would bring a reading here; the count after 4 s shows that none came.
  Frame(2s);
  Frame(3s);
  Frame(4s);
  EXPECT_EQ(Lines().size(), 2u);
  Frame(5s);
  EXPECT_EQ(Lines().size(), 3u);
  EXPECT_TRUE(Lines()[2].starts_with("[Tolva memtrace] t=5s ")) << Lines()[2];
}

TEST_F(MemoryTraceTest, OffTakesNothingAndKeepsRequestsWaiting) {
  int served = 0;
  // Requested while the option is off: the frames at 0 s and 1 s neither serve the request nor
  // drop it.
  MemoryTraceRequestReading("kept", [&](const MemoryReading&) { ++served; });
  Frame(0s);
  Frame(1s);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(served, 0);
  FLAGS_kitobj018_storage_() = true;
  Frame(1500ms);  // the start reading
  Frame(1600ms);
  // Two frames ran with the option on, but one request gets one reading.
  EXPECT_EQ(served, 1);
}

TEST_F(MemoryTraceTest, APauseTakesAReadingBeforeAWaitingRequestAndNoNewStart) {
  FLAGS_kitobj018_storage_() = true;
  Frame(0s);
  FLAGS_kitobj018_storage_() = false;
  Frame(1s);
  std::optional<MemoryReading> got;
  MemoryTraceRequestReading("after", [&](const MemoryReading& r) { got = r; });
  FLAGS_kitobj018_storage_() = true;
  Frame(3500ms);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  // The gap runs from the last frame with the option on, at 0 s, to this one at 3.5 s; the frame
  // at 1 s came while it was off and does not shorten it. The printed t is rounded, so 3.5 shows
  // as 4.
  EXPECT_EQ(lines[2], "[Tolva memtrace] t=4s frames again after 3.5s without any (a map load or a pause)");
  // The pause takes this frame's reading, so the request has to wait for the next frame.
  EXPECT_FALSE(got);
  Frame(3600ms);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->label, "after");
  EXPECT_NEAR(got->seconds, 3.6, 1e-9);
  // One frame in the 0.1 s since the reading at 3.5 s makes 10 frames a second.
  EXPECT_NEAR(got->fps, 1 / 0.1, 1e-6);
  EXPECT_TRUE(got->mib.contains("malloc"));
  EXPECT_FALSE(got->mib.contains("v00"));
  EXPECT_TRUE(got->count.empty());
  EXPECT_NE(Lines().back().find("label=after footprint="), std::string::npos);
}

// With a graphics system that publishes its GPU figures, they join the line
// and the reading: sizes in MiB, counts apart.
TEST_F(MemoryTraceTest, PublishedGpuFiguresJoinTheReading) {
  auto graphics = rex::system::LoadGpuPlugin("null", "any");
  ASSERT_TRUE(graphics);
  FLAGS_kitobj018_storage_() = true;
  Frame(0s);
  std::optional<MemoryReading> got;
  MemoryTraceRequestReading("gpu", [&](const MemoryReading& r) { got = r; });
  Frame(100ms);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->mib.at("shared_memory"), 512.0);
  EXPECT_EQ(got->mib.at("edram"), 10.0);
  EXPECT_EQ(got->mib.at("render_targets"), 0.0) << "no window painted";
  EXPECT_TRUE(got->mib.contains("textures"));
  EXPECT_EQ(got->count.at("render_targets"), 0u);
  EXPECT_EQ(got->count.at("shaders"), 0u);
  EXPECT_EQ(got->count.at("pipelines"), 0u);
  EXPECT_TRUE(got->count.contains("textures"));
  // Where a figure has both, the size in MiB stands before the count; pipelines and shaders show a
  // count alone, shared and edram a size alone.
  EXPECT_NE(Lines().back().find(" render_targets=0.0/0 pipelines=0 shaders=0 shared=512.0 edram=10.0"),
            std::string::npos)
      << Lines().back();
}

TEST_F(MemoryTraceTest, OnlyTheSecondOfTwoRequestsIsServed) {
  FLAGS_kitobj018_storage_() = true;
  Frame(0s);
  std::vector<std::string> served;
  MemoryTraceRequestReading("first", [&](const MemoryReading& r) { served.push_back("1:" + r.label); });
  // Takes the place of the request still waiting, whose callback then never runs. Two frames
  // follow, to show that the first is dropped and not merely late.
  MemoryTraceRequestReading("second", [&](const MemoryReading& r) { served.push_back("2:" + r.label); });
  Frame(100ms);
  Frame(200ms);
  EXPECT_EQ(served, std::vector<std::string>{"2:second"});
}

}  // namespace
}  // namespace tolva
