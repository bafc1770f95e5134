/*
 * Checks that counts gather in the current frame and can be read, or appear as a CSV line, once
 * EndFrame finishes it. The counters and the log's name are shared by the process, so each test
 * starts with a reset.
 */
#include "rex/perf.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "rex/sdk_flags.h"

namespace {

using rex::perf::CounterId;

TEST(PerfCounters, ReadersSeeTheLastFinishedFrame) {
  rex::perf::ResetCounters();
  rex::perf::IncrementCounter(CounterId::kMarkers, 1);
  rex::perf::IncrementCounter(CounterId::kMarkers, 2);
  rex::perf::SetCounter(CounterId::kFrameTimeUs, 16000);
  EXPECT_EQ(rex::perf::GetSnapshotCounter(CounterId::kMarkers), 0);
  rex::perf::EndFrame();
  EXPECT_EQ(rex::perf::GetSnapshotCounter(CounterId::kMarkers), 3);
  EXPECT_EQ(rex::perf::GetSnapshotCounter(CounterId::kFrameTimeUs), 16000);
  rex::perf::EndFrame();
  EXPECT_EQ(rex::perf::GetSnapshotCounter(CounterId::kMarkers), 0) << "a new frame starts at 0";
  rex::perf::IncrementCounter(CounterId::kCount, 5);  // no such counter: ignored
  EXPECT_EQ(rex::perf::GetSnapshotCounter(CounterId::kCount), 0);
}

TEST(PerfCounters, WriteOneCsvLineAFrameWhileTheLogIsNamed) {
  char name[] = "/tmp/tolva-perf-XXXXXX";
  // mkstemp writes the chosen name over the X's, so name must be a writable array; the log later
  // opens the file by that name, not through fd.
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  rex::perf::ResetCounters();
  FLAGS_perf_log_csv_storage_() = name;
  rex::perf::SetCounter(CounterId::kFrameTimeUs, 16667);
  rex::perf::IncrementCounter(CounterId::kMarkers, 1);
  rex::perf::EndFrame();
  rex::perf::SetCounter(CounterId::kFrameTimeUs, 17000);
  rex::perf::EndFrame();
  FLAGS_perf_log_csv_storage_() = "";
  rex::perf::EndFrame();  // closes the log
  std::ifstream in(name);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 0 markers in the second line show that the first frame's 1 was not carried over. The third
  // EndFrame ran with an empty name and adds no line.
  EXPECT_EQ(text, "frame,frame_time_us,host_gpu_time_us,markers\n1,16667,0,1\n2,17000,0,0\n");
  std::remove(name);
  rex::perf::ResetCounters();
}

}  // namespace
