#pragma once
// Names and functions of the guest engine's objects, read from guest memory.
#include <cstdint>
#include <string>

namespace tolva::dlc {

// Empty when the object or its name entry cannot be read; at most 128 characters.
std::string ObjectName(const std::uint8_t* base, std::uint32_t object);
// The first function named `name` in `cls` or its parents; 0 for none.
std::uint32_t FindFunction(const std::uint8_t* base, std::uint32_t cls, const std::string& name);

}  // namespace tolva::dlc
