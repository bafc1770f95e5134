/*
 * Allocates guest memory from the kernel's system heap, or returns 0 while the kernel or its
 * memory is missing.
 */
#include "rex/memory/memory.h"
#include "rex/system/kernel_state.h"
#include "script/calls.h"

namespace tolva::script {

std::uint32_t GuestHeapAlloc(std::uint32_t size) {
  rex::system::KernelState* kernel = rex::system::kernel_state();
  if (kernel == nullptr || kernel->memory() == nullptr) return 0;
  return kernel->memory()->SystemHeapAlloc(size, 32, 1);
}

}  // namespace tolva::script
