#include <mutex>
#include <string>

#include "script/watched_names.h"

namespace tolva::script {

std::atomic<std::uint32_t> detail::g_name_slots[kWatchedNameCount] = {};
std::atomic<std::uint64_t> detail::g_reverse[detail::kReverseSlots] = {};

namespace {

constexpr unsigned kScanEvery = 1024;

struct NameState {
  std::atomic<int> missing{kWatchedNameCount};
  std::atomic<unsigned> scanned{0};
  std::atomic<unsigned> calls{0};
  std::mutex scan_mutex;
};

NameState g_state;

static_assert(detail::kReverseSlots >= 2 * kWatchedNameCount);

void AddReverse(std::uint32_t index, std::uint32_t name) {
  std::uint32_t slot = detail::ReverseSlot(index);
  while (detail::g_reverse[slot].load() != 0) slot = (slot + 1) & (detail::kReverseSlots - 1);
  detail::g_reverse[slot].store((std::uint64_t{index} + 1) << 8 | name, std::memory_order_release);
}

void ScanNames(const std::uint8_t* base) {
  std::unique_lock lock(g_state.scan_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::uint32_t count = LoadU32(base, kNameTableCount);
  for (std::uint32_t i = g_state.scanned.load(); i < count && g_state.missing.load() > 0; ++i) {
    std::string text = NameText(base, i);
    for (std::uint32_t n = 0; n < kWatchedNameCount; ++n) {
      if (detail::g_name_slots[n].load() == 0 && text == kWatchedNames[n]) {
        detail::g_name_slots[n].store(i + 1);
        AddReverse(i, n);
        g_state.missing.fetch_sub(1);
      }
    }
  }
  g_state.scanned.store(count);
}

}  // namespace

void PaceNameScan(const std::uint8_t* base) {
  if (g_state.missing.load() <= 0) return;
  if ((g_state.calls.fetch_add(1) & (kScanEvery - 1)) == 0) ScanNames(base);
}

namespace testing {

void ResetNames() {
  std::lock_guard lock(g_state.scan_mutex);
  for (std::atomic<std::uint32_t>& slot : detail::g_name_slots) slot.store(0);
  for (std::atomic<std::uint64_t>& entry : detail::g_reverse) entry.store(0);
  g_state.missing.store(kWatchedNameCount);
  g_state.scanned.store(0);
  g_state.calls.store(0);
}

int NamesMissing() { return g_state.missing.load(); }
std::uint32_t NamesScanned() { return g_state.scanned.load(); }

// Holds the scan lock, as another thread's scan would.
std::unique_lock<std::mutex> HoldScanLock() { return std::unique_lock(g_state.scan_mutex); }

}  // namespace testing
}  // namespace tolva::script
