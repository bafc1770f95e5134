#pragma once
// The two guest routines of the script interpreter that the port replaces:
// the one that runs a script function's body (0x822DF9E0) and the one
// through which script code calls a function (0x822DF4D0).
#include "rex/ppc/context.h"

REX_GUEST_FUNCTION(sub_822DF9E0);
REX_GUEST_FUNCTION(sub_822DF4D0);
// The guest's fatal error handler (0x82319958), logged before it runs.
REX_GUEST_FUNCTION(sub_82319958);

namespace tolva::script::testing {
// Forgets the PlayerInput functions recognised so far.
void ForgetPlayerInputs();
}  // namespace tolva::script::testing
