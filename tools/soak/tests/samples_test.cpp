// The soak's reading of /proc and its verdict on the samples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "samples.h"

namespace tolva::soak {
namespace {

namespace fs = std::filesystem;

// A throwaway process tree in the temporary folder. The process id in its name keeps test programs
// running side by side apart, and clearing it in the constructor drops what an earlier run with
// the same id may have left. The root itself appears only with the first add, which creates the
// parent folders too.
struct Proc {
  fs::path root = fs::temp_directory_path() / ("tolva-soak-proc-" + std::to_string(getpid()));
  Proc() { fs::remove_all(root); }
  ~Proc() { fs::remove_all(root); }
  // Every entry gets the same memory and thread figures, so only name, parent, state and
  // descriptor count tell entries apart. The descriptors are empty plain files named 0 to fds - 1,
  // which is enough for a count of the folder's entries.
  void add(int pid, const std::string& comm, int parent, const std::string& state = "S", int fds = 0) {
    const fs::path dir = root / std::to_string(pid);
    fs::create_directories(dir / "fd");
    // The name goes in unescaped, as the kernel writes it: pid 12 gives "12 (odd (name) x) S 11
    // ...". State and parent can therefore only be found after the last closing parenthesis, not
    // by splitting at spaces.
    std::ofstream(dir / "stat") << pid << " (" << comm << ") " << state << " " << parent << " 1 1 0 -1\n";
    std::ofstream(dir / "status") << "Name:\t" << comm << "\nState:\t" << state << " (x)\nVmRSS:\t   2048 kB\nRssAnon:\t    512 kB\nThreads:\t7\n";
    for (int i = 0; i < fds; ++i) std::ofstream(dir / "fd" / std::to_string(i));
  }
};

TEST(SoakProc, ReadsUsageAndFindsEveryDescendant) {
  Proc proc;
  proc.add(10, "tolva_soak_laun", 1, "S", 3);
  proc.add(11, "WebKitWebProces", 10);
  proc.add(12, "odd (name) x", 11, "S", 1);  // a name with spaces and parentheses
  proc.add(13, "other", 1);
  proc.add(14, "gone", 10, "Z");
  fs::create_directories(proc.root / "self");  // not a process

  const auto usage = usage_of(10, proc.root);
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->rss_kib, 2048);
  EXPECT_EQ(usage->anon_kib, 512);
  EXPECT_EQ(usage->fds, 3);
  EXPECT_EQ(usage->threads, 7);
  EXPECT_FALSE(usage_of(14, proc.root)) << "a zombie holds nothing";
  EXPECT_FALSE(usage_of(99, proc.root));

  const auto all = processes(proc.root);
  // The zombie still counts as a process here, though it has no usage; the "self" folder does not.
  EXPECT_EQ(all.size(), 5u);
  std::vector<std::string> below;
  for (const auto& p : descendants(all, 10)) below.push_back(p.name + "<" + std::to_string(p.parent));
  // Sorted so that the check does not depend on the order in which the folder is read. Pid 12 is
  // there through its parent 11, while 10 itself and the unrelated 13 stay out.
  std::ranges::sort(below);
  EXPECT_EQ(below, (std::vector<std::string>{"WebKitWebProces<10", "gone<10", "odd (name) x<11"}));
}

// Samples every 10 s of one process: `value(t)` gives its usage at t seconds.
std::vector<Sample> run_of(double seconds, const std::function<Usage(double)>& value) {
  std::vector<Sample> out;
  // Both ends are included, so 3600 s give 361 samples. Steps of 10 are exact in a double, which
  // lets the cases compare t with == 3590.
  for (double t = 0; t <= seconds; t += 10) out.push_back({t, "game", value(t)});
  return out;
}

TEST(SoakVerdict, JudgesGrowthAfterTheWarmUp) {
  struct Case {
    const char* what;
    std::function<Usage(double)> value;
    bool memory_grew, counts_grew;
  };
  // Usage is filled in the order resident memory, descriptors, threads, anonymous memory. Where
  // the fourth is left out it stays 0 and held_kib falls back to the resident figure. Only the
  // rise after 300 s counts: 12 MiB an hour leaves about 11 MiB, over the 10 MiB floor, and 9
  // leaves about 8. From about 600 MiB the 5 % allowance is some 30 MiB, so 23 MiB pass and 37 do
  // not.
  const Case cases[] = {
      {"flat", [](double) { return Usage{100 * 1024, 40, 12}; }, false, false},
      {"growth before the warm-up ends only",
       [](double t) { return Usage{t < 300 ? 50 * 1024 : 100 * 1024, t < 300 ? 20 : 40, t < 300 ? 5 : 12}; }, false, false},
      {"a descriptor that comes and goes within each cycle",
       [](double t) { return Usage{100 * 1024, int(t) % 120 < 60 ? 41 : 40, 12}; }, false, false},
      {"a request's descriptor and thread in passing at the end",
       [](double t) { return Usage{100 * 1024, t == 3590 ? 41 : 40, t == 3600 ? 13 : 12}; }, false, false},
      {"one descriptor more at the end", [](double t) { return Usage{100 * 1024, t > 3000 ? 41 : 40, 12}; }, false, true},
      {"a thread a cycle", [](double t) { return Usage{100 * 1024, 40, 12 + int(t) / 120}; }, false, true},
      {"9 MiB more of 100: under the 10 MiB floor",
       [](double t) { return Usage{long(100 * 1024 + t / 3600 * 9 * 1024), 40, 12}; }, false, false},
      {"12 MiB more of 100", [](double t) { return Usage{long(100 * 1024 + t / 3600 * 12 * 1024), 40, 12}; }, true, false},
      {"25 MiB more of 600: under 5 %",
       [](double t) { return Usage{long(600 * 1024 + t / 3600 * 25 * 1024), 40, 12}; }, false, false},
      {"40 MiB more of 600", [](double t) { return Usage{long(600 * 1024 + t / 3600 * 40 * 1024), 40, 12}; }, true, false},
      {"mapped files taken back while the heap grows 12 MiB",
       [](double t) { return Usage{long(300 * 1024 - t / 3600 * 100 * 1024), 40, 12, long(100 * 1024 + t / 3600 * 12 * 1024)}; },
       true, false},
      {"mapped files read in again over a flat heap",
       [](double t) { return Usage{long(200 * 1024 + t / 3600 * 100 * 1024), 40, 12, 100 * 1024}; }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The 120 s window matches the period of the descriptor that comes and goes, so each window
    // also sees the low count of 40.
    const auto rows = summarize(run_of(3600, c.value), 300, 120);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(!rows[0].memory_grew.empty(), c.memory_grew) << rows[0].memory_grew;
    EXPECT_EQ(!rows[0].grew.empty(), c.counts_grew) << ::testing::PrintToString(rows[0].grew);
  }
}

// 1 MiB more every 360 s makes 10 MiB an hour. The cast to long cuts to whole KiB, hence the small
// tolerance on the slope.
TEST(SoakVerdict, ReportsStartWarmEndAndTheHourlySlope) {
  const auto rows = summarize(run_of(3600, [](double t) { return Usage{long(1024 * (100 + t / 360)), 40, 12}; }), 300, 120);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].start.rss_kib, 100 * 1024);
  EXPECT_EQ(rows[0].warm_seconds, 300);
  EXPECT_EQ(rows[0].end_seconds, 3600);
  EXPECT_NEAR(rows[0].rss_mib_per_hour, 10, 0.01);
  EXPECT_NEAR(rows[0].fds_per_hour, 0, 1e-9);
}

TEST(SoakVerdict, AShortRunComparesItsHalvesAndAProcessWithNoLaterSampleFails) {
  // 2 minutes with 40 s windows after a 30 s warm-up.
  auto rows = summarize(run_of(120, [](double t) { return Usage{1024, t >= 60 ? 9 : 8, 3}; }), 30, 40);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].grew, (std::vector<std::string>{"open descriptors 8 -> 9"}));
  // The samples end at 20 s, before the warm-up does. The missing evidence is reported through the
  // same list as growth, so that it does not pass for a flat run.
  rows = summarize(run_of(20, [](double) { return Usage{1024, 8, 3}; }), 30, 40);
  EXPECT_EQ(rows[0].grew, (std::vector<std::string>{"no sample after the warm-up"}));
}

TEST(SoakCsv, RowsReadBackAsWritten) {
  const fs::path file = fs::temp_directory_path() / ("tolva-soak-" + std::to_string(getpid()) + ".csv");
  const std::vector<Sample> samples = {{0, "launcher", {1234, 40, 12, 300}}, {10.5, "game-host", {99999, 61, 30, 4567}}};
  {
    std::ofstream out(file);
    out << csv_header();
    for (const auto& s : samples) out << csv_row(s);
    // The reader has to skip this line and go on: the row after it must come back as the third
    // sample.
    out << "broken line\n";
    out << "20,service,100,7,3\n";  // as older runs wrote them, without the anonymous part
  }
  const auto back = read_csv(file);
  // Removed before the first assertion, which would leave the test early and the file behind.
  fs::remove(file);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].process, "game-host");
  EXPECT_EQ(back[1].seconds, 10.5);
  EXPECT_EQ(back[1].usage.rss_kib, 99999);
  EXPECT_EQ(back[1].usage.fds, 61);
  EXPECT_EQ(back[1].usage.threads, 30);
  EXPECT_EQ(back[1].usage.anon_kib, 4567);
  EXPECT_EQ(back[2].usage.held_kib(), 100);
}

}  // namespace
}  // namespace tolva::soak
