// Apart from script_state.cpp: a test that reads the class-offset cache links
// none of the name scan.
#include <mutex>

#include "script/watched_names.h"
#include "testing/script_state.h"

namespace tolva::script::testing {

void ResetNames() {
  detail::NameScan& scan = detail::g_name_scan;
  std::lock_guard lock(scan.scan_mutex);
  for (std::atomic<std::uint32_t>& slot : detail::g_name_slots) slot.store(0);
  for (std::atomic<std::uint64_t>& entry : detail::g_reverse) entry.store(0);
  scan.missing.store(kWatchedNameCount);
  scan.scanned.store(0);
  scan.calls.store(0);
}

int NamesMissing() { return detail::g_name_scan.missing.load(); }
std::uint32_t NamesScanned() { return detail::g_name_scan.scanned.load(); }
std::unique_lock<std::mutex> HoldScanLock() { return std::unique_lock(detail::g_name_scan.scan_mutex); }

}  // namespace tolva::script::testing
