/*
 * Hands the two compiler commands to the toolchain namespace; neither reads its request.
 */
#include "toolchain/bodies.h"

#include "toolchain/status.h"

namespace tolva::commands {

Reply get_compiler_status(Request&) { return toolchain::get_compiler_status(); }
Reply install_compiler(Request&) { return toolchain::install_compiler(); }

}  // namespace tolva::commands
