#pragma once
// The Vastrel service client that the script hooks call (the SDK's).
#include "rex/system/xam/vastrel.h"

namespace rex::system::xam {
// True while this machine hosts a System Link session.
bool HostingSystemLinkSession();
}  // namespace rex::system::xam
