#pragma once
// Writes guest engine objects into the shared guest memory at real guest
// addresses, in the engine's big-endian layout: names, classes, properties,
// functions with their parameters and locals, objects, script frames, guest
// strings and dynamic arrays.
//
// Every block comes from the 0x90000000 heap, so addresses are guest pointers
// (0x40000000-0x9FFFFFFF), are never handed out twice in a process, and never
// meet the system heap that the kit allocates from.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "rex/memory/memory.h"
#include "testing/guest_space.h"

namespace tolva::testing {

// Guest layout the builder writes. Kept apart from the kit's own constants
// on purpose: a wrong offset in the kit must not be a wrong offset here too.
inline constexpr std::uint32_t kObjectOuter = 0x28;
inline constexpr std::uint32_t kObjectName = 0x2C;
inline constexpr std::uint32_t kObjectClass = 0x34;
inline constexpr std::uint32_t kFieldNext = 0x3C;
inline constexpr std::uint32_t kStructSuper = 0x40;
inline constexpr std::uint32_t kStructChildren = 0x44;
inline constexpr std::uint32_t kStructBytecode = 0x4C;
inline constexpr std::uint32_t kPropertyArrayDim = 0x40;
inline constexpr std::uint32_t kPropertyElementSize = 0x44;
inline constexpr std::uint32_t kPropertyFlags = 0x48;
inline constexpr std::uint32_t kPropertyOffset = 0x54;
inline constexpr std::uint32_t kBoolPropertyMask = 0x68;
inline constexpr std::uint64_t kParameterFlag = 0x80;
inline constexpr std::uint32_t kFrameFunction = 0x10;
inline constexpr std::uint32_t kFrameObject = 0x14;
inline constexpr std::uint32_t kFrameCode = 0x18;
inline constexpr std::uint32_t kFrameLocals = 0x1C;
inline constexpr std::uint32_t kNameTableEntries = 0x8343D148;
inline constexpr std::uint32_t kNameTableCount = 0x8343D14C;

// A property of a class or a function. The kind is the name of the field's
// class ("IntProperty", "BoolProperty", "ObjectProperty", ...). Without an
// offset the builder places it after the owner's previous property (objects
// from 0x60, function locals from 0), aligned to its element size up to 4.
struct PropertyShape {
  std::string name{};
  std::string kind = "IntProperty";
  std::optional<std::uint32_t> offset{};
  std::uint32_t element_size = 4;
  std::uint64_t flags = 0;
  std::uint32_t mask = 0;  // bit mask of a BoolProperty
  std::uint32_t array_dim = 0;  // elements of a fixed-size array; 0 (as 1) for one value
};

// A script function. Parameters are written first (with the parameter flag
// added), then locals, so the field list has the engine's order.
struct FunctionShape {
  std::string name{};
  std::vector<PropertyShape> params{};
  std::vector<PropertyShape> locals{};
  std::vector<std::uint8_t> bytecode = {0x04, 0x0B};  // return nothing
};

// A running script call as the hooks see it: r3 the object, r4 the frame,
// r5 the result slot.
struct ScriptCall {
  std::uint32_t function = 0;
  std::uint32_t object = 0;
  std::uint32_t frame = 0;
  std::uint32_t locals = 0;
  std::uint32_t result = 0;
  PPCContext ctx{};
};

class GuestBuilder {
 public:
  // Starts a fresh name table (index 0 is "None") and installs it at the
  // engine's table address: in the tests' shared guest memory, or in `memory`.
  GuestBuilder();
  explicit GuestBuilder(rex::memory::Memory& memory);

  std::uint8_t* base() const { return base_; }

  // A zero-filled block of guest memory.
  std::uint32_t Alloc(std::uint32_t size, std::uint32_t alignment = 16);

  template <typename T>
  void Put(std::uint32_t address, T value) {
    rex::memory::Store<T>(base_, address, value);
  }
  template <typename T>
  T Get(std::uint32_t address) const {
    return rex::memory::Load<T>(base_, address);
  }
  void PutBytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> GetBytes(std::uint32_t address, std::size_t n) const;

  // Names. A narrow text already in the table gives its index again.
  std::uint32_t Name(std::string_view text);
  // A wide (UTF-16) entry, always a new index.
  std::uint32_t WideName(std::u16string_view text);
  // An index whose entry slot is 0.
  std::uint32_t EmptyNameSlot();
  std::uint32_t name_count() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::uint32_t name_entries() const { return table_; }
  std::uint32_t name_entry(std::uint32_t index) const { return entries_.at(index); }

  // Objects. A class's own class is the class "Class"; a field's is its kind.
  std::uint32_t Object(std::uint32_t cls, std::string_view name, std::uint32_t outer = 0,
                       std::uint32_t size = 0x200);
  std::uint32_t Class(std::string_view name, std::uint32_t super = 0);
  // The class object named `kind` ("IntProperty", "Function", ...), made once.
  std::uint32_t Kind(std::string_view kind);
  // Appends a property to `owner`'s field list.
  std::uint32_t Property(std::uint32_t owner, const PropertyShape& shape);
  // Appends a function (kind "Function", outer the class) to `cls`'s field list.
  std::uint32_t Function(std::uint32_t cls, const FunctionShape& shape);
  // Appends any field with the given kind, name and no layout of its own.
  std::uint32_t Field(std::uint32_t owner, std::string_view name, std::string_view kind);
  // The guest address of a function's bytecode.
  std::uint32_t Bytecode(std::uint32_t function) const { return Get<std::uint32_t>(function + kStructBytecode); }

  // A script frame running `function` on `object`; without `code` it stands
  // at the function's bytecode, without `locals` it gets a zeroed 256-byte area.
  std::uint32_t Frame(std::uint32_t function, std::uint32_t object, std::uint32_t locals = 0,
                      std::optional<std::uint32_t> code = std::nullopt);
  // A frame, its locals, a 16-byte result slot and the registers of a call.
  ScriptCall Call(std::uint32_t function, std::uint32_t object);

  // Guest strings: characters address, count with the terminating zero, capacity.
  std::uint32_t FString(std::u16string_view text);
  std::uint32_t FString(std::string_view ascii);
  void WriteFString(std::uint32_t at, std::u16string_view text);
  // Dynamic arrays: elements address, count, capacity.
  void WriteArray(std::uint32_t at, std::uint32_t element_size, std::uint32_t count,
                  std::span<const std::uint8_t> elements = {});
  void WriteObjectArray(std::uint32_t at, std::span<const std::uint32_t> objects);

 private:
  std::uint32_t AddName(std::uint32_t entry);
  void Append(std::uint32_t owner, std::uint32_t field);
  std::uint32_t NextOffset(std::uint32_t owner, const PropertyShape& shape);

  rex::memory::Memory* memory_;
  std::uint8_t* base_;
  std::uint32_t table_;
  std::vector<std::uint32_t> entries_;
  std::map<std::string, std::uint32_t, std::less<>> narrow_;
  std::map<std::string, std::uint32_t, std::less<>> kinds_;
  std::map<std::uint32_t, std::uint32_t> last_field_;
  std::map<std::uint32_t, std::uint32_t> next_offset_;
};

}  // namespace tolva::testing
