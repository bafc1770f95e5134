#pragma once
// The flag registry put back between tests.

namespace rex::cvar::testing {

// Puts every flag back to its default (without callbacks), forgets change
// callbacks and restart marks.
void ResetRegistry();

}  // namespace rex::cvar::testing
