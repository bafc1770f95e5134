#pragma once
// The Vastrel stand-in of test builds (vastrel_stand_in.cpp): the online menus
// played against a TOML file that the flag vastrel_stand_in names.

namespace tolva::testing {

// Installs the stand-in now when the flag names one (else the SDK's client
// asks for it at its start or first call). Referenced, it links the stand-in.
void UseVastrelStandIn();

}  // namespace tolva::testing
