/*
 * Reserves one host mapping for the guest address space and hands out guest memory from it as
 * 32-bit addresses. Each Heap covers a fixed window of that mapping and allocates by moving a mark
 * upward under its own mutex; membase_ plus a guest address gives the host byte. Memory owns the
 * mapping and also keeps the physical write callbacks, which are guarded by the process-wide
 * recursive mutex defined at the end.
 */
#include "rex/memory/memory.h"

#include "rex/thread/global_critical_region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace rex::memory {
namespace {

// Reserving and unmapping must use this same size, or part of the mapping would stay behind.
constexpr std::size_t kMappingSize = kGuestSpaceSize + kGuestSpaceTail;

std::uint8_t* ReserveGuestSpace() {
  // A page takes memory only once it is touched, and no swap is set aside for the range, so
  // mapping the whole guest space costs little.
  void* p = mmap(nullptr, kMappingSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    throw std::system_error(errno, std::generic_category(), "reserving the guest address space");
  }
  return static_cast<std::uint8_t*>(p);
}

// Zeroes a range without committing it: whole host pages are handed back to
// the kernel (they read as zero again), only the partial ends are written.
void ZeroRange(std::uint8_t* p, std::size_t n) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds inward to whole pages: with 0x1000-byte pages, p = 0x1800 and n = 0x2000 give first =
  // 0x2000 and last = 0x3000, so one page is dropped and 0x800 bytes are written at either end.
  auto first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
  // A short range may hold no whole page, and last can then even lie below first.
  if (last <= first) {
    std::memset(p, 0, n);
    return;
  }
  auto* a = reinterpret_cast<std::uint8_t*>(first);
  auto* b = reinterpret_cast<std::uint8_t*>(last);
  std::memset(p, 0, a - p);
  madvise(a, b - a, MADV_DONTNEED);
  std::memset(b, 0, p + n - b);
}

}  // namespace

Heap::Heap(std::uint8_t* membase, std::uint32_t base, std::uint32_t size, std::uint32_t page_size)
    : membase_(membase), base_(base), size_(size), page_size_(page_size) {}

// Returns a guest address, or 0 when the alignment is not a power of two or the window has no room
// left. On a heap based at 0, a first call for 0x10 bytes aligned to 0x100 returns 0x100 and
// leaves used_ at 0x110.
std::uint32_t Heap::Alloc(std::uint32_t size, std::uint32_t alignment) {
  if (alignment == 0) alignment = 1;
  if (!std::has_single_bit(alignment)) return 0;
  std::uint64_t block;
  {
    std::lock_guard lock(mutex_);
    // Block 0 of heap 0 would be the null address; never hand it out.
    std::uint64_t start = base_ + used_;
    if (start == 0) start = alignment;
    start = (start + alignment - 1) & ~std::uint64_t{alignment - 1};
    // The sum is 64-bit, so a huge size cannot wrap past the limit test. A size of 0 still takes
    // one byte, so that two such calls get different addresses.
    std::uint64_t end = start + std::max<std::uint32_t>(size, 1);
    if (end > std::uint64_t{base_} + size_) return 0;
    used_ = end - base_;
    block = start;
  }
  // Zeroing needs no lock: used_ has already moved past the block, so no other Alloc can return
  // it.
  ZeroRange(membase_ + block, size);
  return static_cast<std::uint32_t>(block);
}

std::uint32_t Heap::reserved_page_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::uint32_t>((used_ + page_size_ - 1) / page_size_);
}

// The heaps are built from membase_, so it must stay declared ahead of them in the class.
Memory::Memory()
    : membase_(ReserveGuestSpace()),
      v00000000_(membase_, 0x00000000, 0x40000000, 0x1000),
      v40000000_(membase_, 0x40000000, 0x40000000, 0x10000),
      v80000000_(membase_, 0x80000000, 0x10000000, 0x10000),
      v90000000_(membase_, 0x90000000, 0x10000000, 0x1000),
      physical_(membase_, kPhysicalBase, kPhysicalSize, 0x1000) {}

Memory::~Memory() { munmap(membase_, kMappingSize); }

std::uint32_t Memory::SystemHeapAlloc(std::uint32_t size, std::uint32_t alignment,
                                      std::uint32_t /*flags*/) {
  return v40000000_.Alloc(size, alignment);
}

Heap* Memory::LookupHeap(std::uint32_t address) {
  for (Heap* heap : {&v00000000_, &v40000000_, &v80000000_, &v90000000_, &physical_}) {
    if (heap->Contains(address)) return heap;
  }
  return nullptr;
}

std::uint64_t Memory::RegisterPhysicalWriteCallback(PhysicalWriteCallback callback) {
  std::lock_guard lock(thread::global_critical_region::mutex());
  physical_write_callbacks_.emplace(next_callback_, std::move(callback));
  return next_callback_++;
}

void Memory::UnregisterPhysicalWriteCallback(std::uint64_t handle) {
  std::lock_guard lock(thread::global_critical_region::mutex());
  physical_write_callbacks_.erase(handle);
}

// Takes the lock by value, so a lock the caller moves in is released when this returns. Addresses
// outside the physical window are ignored, and callbacks get an offset from kPhysicalBase, not the
// address itself.
void Memory::TriggerPhysicalMemoryCallbacks(std::unique_lock<std::recursive_mutex> global_lock,
                                            std::uint32_t virtual_address, std::uint32_t length,
                                            bool /*is_write*/, bool unwatch_exact_range, bool /*unprotect*/) {
  if (!global_lock.owns_lock()) global_lock = std::unique_lock(thread::global_critical_region::mutex());
  if (!physical_.Contains(virtual_address) || length == 0) return;
  std::uint32_t offset = virtual_address - kPhysicalBase;
  // Cuts the range at the end of the window: 0x1000 bytes starting 0x100 before the end become
  // 0x100.
  length = std::min(length, kPhysicalSize - offset);
  for (const auto& [handle, callback] : physical_write_callbacks_) callback(offset, length, unwatch_exact_range);
}

}  // namespace rex::memory

namespace rex::thread {
std::recursive_mutex& global_critical_region::mutex() {
  // Built on first use, so code that runs during static initialization can lock it too.
  static std::recursive_mutex m;
  return m;
}
}  // namespace rex::thread
