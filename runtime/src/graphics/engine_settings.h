#pragma once
// The PC graphics options that switch effects of the game's own renderer: the
// engine settings hook notes where the guest engine keeps its system settings,
// and Apply zeroes the switches of every option that is off, keeping the
// game's values to restore when the option is on again.
#include <cstdint>

#include "rex/ppc/context.h"

// Called by recompiled code with the engine settings object in the register.
void TolvaNoteEngineSettings(rex::ppc::Register& reg);

namespace tolva::kitobj050 {

void Apply(std::uint8_t* base);
// Tests: forget the object and the kept values.
void ResetForTests();

}  // namespace tolva::kitobj050
