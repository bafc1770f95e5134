#pragma once
#include <cstdint>

namespace rex {
class Runtime;
namespace memory {
class Memory;
}
namespace system {
class KernelState;
}
}  // namespace rex

namespace rex::kernel {

// The runtime configuration's kernel set-up step.
void InitializeKernel(Runtime* runtime, system::KernelState* kernel_state);

namespace crt {
// Reserves the guest C run-time heap (a range of the system heap).
bool InitHeap(memory::Memory* memory, std::uint32_t size_mb);
// The heap's range once set up; 0 before.
std::uint32_t heap_base();
std::uint32_t heap_size();
}  // namespace crt

}  // namespace rex::kernel
