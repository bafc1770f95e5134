/*
 * One guest memory and the kernel state over it live in a function-local static, built and
 * registered on first use; FailingSystemHeap unregisters that kernel state for its lifetime and
 * then puts it back.
 */
#include "testing/guest_space.h"

#include "testing/guest_builder.h"

#include "rex/system/kernel_state.h"

namespace tolva::testing {
namespace {

struct GuestSpace {
  // Must be declared before `kernel`, which is built from its address and destroyed first.
  rex::memory::Memory memory;
  rex::system::KernelState kernel{&memory};
  GuestSpace() { rex::system::set_kernel_state(&kernel); }
};

GuestSpace& Space() {
  static GuestSpace space;
  return space;
}

}  // namespace

rex::memory::Memory& GuestMemory() { return Space().memory; }

GuestBuilder::GuestBuilder() : GuestBuilder(GuestMemory()) {}

FailingSystemHeap::FailingSystemHeap() {
  // Builds the space now; a first use later would register the kernel state and undo the null set
  // below.
  Space();
  rex::system::set_kernel_state(nullptr);
}
FailingSystemHeap::~FailingSystemHeap() { rex::system::set_kernel_state(&Space().kernel); }

}  // namespace tolva::testing
