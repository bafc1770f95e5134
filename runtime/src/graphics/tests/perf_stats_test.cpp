/*
 * Checks the sources of the panel's figures: CPU share, GPU share, memory use and the marker key.
 * CPU use and memory are first tested with given readings, where the results can be worked out by
 * hand, and then once against the running process with loose bounds. The GPU share and the markers
 * pass through global performance counters, so those tests reset the counters before and after,
 * and must end a frame before a value can be read.
 */
#include "perf_stats.h"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rex/perf.h"
#include "rex/testing/log_capture.h"
#include "rex/ui/keybinds.h"
#include "rex/ui/virtual_key.h"

namespace tolva {
namespace {

TEST(CpuUsage, NeedsAPreviousSampleAndTimeBetweenSamples) {
  struct Step {
    CpuReading reading;
    std::optional<float> want;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The result is CPU time over clock time over processors: (3 - 1) / (11 - 10) / 4 is 50%. The
  // cases also fix which readings become the new base. With an unmoved clock the base still
  // advances to 1.5, so the next step gives 50; from the old 1.0 it would give 100. Unreadable and
  // negative CPU times are not stored, which is why the reading after the negative one counts as a
  // first sample.
  const Case cases[] = {
      {"first sample yields nothing, the second a value",
       {{{1.0, 10.0, 4}, std::nullopt}, {{3.0, 11.0, 4}, 50.0f}}},
      {"same clock reading yields nothing but replaces the state",
       {{{1.0, 10.0, 1}, std::nullopt}, {{1.5, 10.0, 1}, std::nullopt}, {{2.0, 11.0, 1}, 50.0f}}},
      {"all processors busy reads 100, never more",
       {{{0.0, 1.0, 2}, std::nullopt}, {{5.0, 2.0, 2}, 100.0f}}},
      {"no processors reported counts as one", {{{0.0, 1.0, 0}, std::nullopt}, {{0.25, 2.0, 0}, 25.0f}}},
      {"unreadable resource use leaves the state alone",
       {{{1.0, 1.0, 1}, std::nullopt}, {{std::nullopt, 5.0, 1}, std::nullopt}, {{1.5, 2.0, 1}, 50.0f}}},
      {"a negative CPU time is no reading", {{{-2.0, 1.0, 1}, std::nullopt}, {{1.0, 2.0, 1}, std::nullopt}}},
  };
  for (const Case& c : cases) {
    CpuUsage usage;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto got = usage.Sample(c.steps[i].reading);
      // This has to be a fatal check, because the values are dereferenced below and an empty
      // optional must not get there.
      ASSERT_EQ(got.has_value(), c.steps[i].want.has_value()) << c.name << " step " << i;
      if (got) {
        EXPECT_FLOAT_EQ(*got, *c.steps[i].want) << c.name << " step " << i;
      }
    }
  }
}

TEST(CpuUsage, SamplesTheRealProcess) {
  CpuUsage usage;
  EXPECT_FALSE(usage.Sample().has_value());
  // The monotonic clock always moves between two readings taken this far apart in code.
  volatile double sink = 0;
  for (int i = 0; i < 100000; ++i) sink = sink + i;
  const auto second = usage.Sample();
  ASSERT_TRUE(second.has_value());
  EXPECT_GE(*second, 0.0f);
  EXPECT_LE(*second, 100.0f);
}

TEST(LastFrameGpuUsage, IsTheGpuShareOfTheLastFinishedFrame) {
  struct Case {
    std::int64_t frame_us, gpu_us;
    std::optional<float> want;
  };
  const Case cases[] = {
      {0, 0, std::nullopt},       // before the first frame
      {16000, 0, std::nullopt},   // no GPU time
      {16000, 8000, 50.0f},
      {10000, 12000, 100.0f},     // GPU time beyond the frame
      {0, 5000, std::nullopt},
  };
  for (const Case& c : cases) {
    rex::perf::ResetCounters();
    rex::perf::SetCounter(rex::perf::CounterId::kFrameTimeUs, c.frame_us);
    rex::perf::SetCounter(rex::perf::CounterId::kHostGpuTimeUs, c.gpu_us);
    // Setting the counters changes just the frame in progress. The reader sees the last finished
    // frame, which after the reset has no figures until EndFrame publishes them.
    EXPECT_FALSE(LastFrameGpuUsage().has_value()) << "only a finished frame counts";
    rex::perf::EndFrame();
    const auto got = LastFrameGpuUsage();
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.frame_us << " " << c.gpu_us;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.want);
    }
  }
  rex::perf::ResetCounters();
}

TEST(ProcessMemoryUse, ReadsResidentPagesTimesThePageSize) {
  struct Case {
    const char* statm;
    long page, pages;
    std::optional<std::uint64_t> used, total;
  };
  // The second number is the resident page count, so 250 * 4096 = 1024000 bytes are used. The
  // total comes from the page arguments, yet it too is withheld when the text, the page size or
  // the page count is unusable.
  const Case cases[] = {
      {"1000 250 30 4 0 100 0\n", 4096, 1000000, 250ull * 4096, 1000000ull * 4096},
      {"1000\n", 4096, 1000000, std::nullopt, std::nullopt},  // one number only
      {"", 4096, 1000000, std::nullopt, std::nullopt},
      {"x 2", 4096, 100, std::nullopt, std::nullopt},
      {"10 2", 0, 100, std::nullopt, std::nullopt},
      {"10 2", 4096, -1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.statm);
    const auto got = MemoryUseFrom(in, c.page, c.pages);
    ASSERT_EQ(got.has_value(), c.used.has_value()) << c.statm;
    if (got) {
      EXPECT_EQ(got->used, *c.used);
      EXPECT_EQ(got->total, *c.total);
    }
  }
  const auto real = ProcessMemoryUse();
  ASSERT_TRUE(real.has_value());
  EXPECT_GT(real->used, 0u);
  EXPECT_GT(real->total, real->used);
}

TEST(PerfMarker, MarksTheFrameOnItsKeyWhileItLives) {
  rex::testing::ScopedLogCapture log;
  rex::perf::ResetCounters();
  auto press = [] {
    rex::ui::KeyEvent e;
    e.key = *rex::ui::KeyFromName("F8");
    rex::ui::ProcessKeyEvent(e);
    return e.handled;
  };
  {
    // The key is bound for as long as this object lives: both presses are handled inside the
    // block, and the same press after it is not. The marker count belongs to one frame, so it
    // reads 2 for the first and 0 for the next.
    PerfMarker marker;
    EXPECT_TRUE(press());
    EXPECT_TRUE(press());
    rex::perf::EndFrame();
    EXPECT_EQ(rex::perf::GetSnapshotCounter(rex::perf::CounterId::kMarkers), 2);
  }
  EXPECT_FALSE(press());
  rex::perf::EndFrame();
  EXPECT_EQ(rex::perf::GetSnapshotCounter(rex::perf::CounterId::kMarkers), 0);
  EXPECT_THAT(log.texts(), ::testing::Contains("[Tolva] Performance marker (key)"));
  rex::perf::ResetCounters();
}

}  // namespace
}  // namespace tolva
