/*
 * Finds the watched names in the guest's name table and records each both ways, from watched name
 * to table index and from index back to watched name. PaceNameScan tries a scan on one call in
 * 1024 while names are missing, and a scan goes on from where the last one stopped.
 */
#include <mutex>
#include <string>

#include "script/watched_names.h"

namespace tolva::script {

std::atomic<std::uint32_t> detail::g_name_slots[kWatchedNameCount] = {};
std::atomic<std::uint64_t> detail::g_reverse[detail::kReverseSlots] = {};
detail::NameScan detail::g_name_scan;

namespace {

constexpr unsigned kScanEvery = 1024;

detail::NameScan& g_state = detail::g_name_scan;

static_assert(detail::kReverseSlots >= 2 * kWatchedNameCount);

void AddReverse(std::uint32_t index, std::uint32_t name) {
  std::uint32_t slot = detail::ReverseSlot(index);
  while (detail::g_reverse[slot].load() != 0) slot = (slot + 1) & (detail::kReverseSlots - 1);
  // The index is stored plus one so that 0 can mean an empty slot: index 5 with name 2 becomes
  // 0x602.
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
}  // namespace tolva::script
