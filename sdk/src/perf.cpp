#include "rex/perf.h"

#include <array>
#include <atomic>
#include <mutex>

namespace rex::perf {
namespace {

constexpr std::size_t kCounters = static_cast<std::size_t>(CounterId::kCount);

struct Counters {
  std::array<std::atomic<std::int64_t>, kCounters> current{};
  std::array<std::atomic<std::int64_t>, kCounters> snapshot{};
  std::mutex frame_mutex;  // one EndFrame at a time
};

Counters& C() {
  static Counters counters;
  return counters;
}

std::size_t Index(CounterId id) {
  const auto i = static_cast<std::size_t>(id);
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

void SetCounter(CounterId id, std::int64_t value) {
  const std::size_t i = Index(id);
  if (i < kCounters) C().current[i].store(value, std::memory_order_relaxed);
}

void EndFrame() {
  Counters& c = C();
  std::lock_guard lock(c.frame_mutex);
  for (std::size_t i = 0; i < kCounters; ++i) c.snapshot[i].store(c.current[i].exchange(0));
}

void ResetCounters() {
  Counters& c = C();
  std::lock_guard lock(c.frame_mutex);
  for (std::size_t i = 0; i < kCounters; ++i) {
    c.current[i].store(0);
    c.snapshot[i].store(0);
  }
}

}  // namespace rex::perf
