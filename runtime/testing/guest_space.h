#pragma once
// The guest address space every runtime test shares: one SDK guest memory for
// the whole test process, because the kit keeps guest addresses in statics
// (locals areas, result buffers) that must stay valid from test to test. A
// kernel state over it serves SystemHeapAlloc without a runtime.
#include <cstdint>

#include "rex/memory/memory.h"

namespace tolva::testing {

rex::memory::Memory& GuestMemory();
inline std::uint8_t* GuestBase() { return GuestMemory().virtual_membase(); }

// While one lives there is no kernel state, so the kit's SystemHeapAlloc
// calls answer 0 (no memory).
class FailingSystemHeap {
 public:
  FailingSystemHeap();
  ~FailingSystemHeap();
  FailingSystemHeap(const FailingSystemHeap&) = delete;
  FailingSystemHeap& operator=(const FailingSystemHeap&) = delete;
};

}  // namespace tolva::testing
