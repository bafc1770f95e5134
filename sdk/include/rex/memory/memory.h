#pragma once
// The guest address space: the whole 32-bit range reserved as one sparse host
// mapping, so base + any guest address is readable and writable (untouched
// pages read as zero and cost nothing).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "rex/memory/endian.h"

namespace rex::memory {

inline constexpr std::uint64_t kGuestSpaceSize = 0x1'0000'0000ull;
// Slack past 0xFFFFFFFF for the small field offsets hooks add to an address.
inline constexpr std::uint64_t kGuestSpaceTail = 0x10000;
inline constexpr std::uint32_t kPhysicalBase = 0xA0000000;
inline constexpr std::uint32_t kPhysicalSize = 0x20000000;

// A range of the guest space with its page size. Blocks are handed out from
// the bottom up and stay valid for the run.
class Heap {
 public:
  Heap(std::uint8_t* membase, std::uint32_t base, std::uint32_t size, std::uint32_t page_size);
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A zero-filled block aligned to `alignment` (a power of two; 0 counts as 1),
  // or 0 when the heap cannot hold it.
  std::uint32_t Alloc(std::uint32_t size, std::uint32_t alignment);

  std::uint32_t base() const { return base_; }
  std::uint32_t size() const { return size_; }
  std::uint32_t page_size() const { return page_size_; }
  std::uint32_t page_count() const { return size_ / page_size_; }
  // Pages holding at least one handed-out byte.
  std::uint32_t reserved_page_count() const;
  bool Contains(std::uint32_t address) const { return address - base_ < size_; }

 private:
  std::uint8_t* membase_;
  std::uint32_t base_;
  std::uint32_t size_;
  std::uint32_t page_size_;
  mutable std::mutex mutex_;
  std::uint64_t used_ = 0;  // bytes from base_ up to the end of the last block
};

class Memory {
 public:
  // Reserves the address space; throws std::system_error when the host refuses.
  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  std::uint8_t* virtual_membase() const { return membase_; }
  // Guest physical memory; guest address 0xA0000000 + p is physical offset p.
  std::uint8_t* physical_membase() const { return membase_ + kPhysicalBase; }

  template <typename T = std::uint8_t>
  T* TranslateVirtual(std::uint32_t address) const {
    return reinterpret_cast<T*>(membase_ + address);
  }

  // A zero-filled guest block from 0x40000000-0x7FFFFFFF, valid for the run;
  // 0 when the heap is exhausted. `flags` is kept for callers' sake.
  std::uint32_t SystemHeapAlloc(std::uint32_t size, std::uint32_t alignment = 32,
                                std::uint32_t flags = 1);

  // The heap holding `address`, or null above the physical view.
  Heap* LookupHeap(std::uint32_t address);
  Heap* GetPhysicalHeap() { return &physical_; }

  // Told of writes to guest physical memory made outside the guest (how the
  // GPU side learns that texture memory changed): physical offset, length,
  // and whether the caller asked for the exact range only.
  using PhysicalWriteCallback =
      std::function<void(std::uint32_t physical_address, std::uint32_t length, bool exact_range)>;
  std::uint64_t RegisterPhysicalWriteCallback(PhysicalWriteCallback callback);
  void UnregisterPhysicalWriteCallback(std::uint64_t handle);

  // Runs the physical write callbacks for a range of the 0xA0000000 view,
  // under the global critical region lock the caller hands over and releases
  // it on return. The layer keeps no write watches, so `unprotect` has
  // nothing to lift.
  void TriggerPhysicalMemoryCallbacks(std::unique_lock<std::recursive_mutex> global_lock,
                                      std::uint32_t virtual_address, std::uint32_t length, bool is_write,
                                      bool unwatch_exact_range, bool unprotect = true);

 private:
  std::uint8_t* membase_;
  Heap v00000000_;
  Heap v40000000_;
  Heap v80000000_;
  Heap v90000000_;
  Heap physical_;
  // Guarded by the global critical region.
  std::map<std::uint64_t, PhysicalWriteCallback> physical_write_callbacks_;
  std::uint64_t next_callback_ = 1;
};

}  // namespace rex::memory
