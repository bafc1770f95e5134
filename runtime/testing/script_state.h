#pragma once
// What the script hooks' tests read of the hooks' own state.
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tolva::script::testing {

// Entries in the class-offset cache, so tests can see whether a lookup used it.
std::size_t ClassOffsetCacheSize();

// Forgets every found name and the scan position.
void ResetNames();
int NamesMissing();
std::uint32_t NamesScanned();
// Holds the scan's lock, as a scan on another thread would.
std::unique_lock<std::mutex> HoldScanLock();

}  // namespace tolva::script::testing
