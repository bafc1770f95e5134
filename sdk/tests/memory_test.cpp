/*
 * Checks the guest memory model: big-endian loads and stores, a 32-bit guest address space behind
 * one host pointer, its heaps, and the physical range with its write callbacks. Fixture tests each
 * get a Memory of their own and reach a byte as base plus guest address, so what is written by one
 * route can be read by another. Register views and the guest function macros are tested on a
 * PPCContext, without a Memory.
 */
#include "rex/memory/memory.h"

#include <array>
#include <cstring>
#include <future>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "rex/thread/global_critical_region.h"

namespace {

using rex::memory::Load;
using rex::memory::Memory;
using rex::memory::Store;

TEST(GuestEndian, StoresBigEndianAndLoadsBack) {
  std::array<std::uint8_t, 16> mem{};
  rex::memory::Store<std::uint32_t>(mem.data(), 4, 0x11223344u);
  // The most significant byte takes the lowest address, whatever the byte order of the host.
  EXPECT_EQ(mem[4], 0x11);
  EXPECT_EQ(mem[7], 0x44);
  EXPECT_EQ(rex::memory::Load<std::uint32_t>(mem.data(), 4), 0x11223344u);

  rex::memory::Store<float>(mem.data(), 8, 1.5f);
  EXPECT_EQ(mem[8], 0x3F);
  EXPECT_EQ(rex::memory::Load<float>(mem.data(), 8), 1.5f);

  rex::memory::Store<std::int16_t>(mem.data(), 0, -2);
  EXPECT_EQ(mem[0], 0xFF);
  EXPECT_EQ(mem[1], 0xFE);
  EXPECT_EQ(rex::memory::Load<std::int16_t>(mem.data(), 0), -2);
}

class GuestMemory : public ::testing::Test {
 protected:
  // Must stay declared before base, whose initializer calls it; members are initialized in the
  // order of declaration.
  Memory memory;
  std::uint8_t* base = memory.virtual_membase();
};

// Compares the raw bytes as well as the loaded value, since a Store and a Load that both left out
// the byte swap would still agree with each other.
template <typename T>
void ExpectRoundTrip(std::uint8_t* base, std::uint32_t address, T value,
                     std::array<std::uint8_t, sizeof(T)> bytes) {
  Store<T>(base, address, value);
  EXPECT_EQ(std::memcmp(base + address, bytes.data(), sizeof(T)), 0) << std::hex << address;
  EXPECT_EQ(Load<T>(base, address), value) << std::hex << address;
}

TEST_F(GuestMemory, EveryTypeRoundTripsBigEndianAnywhereInTheSpace) {
  // One address is odd, to cover unaligned access, and the last leaves 16 bytes below the top,
  // enough for the widest type.
  for (std::uint32_t address : {0x00010000u, 0x40000000u, 0x82000001u, 0xA0000000u, 0xFFFFFFF0u}) {
    ExpectRoundTrip<std::uint8_t>(base, address, 0xAB, {0xAB});
    ExpectRoundTrip<std::int8_t>(base, address, -3, {0xFD});
    ExpectRoundTrip<std::uint16_t>(base, address, 0x1234, {0x12, 0x34});
    ExpectRoundTrip<std::int16_t>(base, address, -2, {0xFF, 0xFE});
    ExpectRoundTrip<std::uint32_t>(base, address, 0x82001234u, {0x82, 0x00, 0x12, 0x34});
    ExpectRoundTrip<std::int32_t>(base, address, -1000, {0xFF, 0xFF, 0xFC, 0x18});
    ExpectRoundTrip<std::uint64_t>(base, address, 0x0102030405060708ull,
                                   {1, 2, 3, 4, 5, 6, 7, 8});
    ExpectRoundTrip<std::int64_t>(base, address, -2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE});
    ExpectRoundTrip<float>(base, address, -2.0f, {0xC0, 0x00, 0x00, 0x00});
    ExpectRoundTrip<double>(base, address, 1.0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
  }
}

TEST_F(GuestMemory, UntouchedAddressesReadZeroIncludingPastTheTop) {
  for (std::uint32_t address : {0x00000000u, 0x7FFFFFFCu, 0x9FFFFFFCu, 0xBFFFFFFCu, 0xFFFFFFFCu}) {
    EXPECT_EQ(Load<std::uint32_t>(base, address), 0u) << std::hex << address;
  }
  // A field read at a small offset beyond the last guest address.
  std::uint32_t past;
  // The sum is made in 64 bits and does not wrap to a low address: it is 0x1000000EB, so the host
  // mapping has to go on past the 4 GiB of guest space and read as zero there.
  std::memcpy(&past, base + 0xFFFFFFFFull + 0xEC, sizeof(past));
  EXPECT_EQ(past, 0u);
}

TEST_F(GuestMemory, PhysicalViewIsTheGuestRangeFromA0000000) {
  // Physical address 0x1000 and guest address 0xA0001000 name the same byte, so a write through
  // one view shows in the other without a copy.
  EXPECT_EQ(memory.physical_membase(), base + 0xA0000000u);
  Store<std::uint32_t>(memory.physical_membase(), 0x1000, 0xCAFEF00Du);
  EXPECT_EQ(Load<std::uint32_t>(base, 0xA0001000u), 0xCAFEF00Du);
  EXPECT_EQ(memory.TranslateVirtual(0xA0001000u), memory.physical_membase() + 0x1000);
}

TEST_F(GuestMemory, SystemHeapBlocksAreAlignedZeroedDistinctGuestPointers) {
  // Dirty the heap range first: a block must come back zeroed regardless.
  std::memset(base + 0x40000000u, 0xEE, 0x30000);
  struct Case { std::uint32_t size, alignment; };
  const Case cases[] = {{64, 32}, {1, 4}, {3, 64}, {100, 4096}, {0x20001, 0x10000}, {8, 1}, {5, 0}};
  std::set<std::uint32_t> seen;
  std::uint32_t prev_end = 0;
  for (const auto& c : cases) {
    std::uint32_t a = memory.SystemHeapAlloc(c.size, c.alignment);
    ASSERT_NE(a, 0u) << c.size;
    EXPECT_GE(a, 0x40000000u);
    EXPECT_LE(std::uint64_t{a} + c.size, 0x80000000ull);
    // Alignments 0 and 1 are accepted and ask for nothing; the guard also avoids a division by
    // zero for 0.
    if (c.alignment > 1) {
      EXPECT_EQ(a % c.alignment, 0u) << c.size;
    }
    // Stricter than a test for overlap: each block has to lie above the one before, so an
    // allocator that went back to fill lower gaps would fail here.
    EXPECT_GE(a, prev_end) << "blocks overlap";
    prev_end = a + c.size;
    for (std::uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(base[a + i], 0) << c.size << " at " << i;
    seen.insert(a);
  }
  EXPECT_EQ(seen.size(), std::size(cases));
  // Default alignment is 32.
  EXPECT_EQ(memory.SystemHeapAlloc(7) % 32, 0u);
}

TEST_F(GuestMemory, SystemHeapAnswersZeroWhenExhaustedAndKeepsServingWhatFits) {
  // One byte more than the whole heap of 0x40000000 bytes. Neither this request nor the next may
  // reserve anything, as the big block after them must still start at the heap's base.
  EXPECT_EQ(memory.SystemHeapAlloc(0x40000001u), 0u);
  EXPECT_EQ(memory.SystemHeapAlloc(16, 3), 0u) << "alignment that is not a power of two";
  std::uint32_t big = memory.SystemHeapAlloc(0x3FFF0000u, 0x10000);
  EXPECT_EQ(big, 0x40000000u);
  // The big block leaves exactly 0x10000 bytes. One byte more is refused without using up the
  // rest, which the next request then takes in full at 0x7FFF0000.
  EXPECT_EQ(memory.SystemHeapAlloc(0x10001u), 0u);
  std::uint32_t last = memory.SystemHeapAlloc(0x10000u, 32);
  EXPECT_EQ(last, 0x7FFF0000u);
  EXPECT_EQ(memory.SystemHeapAlloc(1), 0u);
  // 0x4000 pages of 0x10000 bytes are the entire heap.
  EXPECT_EQ(memory.LookupHeap(0x40000000u)->reserved_page_count(), 0x4000u);
}

TEST_F(GuestMemory, HeapsCoverTheGuestRanges) {
  struct Case { std::uint32_t address, heap_base, page_size, pages; };
  // Page size times page count gives the extent of a heap: 0x20000 pages of 0x1000 bytes from
  // 0xA0000000 end at 0xBFFFFFFF, so 0xC0000000 belongs to no heap. Several rows probe the first
  // and last address of a range.
  const Case cases[] = {
      {0x00000000u, 0x00000000u, 0x1000, 0x40000},  {0x3FFFFFFFu, 0x00000000u, 0x1000, 0x40000},
      {0x40000000u, 0x40000000u, 0x10000, 0x4000},  {0x7FFFFFFFu, 0x40000000u, 0x10000, 0x4000},
      {0x82000000u, 0x80000000u, 0x10000, 0x1000},  {0x90000000u, 0x90000000u, 0x1000, 0x10000},
      {0xA0000000u, 0xA0000000u, 0x1000, 0x20000}, {0xBFFFFFFFu, 0xA0000000u, 0x1000, 0x20000},
  };
  for (const auto& c : cases) {
    auto* heap = memory.LookupHeap(c.address);
    ASSERT_NE(heap, nullptr) << std::hex << c.address;
    EXPECT_EQ(heap->base(), c.heap_base) << std::hex << c.address;
    EXPECT_EQ(heap->page_size(), c.page_size) << std::hex << c.address;
    EXPECT_EQ(heap->page_count(), c.pages) << std::hex << c.address;
  }
  EXPECT_EQ(memory.LookupHeap(0xC0000000u), nullptr);
  EXPECT_EQ(memory.GetPhysicalHeap(), memory.LookupHeap(0xA0000000u));

  auto* system = memory.LookupHeap(0x40000000u);
  EXPECT_EQ(system->reserved_page_count(), 0u);
  // A single byte already reserves a whole page.
  memory.SystemHeapAlloc(1);
  EXPECT_EQ(system->reserved_page_count(), 1u);
  memory.SystemHeapAlloc(0x10000);
  EXPECT_EQ(system->reserved_page_count(), 2u);
}

TEST(PPCRegister, NarrowViewsAreTheLowBitsAndWholeValuesSurvive) {
  PPCContext ctx{};
  // The high half is the sign extension of 0x82001234, so s32 and s64 hold the same number,
  // -0x7DFFEDCC.
  ctx.r3.u64 = 0xFFFFFFFF82001234ull;
  EXPECT_EQ(ctx.r3.u32, 0x82001234u);
  EXPECT_EQ(ctx.r3.s32, static_cast<std::int32_t>(0x82001234u));
  EXPECT_EQ(ctx.r3.s64, -0x7DFFEDCCll);
  rex::ppc::Register saved = ctx.r3;
  ctx.r3.u32 = 7;
  EXPECT_EQ(ctx.r3.u64, 0xFFFFFFFF00000007ull) << "a 32-bit write keeps the high half";
  ctx.r3 = saved;
  EXPECT_EQ(ctx.r3.u64, 0xFFFFFFFF82001234ull);
  ctx.f1.f64 = 2.5;
  EXPECT_EQ(ctx.f1.f64, 2.5);
}

}  // namespace

// A replacement and the weak default the generated code would carry.
REX_GUEST_IMPORT(sub_82000010) { ctx.r3.u64 = 1; (void)base; }
REX_GUEST_WEAK_DEFAULT(sub_82000010)
REX_GUEST_FUNCTION(sub_82000020);

namespace {
TEST(GuestFunctions, WeakDefaultRunsTheGeneratedBody) {
  PPCContext ctx{};
  // A null base will do here, since the body only sets r3 and does not read through it.
  sub_82000010(ctx, nullptr);
  EXPECT_EQ(ctx.r3.u64, 1u);
}
}  // namespace

namespace {

// The attempt has to come from another thread: the mutex is recursive, so its owner could lock it
// again and would see it as free. Without std::launch::async the lambda might run on the calling
// thread. A lock that was obtained is given back before the answer is returned.
bool FreeForOtherThreads(std::recursive_mutex& m) {
  return std::async(std::launch::async, [&] {
           bool got = m.try_lock();
           if (got) m.unlock();
           return got;
         }).get();
}

TEST_F(GuestMemory, PhysicalWritesReachTheCallbacksUnderTheHandedLock) {
  using Call = std::tuple<std::uint32_t, std::uint32_t, bool>;
  std::vector<Call> calls;
  auto& region = rex::thread::global_critical_region::mutex();
  auto handle = memory.RegisterPhysicalWriteCallback([&](std::uint32_t a, std::uint32_t n, bool exact) {
    // Runs with the lock held: another thread cannot take it now.
    EXPECT_FALSE(FreeForOtherThreads(region));
    calls.emplace_back(a, n, exact);
  });
  struct Case { std::uint32_t address, length; bool exact; std::vector<Call> want; };
  // Callbacks get physical addresses, so 0xA0001000 arrives as 0x1000. The range at 0xBFFFFFF0
  // begins 0x10 bytes before the end, at 0x1FFFFFF0, and its length is cut from 0x100 to 0x10. An
  // empty range makes no call.
  const Case cases[] = {
      {0xA0001000u, 0x100, false, {{0x1000, 0x100, false}}},
      {0xA0000000u, 4, true, {{0, 4, true}}},
      {0xBFFFFFF0u, 0x100, false, {{0x1FFFFFF0, 0x10, false}}},  // cut at the end of physical memory
      {0x40000000u, 0x100, false, {}},                              // not physical memory
      {0xA0002000u, 0, false, {}},
  };
  for (const auto& c : cases) {
    calls.clear();
    // The temporary lock is taken here and passed on, so releasing it is up to the callee, also in
    // the cases where no callback runs.
    memory.TriggerPhysicalMemoryCallbacks(std::unique_lock(region), c.address, c.length, true, c.exact, true);
    EXPECT_EQ(calls, c.want) << std::hex << c.address;
    // The handed lock is released on return.
    EXPECT_TRUE(FreeForOtherThreads(region));
  }
  memory.UnregisterPhysicalWriteCallback(handle);
  calls.clear();
  // The same kind of write that reached the callback before must no longer do so once its handle
  // is unregistered.
  memory.TriggerPhysicalMemoryCallbacks(std::unique_lock(region), 0xA0001000u, 16, true, false, true);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
