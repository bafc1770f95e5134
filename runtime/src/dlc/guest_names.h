#pragma once
// Names and functions of the guest engine's objects, read from guest memory.
#include <cstdint>
#include <string>

#include "guest/guest_read.h"

namespace tolva::dlc {

using guest::ObjectName;
// The first function named `name` in `cls` or its parents; 0 for none.
std::uint32_t FindFunction(const std::uint8_t* base, std::uint32_t cls, const std::string& name);

}  // namespace tolva::dlc
