/*
 * Finds a guest script object's fields by walking linked lists in guest memory: a struct's
 * children, then the children of its super, and so on. The object helpers start from the object's
 * class, find the field there and use the offset stored in it to reach the value inside the
 * object. Parameter and local lookups search just the function's own fields, and their offsets
 * count from the frame's locals block. Two maps shared by all callers remember offsets and bool
 * bits per class and slot, misses included. The offset map is used under the mouse-look mutex,
 * while the bool map has no lock and relies on its callers staying on one thread.
 */
#include "script/reflection.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "log/log.h"
#include "rex/memory/endian.h"
#include "rex/memory/memory.h"

namespace tolva::script {

// Filled on first use, never emptied: a class's layout is looked up once per run.
std::unordered_map<std::uint64_t, std::int32_t>& detail::ClassOffsets() {
  static std::unordered_map<std::uint64_t, std::int32_t> g_class_offsets;
  return g_class_offsets;
}

namespace {

using detail::ClassOffsets;

std::unordered_map<std::uint64_t, BoolField>& ClassBools() {
  static std::unordered_map<std::uint64_t, BoolField> g_class_bools;
  return g_class_bools;
}

// The slot fills the low 8 bits and the class address the bits above, so two classes never share a
// key: class 0x40001000 with slot 3 gives 0x4000100003.
std::uint64_t CacheKey(std::uint32_t cls, Slot slot) {
  return (std::uint64_t{cls} << 8) | static_cast<std::uint8_t>(slot);
}

bool NameIs(const std::uint8_t* base, std::uint32_t object, std::string_view name) {
  return ObjectNameIs(base, object, name);
}

// The first field of `owner` itself named `name`, or 0.
std::uint32_t FindOwnField(const std::uint8_t* base, std::uint32_t owner, std::string_view name) {
  for (std::uint32_t field = LoadU32(base, owner + kStructChildren); field != 0;
       field = LoadU32(base, field + kFieldNext)) {
    if (NameIs(base, field, name)) return field;
  }
  return 0;
}

// The first field named `name` in `cls` or its supers, whatever its kind.
std::uint32_t FindInheritedField(const std::uint8_t* base, std::uint32_t cls, std::string_view name) {
  // A class's own fields are tried before its super's, so a field declared again in a subclass
  // hides the inherited one.
  for (; cls != 0; cls = LoadU32(base, cls + kStructSuper)) {
    if (std::uint32_t field = FindOwnField(base, cls, name)) return field;
  }
  return 0;
}

// Goes by the name of the field's own class: a field of class IntProperty or BoolProperty passes,
// one of class Function does not.
bool IsProperty(const std::uint8_t* base, std::uint32_t field) {
  std::uint32_t kind = ClassOf(base, field);
  if (kind == 0) return false;
  std::string kind_name = ObjectName(base, kind);
  return kind_name.size() >= 8 && kind_name.ends_with("Property");
}

// The kind must match the whole class name, and the supers of that class are not tried.
bool KindIs(const std::uint8_t* base, std::uint32_t field, std::string_view kind) {
  std::uint32_t cls = ClassOf(base, field);
  return cls != 0 && NameIs(base, cls, kind);
}

std::int32_t PropertyOffset(const std::uint8_t* base, std::uint32_t field) {
  return static_cast<std::int32_t>(LoadU32(base, field + kPropertyOffset));
}

// A bool property whose mask is exactly one bit: the only kind that is written.
std::optional<BoolField> SingleBitBool(const std::uint8_t* base, std::uint32_t field) {
  // Field 0 is accepted here, so callers can pass a failed lookup straight in.
  if (field == 0 || !KindIs(base, field, "BoolProperty")) return std::nullopt;
  std::uint32_t mask = LoadU32(base, field + kBoolPropertyMask);
  // A mask of 0 fails this test too: 0x8 passes, 0 and 0x3 do not.
  if (!std::has_single_bit(mask)) return std::nullopt;
  return BoolField{PropertyOffset(base, field), mask};
}

std::uint32_t FindObjectField(const std::uint8_t* base, std::uint32_t object, const char* name) {
  if (object == 0) return 0;
  return FindInheritedField(base, ClassOf(base, object), name);
}

// The parameter `name` of `function`; the parameters come first, so the
// first field without the parameter flag ends the search.
std::uint32_t FindParam(const std::uint8_t* base, std::uint32_t function, std::string_view name) {
  if (function == 0) return 0;
  for (std::uint32_t field = LoadU32(base, function + kStructChildren); field != 0;
       field = LoadU32(base, field + kFieldNext)) {
    std::uint64_t flags = rex::memory::Load<std::uint64_t>(base, field + kPropertyFlags);
    // Stopping here keeps a local variable with the wanted name from being taken for a parameter.
    if ((flags & kParameterFlag) == 0) return 0;
    if (NameIs(base, field, name)) return field;
  }
  return 0;
}

// A reference property read as an object, 0 when missing.
std::uint32_t PropertyObject(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::int32_t offset = ClassPropertyOffset(base, ClassOf(base, object), name);
  return offset < 0 ? 0 : LoadU32(base, object + static_cast<std::uint32_t>(offset));
}

constexpr LogPrefix kActiveReload{"[Tolva active reload]"};

}  // namespace

std::uint32_t BytecodeSize(const std::uint8_t* base, std::uint32_t function) {
  constexpr std::uint32_t kFunctionCodeSize = 0x50;
  const std::uint64_t room = rex::memory::kGuestSpaceSize - LoadU32(base, function + kStructBytecode);
  // The smaller of the two always fits 32 bits, because the size word does. With 0x100 bytes left
  // after the code's start, a size word of 0x5000 gives 0x100.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(LoadU32(base, function + kFunctionCodeSize), room));
}

// Keeps the bit pattern and does not convert the number: 1.0f gives 0x3F800000, not 1.
std::uint32_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::string FStringText(const std::uint8_t* base, std::uint32_t address) {
  std::uint32_t chars = LoadU32(base, address);
  std::uint32_t count = LoadU32(base, address + 4);
  // The count includes the closing zero, so 0 and 1 both mean empty text, and a count of 6 gives 5
  // characters.
  if (chars == 0 || count < 2) return {};
  std::uint32_t n = std::min<std::uint32_t>(count - 1, kMaxFStringChars);
  std::string text;
  text.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint16_t unit = LoadU16(base, chars + 2 * i);
    // Works per 16-bit unit, so a character stored as a surrogate pair becomes two question marks.
    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return text;
}

// The width of the text is unknown, so it is read once as bytes and once as 16-bit units, and the
// longer reading wins. The bytes 00 48 00 69 00 00 end the narrow reading at once, while the wide
// one gives "Hi". The bytes of "Play" followed by zeros give four narrow characters but only two
// wide ones, both dots.
std::string GuestText(const std::uint8_t* base, std::uint32_t address) {
  if (address < kGuestPointerFirst || address > kGuestPointerLast) return {};
  auto printable = [](std::uint32_t c) { return c >= 0x20 && c <= 0x7E; };
  std::string narrow;
  for (std::uint32_t i = 0; i < kMaxGuestTextUnits; ++i) {
    std::uint8_t c = LoadU8(base, address + i);
    if (c == 0) break;
    narrow.push_back(printable(c) ? static_cast<char>(c) : '.');
  }
  std::string wide;
  for (std::uint32_t i = 0; i < kMaxGuestTextUnits; ++i) {
    std::uint16_t unit = LoadU16(base, address + 2 * i);
    if (unit == 0) break;
    wide.push_back(printable(unit) ? static_cast<char>(unit) : '.');
  }
  // On a tie the narrow text is returned, and when both readings are empty so is the result.
  return wide.size() > narrow.size() ? wide : narrow;
}

std::u16string Utf16(std::string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  // Without the cast a negative char would be sign-extended: byte 0xE9 must become 0x00E9, not
  // 0xFFE9.
  for (char c : ascii) out.push_back(static_cast<unsigned char>(c));
  return out;
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool InList(std::string_view list, std::string_view name) {
  while (true) {
    std::size_t comma = list.find(',');
    // With no comma left, substr takes the whole rest, so the last piece is compared before the
    // search gives up. For "red,blue" and "blue" the first round rejects "red" and drops four
    // characters, and the second matches. An empty name matches an empty piece or an empty list.
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// Costs a walk over every field of the class chain on a miss, so repeated lookups belong in
// CachedOffset.
std::int32_t ClassPropertyOffset(const std::uint8_t* base, std::uint32_t cls, const char* name) {
  std::string_view wanted = name;
  for (; cls != 0; cls = LoadU32(base, cls + kStructSuper)) {
    for (std::uint32_t field = LoadU32(base, cls + kStructChildren); field != 0;
         field = LoadU32(base, field + kFieldNext)) {
      // A function that shares a property's name is passed over.
      if (NameIs(base, field, wanted) && IsProperty(base, field)) return PropertyOffset(base, field);
    }
  }
  return -1;
}

std::mutex& MouseLookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::int32_t CachedOffsetLocked(const std::uint8_t* base, std::uint32_t cls, Slot slot,
                                const char* name) {
  // The entry starts as -1, so a miss is remembered as well. The key holds no name: a slot must
  // always be used with the same name, or the offset found for the first one is returned for the
  // other.
  auto [it, inserted] = ClassOffsets().try_emplace(CacheKey(cls, slot), -1);
  if (inserted) it->second = ClassPropertyOffset(base, cls, name);
  return it->second;
}

std::int32_t CachedOffset(const std::uint8_t* base, std::uint32_t cls, Slot slot, const char* name) {
  // The lock is held during the search too. Code that already owns the mutex must call
  // CachedOffsetLocked, since locking it twice on one thread is not allowed.
  std::lock_guard lock(MouseLookMutex());
  return CachedOffsetLocked(base, cls, slot, name);
}

std::uint32_t ObjectField(const std::uint8_t* base, std::uint32_t object, Slot slot,
                          const char* name) {
  // Checked before ClassOf, which would otherwise read memory near address 0.
  if (object < kFirstObjectAddress) return 0;
  std::int32_t offset = CachedOffset(base, ClassOf(base, object), slot, name);
  return offset < 0 ? 0 : LoadU32(base, object + static_cast<std::uint32_t>(offset));
}

std::int32_t IntField(const std::uint8_t* base, std::uint32_t object, Slot slot, const char* name) {
  // INT32_MIN marks "not found" so that -1 and 0 remain usable as field values.
  if (object < kFirstObjectAddress) return INT32_MIN;
  std::int32_t offset = CachedOffset(base, ClassOf(base, object), slot, name);
  if (offset < 0) return INT32_MIN;
  return static_cast<std::int32_t>(LoadU32(base, object + static_cast<std::uint32_t>(offset)));
}

std::optional<int> GetIntField(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::uint32_t field = FindObjectField(base, object, name);
  if (field == 0) return std::nullopt;
  std::uint32_t at = object + static_cast<std::uint32_t>(PropertyOffset(base, field));
  // The kind decides the width: an int is read as a signed word, a byte property as one byte from
  // 0 to 255. Any other kind gives no value.
  if (KindIs(base, field, "IntProperty")) return static_cast<std::int32_t>(LoadU32(base, at));
  if (KindIs(base, field, "ByteProperty")) return LoadU8(base, at);
  return std::nullopt;
}

int GetBoolField(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::uint32_t field = FindObjectField(base, object, name);
  if (field == 0 || !KindIs(base, field, "BoolProperty")) return -1;
  // Any bit of a wider mask counts here.
  std::uint32_t mask = LoadU32(base, field + kBoolPropertyMask);
  std::uint32_t word = LoadU32(base, object + static_cast<std::uint32_t>(PropertyOffset(base, field)));
  return (word & mask) != 0 ? 1 : 0;
}

int SetBoolField(std::uint8_t* base, std::uint32_t object, const char* name, bool value) {
  std::optional<BoolField> bit = SingleBitBool(base, FindObjectField(base, object, name));
  if (!bit) return -1;
  std::uint32_t at = object + static_cast<std::uint32_t>(bit->offset);
  std::uint32_t word = LoadU32(base, at);
  // The whole word is rewritten because other bools can share it; only the masked bit changes.
  // Clearing mask 0x4 in word 0x5 stores 0x1 and returns 1, the old state.
  StoreU32(base, at, value ? (word | bit->mask) : (word & ~bit->mask));
  return (word & bit->mask) != 0 ? 1 : 0;
}

// A missing property and a cleared bit both give false; GetBoolField tells them apart.
bool BoolPropertySet(const std::uint8_t* base, std::uint32_t object, const char* name) {
  std::optional<BoolField> bit = SingleBitBool(base, FindObjectField(base, object, name));
  if (!bit) return false;
  return (LoadU32(base, object + static_cast<std::uint32_t>(bit->offset)) & bit->mask) != 0;
}

BoolField CachedBool(const std::uint8_t* base, std::uint32_t cls, Slot slot, const char* name) {
  // A new entry holds offset -1 and mask 0. If the search below finds nothing, that stays as the
  // remembered miss, so callers must check the offset before using it.
  auto [it, inserted] = ClassBools().try_emplace(CacheKey(cls, slot));
  if (!inserted) return it->second;
  // Unlike the typed reads, a same-named field that is no single-bit bool
  // only decides for its own struct: the search goes on in the super.
  for (std::uint32_t s = cls; s != 0; s = LoadU32(base, s + kStructSuper)) {
    if (std::optional<BoolField> bit = SingleBitBool(base, FindOwnField(base, s, name))) {
      it->second = *bit;
      break;
    }
  }
  return it->second;
}

std::int32_t CachedCanvasOffset(const std::uint8_t* base, std::atomic<int>& cache,
                                std::uint32_t canvas, const char* name) {
  int cached = cache.load();
  if (cached != kNotLookedUp) return cached;
  std::int32_t offset = ClassPropertyOffset(base, canvas == 0 ? 0 : ClassOf(base, canvas), name);
  // A miss is stored as -1, which differs from kNotLookedUp (-2), so later calls return early
  // without another search or log line.
  cache.store(offset);
  Info(kActiveReload, "Canvas.{} at +{}", name, offset);
  return offset;
}

bool ClassIs(const std::uint8_t* base, std::uint32_t cls, const char* name) {
  std::string_view wanted = name;
  // The class itself counts as a match, not only its supers.
  for (; cls >= kFirstObjectAddress; cls = LoadU32(base, cls + kStructSuper)) {
    if (NameIs(base, cls, wanted)) return true;
  }
  return false;
}

std::uint32_t WorldGame(const std::uint8_t* base, std::uint32_t player_input, const char* kind) {
  // The path goes from the input object to its outer, the controller, then to the controller's
  // WorldInfo and that object's Game. Any zero on the way ends it with 0.
  std::uint32_t controller = LoadU32(base, player_input + kObjectOuter);
  if (controller == 0) return 0;
  std::uint32_t world = PropertyObject(base, controller, "WorldInfo");
  if (world == 0) return 0;
  std::uint32_t game = PropertyObject(base, world, "Game");
  if (game == 0) return 0;
  std::string class_name = ObjectName(base, ClassOf(base, game));
  return class_name.find(kind) != std::string::npos ? game : 0;
}

std::uint32_t FindClassFunction(const std::uint8_t* base, std::uint32_t cls, const std::string& name) {
  if (cls == 0) return 0;
  // Supers are left out on purpose of the lookup: only a function declared by this very class is
  // found.
  return FindOwnField(base, cls, name);
}

std::uint32_t FindInheritedFunction(const std::uint8_t* base, std::uint32_t cls, const char* name) {
  return FindInheritedField(base, cls, name);
}

std::uint32_t FindControllerFunction(const std::uint8_t* base, std::uint32_t object,
                                     const char* name) {
  if (object == 0) return 0;
  return FindInheritedFunction(base, ClassOf(base, object), name);
}

std::int32_t ParamOffset(const std::uint8_t* base, std::uint32_t function, const char* name) {
  std::uint32_t param = FindParam(base, function, name);
  return param == 0 ? -1 : PropertyOffset(base, param);
}

std::uint32_t ParamSize(const std::uint8_t* base, std::uint32_t function, const char* name) {
  std::uint32_t param = FindParam(base, function, name);
  return param == 0 ? 0 : LoadU32(base, param + kPropertyElementSize);
}

std::int32_t SmallParam(const std::uint8_t* base, std::uint32_t function, std::uint32_t frame,
                        const char* name) {
  std::uint32_t param = FindParam(base, function, name);
  if (param == 0) return -1;
  // The frame holds the address of the locals block, and the parameter's offset counts from there.
  std::uint32_t at = LoadU32(base, frame + kFrameLocals) +
                     static_cast<std::uint32_t>(PropertyOffset(base, param));
  // A one-byte parameter is read alone, since a word read would mix in the bytes after it.
  if (LoadU32(base, param + kPropertyElementSize) == 1) return LoadU8(base, at);
  return static_cast<std::int32_t>(LoadU32(base, at));
}

std::int32_t LocalOffset(const std::uint8_t* base, std::uint32_t function, const char* name) {
  if (function == 0) return -1;
  // No parameter flag is checked, so the search runs past the parameters into the local variables.
  std::uint32_t field = FindOwnField(base, function, name);
  return field == 0 ? -1 : PropertyOffset(base, field);
}

std::int32_t CachedLocalOffset(const std::uint8_t* base, std::atomic<int>& cache,
                               std::uint32_t function, const char* name) {
  int cached = cache.load();
  // The cache belongs to one function and one name: once filled, it answers without looking at
  // either argument.
  if (cached != kNotLookedUp) return cached;
  std::int32_t offset = LocalOffset(base, function, name);
  cache.store(offset);
  Info(kActiveReload, "{}.{} at +{}", ObjectName(base, function), name, offset);
  return offset;
}

}  // namespace tolva::script
