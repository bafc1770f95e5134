#pragma once
// The guest address space every runtime test shares: one SDK guest memory for
// the whole test process, because the kit keeps guest addresses in statics
// (locals areas, result buffers) that must stay valid from test to test.
#include <cstdint>

#include "rex/memory/memory.h"

namespace tolva::testing {

rex::memory::Memory& GuestMemory();
inline std::uint8_t* GuestBase() { return GuestMemory().virtual_membase(); }

}  // namespace tolva::testing
