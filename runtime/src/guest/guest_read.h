#pragma once
// Typed big-endian access to guest memory and the engine's object names.
// `base` is the host address of guest address 0; guest addresses are 32-bit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rex/memory/endian.h"

namespace tolva::guest {

// Heap and image addresses; anything else is not a guest object.
inline constexpr std::uint32_t kGuestPointerFirst = 0x40000000;
inline constexpr std::uint32_t kGuestPointerLast = 0x9FFFFFFF;

inline constexpr std::uint32_t kObjectName = 0x2C;

// The engine's name table: the address of the entry array and its count.
inline constexpr std::uint32_t kNameTableEntries = 0x8343D148;
inline constexpr std::uint32_t kNameTableCount = 0x8343D14C;
inline constexpr std::uint32_t kNameEntryText = 0x08;
inline constexpr std::uint32_t kNameWideBit = 0x1;
inline constexpr std::size_t kMaxNameChars = 128;

inline bool IsGuestPointer(std::uint32_t address) {
  return address >= kGuestPointerFirst && address <= kGuestPointerLast;
}

inline std::uint8_t LoadU8(const std::uint8_t* base, std::uint32_t address) {
  return rex::memory::Load<std::uint8_t>(base, address);
}
inline std::uint16_t LoadU16(const std::uint8_t* base, std::uint32_t address) {
  return rex::memory::Load<std::uint16_t>(base, address);
}
inline std::uint32_t LoadU32(const std::uint8_t* base, std::uint32_t address) {
  return rex::memory::Load<std::uint32_t>(base, address);
}
inline float LoadF32(const std::uint8_t* base, std::uint32_t address) {
  return rex::memory::Load<float>(base, address);
}
inline double LoadF64(const std::uint8_t* base, std::uint32_t address) {
  return rex::memory::Load<double>(base, address);
}
inline void StoreU32(std::uint8_t* base, std::uint32_t address, std::uint32_t value) {
  rex::memory::Store<std::uint32_t>(base, address, value);
}
inline void StoreFloat(std::uint8_t* base, std::uint32_t address, float value) {
  rex::memory::Store<float>(base, address, value);
}

// Names: empty when the table, the entry or the object cannot be read; at
// most kMaxNameChars characters, wide characters past ASCII as '?'.
std::string NameText(const std::uint8_t* base, std::uint32_t index);
std::string ObjectName(const std::uint8_t* base, std::uint32_t object);
// The same tests as comparing NameText or ObjectName, without building the
// text: the per-tick hooks allocate nothing.
bool NameTextIs(const std::uint8_t* base, std::uint32_t index, std::string_view text);
bool ObjectNameIs(const std::uint8_t* base, std::uint32_t object, std::string_view text);

}  // namespace tolva::guest
