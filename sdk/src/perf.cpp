/*
 * Collects per-frame performance counters that threads can update without a lock. IncrementCounter
 * and SetCounter work on the current values; EndFrame moves these into the snapshot, which
 * GetSnapshotCounter reads, and starts the next frame from zero. EndFrame also appends a CSV line
 * when a log file is set, with the frame number and the log guarded by frame_mutex.
 */
#include "rex/perf.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "rex/logging.h"
#include "rex/sdk_flags.h"

namespace rex::perf {
namespace {

constexpr std::size_t kCounters = static_cast<std::size_t>(CounterId::kCount);

struct Counters {
  std::array<std::atomic<std::int64_t>, kCounters> current{};
  std::array<std::atomic<std::int64_t>, kCounters> snapshot{};
  std::mutex frame_mutex;  // one EndFrame at a time; guards the log below
  std::uint64_t frame = 0;
  std::string log_path;
  std::FILE* log = nullptr;
};

Counters& C() {
  static Counters counters;
  return counters;
}

std::size_t Index(CounterId id) {
  const auto i = static_cast<std::size_t>(id);
  // An id out of range becomes kCounters, which the callers take as no counter: reads give 0 and
  // writes do nothing.
  return i < kCounters ? i : kCounters;
}

}  // namespace

std::int64_t GetSnapshotCounter(CounterId id) {
  const std::size_t i = Index(id);
  return i < kCounters ? C().snapshot[i].load(std::memory_order_relaxed) : 0;
}

void IncrementCounter(CounterId id, std::int64_t amount) {
  const std::size_t i = Index(id);
  if (i < kCounters) C().current[i].fetch_add(amount, std::memory_order_relaxed);
}

// The value lasts for the current frame only, as EndFrame zeroes it along with the rest.
void SetCounter(CounterId id, std::int64_t value) {
  const std::size_t i = Index(id);
  if (i < kCounters) C().current[i].store(value, std::memory_order_relaxed);
}

// One line a frame into perf_log_csv, while it names a file.
void LogFrame(Counters& c) {
  const std::string& path = FLAGS_perf_log_csv_storage_();
  // The flag is compared each frame, so the log can be switched while the program runs. Opening
  // with "w" empties an existing file.
  if (path != c.log_path) {
    if (c.log) std::fclose(c.log);
    c.log = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    // Remembered even when opening failed, so the warning comes once per path and not every frame.
    c.log_path = path;
    if (!path.empty() && !c.log) {
      if (auto* logger = log::core())
        logger->warn("Cannot write perf_log_csv {}: {}; no frame is logged", path, std::strerror(errno));
    }
    if (c.log) std::fputs("frame,frame_time_us,host_gpu_time_us,markers\n", c.log);
  }
  if (!c.log) return;
  // The columns are slots 0, 1 and 2, so the first three CounterId values must keep the order of
  // the header line.
  std::fprintf(c.log, "%llu,%lld,%lld,%lld\n", static_cast<unsigned long long>(c.frame),
               static_cast<long long>(c.snapshot[0].load()), static_cast<long long>(c.snapshot[1].load()),
               static_cast<long long>(c.snapshot[2].load()));
  // Flushed each frame so that the lines written so far survive a crash.
  std::fflush(c.log);
}

void EndFrame() {
  Counters& c = C();
  std::lock_guard lock(c.frame_mutex);
  // The exchange reads and clears in one step, so an increment from another thread counts in this
  // frame or the next and is not lost between them.
  for (std::size_t i = 0; i < kCounters; ++i) c.snapshot[i].store(c.current[i].exchange(0));
  ++c.frame;
  LogFrame(c);
}

void ResetCounters() {
  Counters& c = C();
  std::lock_guard lock(c.frame_mutex);
  for (std::size_t i = 0; i < kCounters; ++i) {
    c.current[i].store(0);
    c.snapshot[i].store(0);
  }
  c.frame = 0;
}

}  // namespace rex::perf
