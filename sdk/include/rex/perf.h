#pragma once
// Per-frame performance counters. Counters add up during a frame; EndFrame
// keeps the finished frame's values as the snapshot readers see and starts a
// new frame. Every call is safe from any thread.
#include <cstdint>

namespace rex::perf {

enum class CounterId : int { kFrameTimeUs = 0, kHostGpuTimeUs = 1, kMarkers = 2, kCount = 3 };

// The counter's value in the last finished frame; 0 before the first.
std::int64_t GetSnapshotCounter(CounterId id);
void IncrementCounter(CounterId id, std::int64_t amount);
void SetCounter(CounterId id, std::int64_t value);
// Closes the current frame: its values become the snapshot, the counters start at 0.
void EndFrame();
// Back to no frame at all (tests).
void ResetCounters();

}  // namespace rex::perf
