/*
 * Takes the registry back to its defaults under one lock, dropping change callbacks before any
 * setter runs.
 */
#include "rex/testing/cvar_registry.h"

#include "cvar_registry.h"

namespace rex::cvar::testing {

void ResetRegistry() {
  auto& r = detail::registry();
  std::lock_guard lock(r.mutex);
  r.callbacks.clear();
  for (auto& [name, e] : r.flags) {
    if (e->setter) e->setter(e->default_value);
    e->source = FlagSource::kDefault;
  }
  r.pending_restart.clear();
}

}  // namespace rex::cvar::testing
