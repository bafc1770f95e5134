/*
 * Lays out engine objects in guest memory and hands back their guest addresses. Blocks come from
 * Alloc, and the code relies on their being zero-filled: terminators, end-of-list links and unused
 * words are not written. Objects refer to names by index, so the constructor installs the name
 * table before anything else. Property and Function both go through Field, which creates the
 * object and links it to its owner; maps keyed by the owner's address remember its last field and
 * next free offset between calls.
 */
#include "testing/guest_builder.h"

#include <algorithm>
#include <stdexcept>

namespace tolva::testing {
namespace {

constexpr std::uint32_t kNameTableCapacity = 0x10000;
constexpr std::uint32_t kNameEntryText = 0x08;
constexpr std::uint32_t kNameWideBit = 0x1;
// Must reach past the highest word written to a field, the bool mask at 0x68, which ends at 0x6C.
constexpr std::uint32_t kFieldSize = 0x80;
constexpr std::uint32_t kFrameSize = 0x40;
constexpr std::uint32_t kFirstObjectProperty = 0x60;

// The mask works only for a power of two: 5 aligned to 4 gives (5 + 3) & ~3 = 8, and 8 stays 8.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

GuestBuilder::GuestBuilder(rex::memory::Memory& memory) : memory_(&memory), base_(memory.virtual_membase()) {
  // Reserved at full size, 0x10000 slots of 4 bytes, because the address is published once and the
  // table never moves as names are added.
  table_ = Alloc(kNameTableCapacity * 4);
  Put<std::uint32_t>(kNameTableEntries, table_);
  Put<std::uint32_t>(kNameTableCount, 0);
  Name("None");
}

std::uint32_t GuestBuilder::Alloc(std::uint32_t size, std::uint32_t alignment) {
  std::uint32_t block = memory_->LookupHeap(0x90000000)->Alloc(size, alignment);
  if (block == 0) throw std::runtime_error("the test guest heap is exhausted");
  return block;
}

void GuestBuilder::PutBytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;  // an empty span may have no data pointer, which memcpy must not get
  rex::memory::StoreBytes(base_, address, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> GuestBuilder::GetBytes(std::uint32_t address, std::size_t n) const {
  std::vector<std::uint8_t> out(n);
  rex::memory::LoadBytes(base_, address, out.data(), n);
  return out;
}

// The index is the number of entries so far. Slot, host-side list and guest count advance
// together, and the slot is filled before the count covers it.
std::uint32_t GuestBuilder::AddName(std::uint32_t entry) {
  if (entries_.size() >= kNameTableCapacity) throw std::runtime_error("the test name table is full");
  auto index = static_cast<std::uint32_t>(entries_.size());
  Put<std::uint32_t>(table_ + 4 * index, entry);
  entries_.push_back(entry);
  // Must follow the push_back, since name_count() is the size of that list.
  Put<std::uint32_t>(kNameTableCount, name_count());
  return index;
}

std::uint32_t GuestBuilder::Name(std::string_view text) {
  if (auto it = narrow_.find(text); it != narrow_.end()) return it->second;
  // Header, text and one terminator: "None" takes 8 + 4 + 1 = 13 bytes. The terminator and the
  // clear wide bit are already there in the zeroed block.
  std::uint32_t entry = Alloc(kNameEntryText + static_cast<std::uint32_t>(text.size()) + 1, 8);
  PutBytes(entry + kNameEntryText,
           {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  std::uint32_t index = AddName(entry);
  narrow_.emplace(std::string(text), index);
  return index;
}

std::uint32_t GuestBuilder::WideName(std::u16string_view text) {
  // Two bytes per character and two for the terminator, so three characters take 8 + 6 + 2 = 16
  // bytes. The text is not entered in `narrow_`, so Name never finds it.
  std::uint32_t entry = Alloc(kNameEntryText + 2 * static_cast<std::uint32_t>(text.size()) + 2, 8);
  Put<std::uint32_t>(entry, kNameWideBit);
  for (std::size_t i = 0; i < text.size(); ++i) {
    Put<std::uint16_t>(entry + kNameEntryText + 2 * static_cast<std::uint32_t>(i), text[i]);
  }
  return AddName(entry);
}

std::uint32_t GuestBuilder::EmptyNameSlot() { return AddName(0); }

std::uint32_t GuestBuilder::Object(std::uint32_t cls, std::string_view name, std::uint32_t outer,
                                   std::uint32_t size) {
  // A smaller request is raised to 0x60, which keeps the header words, up to the bytecode word at
  // 0x4C, inside the block.
  std::uint32_t object = Alloc(std::max<std::uint32_t>(size, 0x60));
  Put<std::uint32_t>(object + kObjectOuter, outer);
  Put<std::uint32_t>(object + kObjectName, Name(name));
  Put<std::uint32_t>(object + kObjectClass, cls);
  return object;
}

std::uint32_t GuestBuilder::Kind(std::string_view kind) {
  if (auto it = kinds_.find(kind); it != kinds_.end()) return it->second;
  // "Class" is its own class, but its address is unknown until Object returns, so it starts with
  // class 0 and is patched on the next line. Any other kind recurses once to get "Class" first.
  std::uint32_t cls = kind == "Class" ? Object(0, kind) : Object(Kind("Class"), kind);
  if (kind == "Class") Put<std::uint32_t>(cls + kObjectClass, cls);
  kinds_.emplace(std::string(kind), cls);
  return cls;
}

std::uint32_t GuestBuilder::Class(std::string_view name, std::uint32_t super) {
  std::uint32_t cls = Object(Kind("Class"), name);
  Put<std::uint32_t>(cls + kStructSuper, super);
  return cls;
}

void GuestBuilder::Append(std::uint32_t owner, std::uint32_t field) {
  auto it = last_field_.find(owner);
  // The first field hangs from the owner's children word, each later one from the previous field's
  // next word. The newest field's own next word stays 0 and ends the list.
  Put<std::uint32_t>(it == last_field_.end() ? owner + kStructChildren : it->second + kFieldNext,
                     field);
  last_field_[owner] = field;
}

std::uint32_t GuestBuilder::Field(std::uint32_t owner, std::string_view name, std::string_view kind) {
  std::uint32_t field = Object(Kind(kind), name, owner, kFieldSize);
  Append(owner, field);
  return field;
}

std::uint32_t GuestBuilder::NextOffset(std::uint32_t owner, const PropertyShape& shape) {
  bool in_function = Get<std::uint32_t>(owner + kObjectClass) == Kind("Function");
  // Sets the starting offset only for an owner's first property; afterwards the stored value is
  // the first free byte.
  auto [it, _] = next_offset_.try_emplace(owner, in_function ? 0 : kFirstObjectProperty);
  std::uint32_t offset =
      shape.offset.value_or(AlignUp(it->second, std::clamp<std::uint32_t>(shape.element_size, 1, 4)));
  // Three 4-byte elements at 0x60 move the next free byte to 0x6C. The outer max keeps an explicit
  // offset lower down from pulling it back over properties already placed.
  it->second = std::max(it->second, offset + std::max<std::uint32_t>(shape.element_size, 1) *
                                                 std::max<std::uint32_t>(shape.array_dim, 1));
  return offset;
}

std::uint32_t GuestBuilder::Property(std::uint32_t owner, const PropertyShape& shape) {
  std::uint32_t offset = NextOffset(owner, shape);
  std::uint32_t field = Field(owner, shape.name, shape.kind);
  Put<std::uint32_t>(field + kPropertyArrayDim, shape.array_dim);
  Put<std::uint32_t>(field + kPropertyElementSize, shape.element_size);
  Put<std::uint64_t>(field + kPropertyFlags, shape.flags);
  Put<std::uint32_t>(field + kPropertyOffset, offset);
  Put<std::uint32_t>(field + kBoolPropertyMask, shape.mask);
  return field;
}

std::uint32_t GuestBuilder::Function(std::uint32_t cls, const FunctionShape& shape) {
  std::uint32_t function = Field(cls, shape.name, "Function");
  // Taken by value so that adding the flag leaves the caller's shape alone. Parameters and locals
  // share one run of offsets: two int parameters take 0 and 4, and the first local 8.
  for (PropertyShape param : shape.params) {
    param.flags |= kParameterFlag;
    Property(function, param);
  }
  for (const PropertyShape& local : shape.locals) Property(function, local);
  // At least one byte, so a function with empty bytecode still gets a block of its own.
  std::uint32_t code = Alloc(static_cast<std::uint32_t>(std::max<std::size_t>(shape.bytecode.size(), 1)));
  PutBytes(code, shape.bytecode);
  Put<std::uint32_t>(function + kStructBytecode, code);
  return function;
}

std::uint32_t GuestBuilder::Frame(std::uint32_t function, std::uint32_t object, std::uint32_t locals,
                                  std::optional<std::uint32_t> code) {
  std::uint32_t frame = Alloc(kFrameSize);
  Put<std::uint32_t>(frame + kFrameFunction, function);
  Put<std::uint32_t>(frame + kFrameObject, object);
  // value_or evaluates its argument even when `code` is given, so the check for function 0 keeps
  // Bytecode from reading guest address 0x4C.
  Put<std::uint32_t>(frame + kFrameCode, code.value_or(function == 0 ? 0 : Bytecode(function)));
  Put<std::uint32_t>(frame + kFrameLocals, locals == 0 ? Alloc(0x100) : locals);
  return frame;
}

ScriptCall GuestBuilder::Call(std::uint32_t function, std::uint32_t object) {
  ScriptCall call;
  call.function = function;
  call.object = object;
  call.frame = Frame(function, object);
  call.locals = Get<std::uint32_t>(call.frame + kFrameLocals);
  call.result = Alloc(16);
  // Writing the full 64 bits leaves the upper half of each register zero.
  call.ctx.r3.u64 = object;
  call.ctx.r4.u64 = call.frame;
  call.ctx.r5.u64 = call.result;
  return call;
}

std::uint32_t GuestBuilder::FString(std::u16string_view text) {
  std::uint32_t header = Alloc(12);
  WriteFString(header, text);
  return header;
}

std::uint32_t GuestBuilder::FString(std::string_view ascii) {
  // Each char is widened as it stands, with no UTF-8 decoding, hence the ASCII-only parameter.
  std::u16string wide(ascii.begin(), ascii.end());
  return FString(std::u16string_view(wide));
}

void GuestBuilder::WriteFString(std::uint32_t at, std::u16string_view text) {
  // Empty text still gets a block and a count of 1; "abc" gets a count of 4 and 8 bytes.
  auto count = static_cast<std::uint32_t>(text.size()) + 1;
  std::uint32_t chars = Alloc(2 * count, 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    Put<std::uint16_t>(chars + 2 * static_cast<std::uint32_t>(i), text[i]);
  }
  Put<std::uint32_t>(at, chars);
  Put<std::uint32_t>(at + 4, count);
  Put<std::uint32_t>(at + 8, count);
}

void GuestBuilder::WriteArray(std::uint32_t at, std::uint32_t element_size, std::uint32_t count,
                              std::span<const std::uint8_t> elements) {
  std::uint32_t data = count == 0 ? 0 : Alloc(element_size * count, 4);
  // Surplus bytes are cut off and missing ones stay zero: a count of 4 four-byte elements with 8
  // bytes given fills two and leaves two at 0.
  if (data != 0) PutBytes(data, elements.first(std::min<std::size_t>(elements.size(), element_size * count)));
  Put<std::uint32_t>(at, data);
  Put<std::uint32_t>(at + 4, count);
  Put<std::uint32_t>(at + 8, count);
}

void GuestBuilder::WriteObjectArray(std::uint32_t at, std::span<const std::uint32_t> objects) {
  std::vector<std::uint8_t> bytes(4 * objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Uses the host vector as the base so that Store puts each address in guest byte order;
    // WriteArray then copies the bytes unchanged.
    rex::memory::Store<std::uint32_t>(bytes.data(), static_cast<std::uint32_t>(4 * i), objects[i]);
  }
  WriteArray(at, 4, static_cast<std::uint32_t>(objects.size()), bytes);
}

}  // namespace tolva::testing
