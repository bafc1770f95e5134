#pragma once
// System Link sessions of the XAM layer.

namespace rex::system::xam {

// True while this machine hosts a System Link session.
bool HostingSystemLinkSession();

}  // namespace rex::system::xam
