/*
 * Turns system and SDK counters into percentages and byte counts, with an empty result where a
 * figure cannot be had. CPU use is the one figure that needs state: each CpuUsage object keeps its
 * previous reading and works from the difference. GPU and memory figures are worked out afresh on
 * each call. PerfMarker binds its key in the constructor and gives it up in the destructor.
 */
#include "perf_stats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/perf.h"
#include "rex/ui/keybinds.h"

// A flag from the start, so that tolva.toml can rebind the marker key and
// tolva.default.toml lists it.
REX_DEFINE_FLAG(std::string, bind_kitobj058, "F8", "Binds", "Mark this frame in the perf_log_csv CSV")

namespace tolva {
namespace {

float Clamp100(double value) { return static_cast<float>(std::clamp(value, 0.0, 100.0)); }

}  // namespace

CpuReading ReadCpuNow() {
  CpuReading reading;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    reading.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 0.000001 +
                          static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 0.000001;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  reading.wall_seconds = static_cast<double>(ns.count()) / 1'000'000'000.0;
  reading.processors = std::thread::hardware_concurrency();
  return reading;
}

// A reading without CPU time returns before the stored values change, so the next good sample
// covers the whole gap. The stored -1 marks that no sample was taken yet. For example, 0.4 CPU
// seconds more over 0.5 wall seconds on 8 processors gives 0.4 / (8 * 0.5) * 100 = 10 percent.
std::optional<float> CpuUsage::Sample(const CpuReading& reading) {
  if (!reading.cpu_seconds || *reading.cpu_seconds < 0) return std::nullopt;
  const double previous_cpu = last_cpu_seconds_;
  const double wall_delta = reading.wall_seconds - last_wall_seconds_;
  last_cpu_seconds_ = *reading.cpu_seconds;
  last_wall_seconds_ = reading.wall_seconds;
  if (previous_cpu < 0 || wall_delta <= 0) return std::nullopt;
  const double processors = reading.processors == 0 ? 1.0 : static_cast<double>(reading.processors);
  return Clamp100((*reading.cpu_seconds - previous_cpu) / (processors * wall_delta) * 100.0);
}

std::optional<float> LastFrameGpuUsage() {
  const std::int64_t frame = rex::perf::GetSnapshotCounter(rex::perf::CounterId::kFrameTimeUs);
  const std::int64_t gpu = rex::perf::GetSnapshotCounter(rex::perf::CounterId::kHostGpuTimeUs);
  // Also keeps the division below from a zero frame time. 4000 us of GPU work in a 16000 us frame
  // gives 25 percent.
  if (frame < 1 || gpu < 1) return std::nullopt;
  return Clamp100(static_cast<double>(gpu) / static_cast<double>(frame) * 100.0);
}

std::optional<MemoryUse> MemoryUseFrom(std::istream& statm, long page_size, long physical_pages) {
  std::uint64_t size = 0, resident = 0;
  // The first two statm fields count pages, not bytes: 50000 resident pages of 4096 bytes make
  // 204800000 bytes used.
  if (!(statm >> size) || !(statm >> resident)) return std::nullopt;
  // sysconf reports failure as -1, which must not reach the unsigned casts below.
  if (page_size <= 0 || physical_pages <= 0) return std::nullopt;
  const auto page = static_cast<std::uint64_t>(page_size);
  return MemoryUse{page * resident, page * static_cast<std::uint64_t>(physical_pages)};
}

std::optional<MemoryUse> ProcessMemoryUse() {
  std::ifstream statm("/proc/self/statm");
  if (!statm) return std::nullopt;
  return MemoryUseFrom(statm, sysconf(_SC_PAGESIZE), sysconf(_SC_PHYS_PAGES));
}

PerfMarker::PerfMarker() {
  rex::ui::RegisterBind(kBindName, kDefaultKey, kDescription, [] {
    rex::perf::IncrementCounter(rex::perf::CounterId::kMarkers, 1);
    rex::log::core()->info("[Tolva] Performance marker (key)");
  });
}

PerfMarker::~PerfMarker() { rex::ui::UnregisterBind(kBindName); }

}  // namespace tolva
