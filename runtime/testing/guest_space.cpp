#include "testing/guest_space.h"

namespace tolva::testing {

rex::memory::Memory& GuestMemory() {
  static rex::memory::Memory memory;
  return memory;
}

}  // namespace tolva::testing
