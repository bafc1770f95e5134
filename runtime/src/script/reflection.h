#pragma once
// Reading and changing the guest engine's script objects by name: name texts,
// property offsets, bool bits, function parameters and locals, guest strings,
// and the caches that make repeated lookups cheap.
//
// Every function takes `base`, the host address of guest address 0, and guest
// addresses as 32-bit values. Nothing here reports an error: a missing table,
// name, class or field gives the "not found" value named beside each function.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "guest/guest_read.h"
#include "script/slots.h"

namespace tolva::script {

// Addresses below this are "no object" for ObjectField, IntField and ClassIs.
inline constexpr std::uint32_t kFirstObjectAddress = 0x10000;
// GuestText reads only inside the range of heap and image addresses.
using guest::kGuestPointerFirst;
using guest::kGuestPointerLast;

// Guest object layout.
inline constexpr std::uint32_t kObjectOuter = 0x28;
using guest::kObjectName;
inline constexpr std::uint32_t kObjectClass = 0x34;
inline constexpr std::uint32_t kFieldNext = 0x3C;
inline constexpr std::uint32_t kStructSuper = 0x40;
inline constexpr std::uint32_t kStructChildren = 0x44;
inline constexpr std::uint32_t kStructBytecode = 0x4C;
inline constexpr std::uint32_t kPropertyElementSize = 0x44;
inline constexpr std::uint32_t kPropertyFlags = 0x48;  // 64-bit
inline constexpr std::uint32_t kPropertyOffset = 0x54;
inline constexpr std::uint32_t kBoolPropertyMask = 0x68;
inline constexpr std::uint64_t kParameterFlag = 0x80;

// Script frame layout (the frame's address is in r4 while a script function runs).
inline constexpr std::uint32_t kFrameFunction = 0x10;
inline constexpr std::uint32_t kFrameObject = 0x14;
inline constexpr std::uint32_t kFrameCode = 0x18;
inline constexpr std::uint32_t kFrameLocals = 0x1C;

using guest::kMaxNameChars;
using guest::kNameTableCount;
using guest::kNameTableEntries;
inline constexpr std::size_t kMaxFStringChars = 256;
inline constexpr std::size_t kMaxGuestTextUnits = 400;

// Caller-owned caches start at this value: not looked up yet.
inline constexpr int kNotLookedUp = -2;

// Typed guest memory access; every guest read of the script hooks goes through these.
using guest::LoadF32;
using guest::LoadF64;
using guest::LoadU16;
using guest::LoadU32;
using guest::LoadU8;
using guest::StoreFloat;
using guest::StoreU32;
// The length of `function`'s bytecode as its size word gives it, cut so that
// a scan from the code's start never leaves the guest space: the word is the
// guest's and may be anything.
std::uint32_t BytecodeSize(const std::uint8_t* base, std::uint32_t function);
std::uint32_t FloatBits(float value);

// Names and text. Empty text when nothing is found.
using guest::NameText;
using guest::NameTextIs;
using guest::ObjectName;
using guest::ObjectNameIs;
std::string FStringText(const std::uint8_t* base, std::uint32_t address);
// A printable view of whatever `address` points at, for log lines.
std::string GuestText(const std::uint8_t* base, std::uint32_t address);
std::u16string Utf16(std::string_view ascii);
std::string Lower(std::string text);
// Whether `name` is one of the comma-separated pieces of `list` (no trimming).
bool InList(std::string_view list, std::string_view name);

struct BoolField {
  std::int32_t offset = -1;
  std::uint32_t mask = 0;
  friend bool operator==(const BoolField&, const BoolField&) = default;
};

// Properties. `name` is never null.
std::int32_t ClassPropertyOffset(const std::uint8_t* base, std::uint32_t cls, const char* name);  // -1
// Through the class-offset cache, under the mouse-look mutex.
std::int32_t CachedOffset(const std::uint8_t* base, std::uint32_t cls, Slot slot, const char* name);
// The same for code that already holds the mouse-look mutex.
std::int32_t CachedOffsetLocked(const std::uint8_t* base, std::uint32_t cls, Slot slot,
                                const char* name);
// Guards the class-offset cache (and the mouse-look state that shares it). Not recursive.
std::mutex& MouseLookMutex();
namespace detail {
// The class-offset cache, by class and slot.
std::unordered_map<std::uint64_t, std::int32_t>& ClassOffsets();
}  // namespace detail

std::uint32_t ObjectField(const std::uint8_t* base, std::uint32_t object, Slot slot,
                          const char* name);  // 0
std::int32_t IntField(const std::uint8_t* base, std::uint32_t object, Slot slot,
                      const char* name);  // INT32_MIN
std::optional<int> GetIntField(const std::uint8_t* base, std::uint32_t object, const char* name);
int GetBoolField(const std::uint8_t* base, std::uint32_t object, const char* name);  // 1, 0 or -1
// Sets or clears the bit; the bit's old state as 1 or 0, or -1 with nothing written.
int SetBoolField(std::uint8_t* base, std::uint32_t object, const char* name, bool value);
bool BoolPropertySet(const std::uint8_t* base, std::uint32_t object, const char* name);
// Through the class-bool cache; only on the guest thread that runs the game's script.
BoolField CachedBool(const std::uint8_t* base, std::uint32_t cls, Slot slot, const char* name);
std::int32_t CachedCanvasOffset(const std::uint8_t* base, std::atomic<int>& cache,
                                std::uint32_t canvas, const char* name);  // -1
// The class of a guest object.
inline std::uint32_t ClassOf(const std::uint8_t* base, std::uint32_t object) {
  return LoadU32(base, object + kObjectClass);
}
bool ClassIs(const std::uint8_t* base, std::uint32_t cls, const char* name);
// The world's game object of a player input object when its class name contains `kind`; 0 otherwise.
std::uint32_t WorldGame(const std::uint8_t* base, std::uint32_t player_input, const char* kind);

// Script functions.
std::uint32_t FindClassFunction(const std::uint8_t* base, std::uint32_t cls,
                                const std::string& name);  // 0
std::uint32_t FindInheritedFunction(const std::uint8_t* base, std::uint32_t cls,
                                    const char* name);  // 0
std::uint32_t FindControllerFunction(const std::uint8_t* base, std::uint32_t object,
                                     const char* name);  // 0
// Parameters come first among a function's fields; the first non-parameter ends the search.
std::int32_t ParamOffset(const std::uint8_t* base, std::uint32_t function, const char* name);  // -1
std::uint32_t ParamSize(const std::uint8_t* base, std::uint32_t function, const char* name);  // 0
std::int32_t SmallParam(const std::uint8_t* base, std::uint32_t function, std::uint32_t frame,
                        const char* name);  // -1
// Any field of the function itself, parameter or local variable.
std::int32_t LocalOffset(const std::uint8_t* base, std::uint32_t function, const char* name);  // -1
std::int32_t CachedLocalOffset(const std::uint8_t* base, std::atomic<int>& cache,
                               std::uint32_t function, const char* name);  // -1

}  // namespace tolva::script
