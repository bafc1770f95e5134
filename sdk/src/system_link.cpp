// Apart from the rest of XAM, so that a program can give its own.
#include "rex/system/xam/system_link.h"

namespace rex::system::xam {

// The layer's guest kernel creates no System Link sessions, so this machine hosts none.
bool HostingSystemLinkSession() { return false; }

}  // namespace rex::system::xam
