/*
 * Reads the class-offset cache's entry count while holding the mouse-look mutex.
 */
#include "testing/script_state.h"

#include <mutex>

#include "script/reflection.h"

namespace tolva::script::testing {

std::size_t ClassOffsetCacheSize() {
  std::lock_guard lock(MouseLookMutex());
  return detail::ClassOffsets().size();
}

}  // namespace tolva::script::testing
