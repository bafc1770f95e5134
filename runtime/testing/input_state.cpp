/*
 * Stores the pointer exactly as given; the caller must keep the object alive for as long as it
 * stays installed.
 */
#include "testing/input_state.h"

#include "input/assignment_install.h"

namespace tolva::input::testing {

void SetInstalledPlayerAssignment(PlayerAssignment* assignment) {
  detail::g_installed_assignment.store(assignment);
}

}  // namespace tolva::input::testing
