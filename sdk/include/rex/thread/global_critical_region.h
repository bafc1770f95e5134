#pragma once
#include <mutex>

namespace rex::thread {

// The one lock under which guest memory notices are delivered.
struct global_critical_region {
  static std::recursive_mutex& mutex();
};

}  // namespace rex::thread
