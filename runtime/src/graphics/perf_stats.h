#pragma once
// What the performance overlay and the memory trace measure: the process's
// CPU use, the GPU's share of the last frame and the resident memory; and a
// key that marks a frame in the SDK's per-frame CSV log.
#include <cstdint>
#include <istream>
#include <optional>
#include <string_view>

namespace tolva {

struct MemoryUse {
  std::uint64_t used = 0;   // resident bytes of the process
  std::uint64_t total = 0;  // physical bytes of the machine
};

// One reading of the process's CPU time and the monotonic clock.
struct CpuReading {
  std::optional<double> cpu_seconds;  // none when the resource use cannot be read
  double wall_seconds = 0;
  unsigned processors = 0;  // hardware threads; 0 counts as 1
};
CpuReading ReadCpuNow();

class CpuUsage {
 public:
  // Percent of all logical processors since the previous sample, 0 to 100;
  // none on the first sample and when no time has passed.
  std::optional<float> Sample() { return Sample(ReadCpuNow()); }
  std::optional<float> Sample(const CpuReading& reading);

 private:
  double last_cpu_seconds_ = -1;
  double last_wall_seconds_ = 0;
};

// Percent of the last frame's time the host GPU worked; none before a frame.
std::optional<float> LastFrameGpuUsage();

std::optional<MemoryUse> ProcessMemoryUse();
// From a statm text and the system's page figures.
std::optional<MemoryUse> MemoryUseFrom(std::istream& statm, long page_size, long physical_pages);

// Registers the frame marker's key while it lives.
class PerfMarker {
 public:
  static constexpr std::string_view kBindName = "bind_kitobj058";
  static constexpr std::string_view kDefaultKey = "F8";
  static constexpr std::string_view kDescription = "Mark this frame in the perf_log_csv CSV";

  PerfMarker();
  ~PerfMarker();
  PerfMarker(const PerfMarker&) = delete;
  PerfMarker& operator=(const PerfMarker&) = delete;
};

}  // namespace tolva
