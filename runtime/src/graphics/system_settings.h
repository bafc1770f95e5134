#pragma once
// The port's engine-setting toggles.
#include <cstdint>

namespace tolva::system_settings {

// Writes the toggles into the guest engine settings once those are known;
// does nothing before.
void Apply(std::uint8_t* base);

}  // namespace tolva::system_settings
