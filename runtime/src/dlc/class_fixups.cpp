// The add-on's script code uses five properties on base-game classes whose
// compiled layouts have no room for them. As the packages preload, each gets
// a place inside its class (a free bool bit, a few bytes at the end, or the
// satellite camera's storage), kept when the engine lays the class out again.
// Pawn-blocking volumes also let their allowed classes through here.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "dlc/class_fixups.h"
#include "dlc/dlc.h"
#include "dlc/guest_names.h"
#include "guest/guest_read.h"
#include "log/log.h"
#include "rex/logging.h"

namespace tolva::dlc {

namespace {

// Byte offsets from the guest address of an object, field, struct, class or property. kBoolBitMask
// and kArrayInner are both 0x68 because they belong to different property kinds, so check the kind
// before using either.
constexpr std::uint32_t kObjectHashNext = 0x04;
constexpr std::uint32_t kObjectOuter = 0x28;
constexpr std::uint32_t kObjectClass = 0x34;
constexpr std::uint32_t kFieldNext = 0x3C;
constexpr std::uint32_t kStructSuper = 0x40;
constexpr std::uint32_t kStructChildren = 0x44;
constexpr std::uint32_t kStructPropertiesSize = 0x48;
constexpr std::uint32_t kClassDefaultObject = 0xEC;
constexpr std::uint32_t kPropertyArrayDim = 0x40;
constexpr std::uint32_t kPropertyElementSize = 0x44;
constexpr std::uint32_t kPropertyOffset = 0x54;
constexpr std::uint32_t kBoolBitMask = 0x68;
constexpr std::uint32_t kArrayInner = 0x68;

// Guest addresses of two globals: the first holds a pointer to the bucket array, the second the
// number of buckets. The count is read from guest memory, so AllObjects caps it at kMaxBuckets.
constexpr std::uint32_t kObjectHash = 0x83473754;
constexpr std::uint32_t kObjectHashCount = 0x83473758;
constexpr std::uint32_t kMaxBuckets = 0x100000;
// Return addresses of the two preload call sites that DeferPreload answers to.
constexpr std::uint32_t kStructSerializePreloadChildren = 0x822BF9E4;
constexpr std::uint32_t kStructSerializePreloadField = 0x822BF564;
// Guest chains are outside input: a cycle must not hang the game.
constexpr int kMaxChain = 4096;
constexpr int kMaxClassDepth = 31;
constexpr std::uint32_t kMaxAllowedClasses = 64;

// kBool shares a word that already holds bools, kAtEnd enlarges the class, and kAway leaves the
// offset to be set by BindBeaconTargets once a camera and a game state exist.
enum class How { kBool = 0, kAtEnd = 1, kAway = 2 };

// `size` is read for kAtEnd rows, and `tagged` makes a placed bool go through GiveElement as well.
// The name and the owner must both match before a property is touched.
struct Member {
  std::string_view name;
  std::string_view owner;
  How how;
  std::uint32_t size;
  bool tagged;
};

constexpr std::array<Member, 5> kMembers = {{
    {"bShieldDispersed", "DunPawn_GrellGeneralKorvBase", How::kBool, 0, false},
    {"WristmapMesh", "Vehicle_Harrow_Base", How::kAtEnd, 4, false},
    {"BEACONTargets", "DunGRI", How::kAway, 0, false},
    {"bHighWall", "Dun_GrappleHookMarker", How::kBool, 0, true},
    {"bMantleOverWall", "DSM_GrapplingHook_DynamicClimb", How::kBool, 0, false},
}};

// `head` is an offset in the class and `link` an offset in the property, so one property can sit
// in three lists at once, each with its own next pointer.
struct PropertyList {
  std::uint32_t head;
  std::uint32_t link;
};
constexpr std::array<PropertyList, 3> kPropertyLists = {{{0x5C, 0x60}, {0x60, 0x58}, {0x64, 0x5C}}};

// What Place wrote, kept so that Restore can write it again. An `owner` of 0 means nothing was
// placed; a `bit_mask` or `class_size` of 0 means that part does not apply to this kind of member.
struct Placement {
  std::uint32_t owner = 0;
  std::uint32_t offset = 0;
  std::uint32_t element_size = 0;
  std::uint32_t bit_mask = 0;
  std::uint32_t class_size = 0;
};

// A property waits in `properties` until its class is in `classes_done`, then leaves the set
// whether or not placing worked. Successes go to `placed`, keyed by the property's guest address.
struct Pending {
  std::set<std::uint32_t> properties;
  std::unordered_set<std::uint32_t> classes_done;
  std::map<std::uint32_t, Placement> placed;
};

struct CameraLayout {
  std::uint32_t store = 0;
  std::uint32_t world_info = 0;
  bool valid = false;
};

// g_pending_mutex guards g_pending; g_bind_mutex guards the two offset caches and
// g_beacon_targets. The two atomics are read by the volume test without a lock.
std::mutex g_pending_mutex;
Pending g_pending;
std::mutex g_bind_mutex;
std::unordered_map<std::uint32_t, CameraLayout> g_camera_layouts;
std::unordered_map<std::uint32_t, std::uint32_t> g_gri_offsets;
std::uint32_t g_beacon_targets = 0;
std::atomic<std::uint32_t> g_pawn_blocking_volume{0};
std::atomic<std::uint32_t> g_allowed_classes_offset{0};

using guest::IsGuestPointer;
using guest::LoadU32;
using guest::StoreU32;

std::string ClassName(const std::uint8_t* base, std::uint32_t object) {
  if (!IsGuestPointer(object)) return {};
  return ObjectName(base, LoadU32(base, object + kObjectClass));
}

const Member* MemberNamed(std::string_view name) {
  auto it = std::ranges::find(kMembers, name, &Member::name);
  return it == kMembers.end() ? nullptr : &*it;
}
bool IsOwner(std::string_view name) { return std::ranges::find(kMembers, name, &Member::owner) != kMembers.end(); }
std::optional<std::string_view> OwnerOf(std::string_view name) {
  if (const Member* m = MemberNamed(name)) return m->owner;
  return std::nullopt;
}

// Calls `visit(field)` for each field of `cls` alone; stops when it returns true.
template <typename Visit>
std::uint32_t EachField(const std::uint8_t* base, std::uint32_t cls, Visit visit) {
  int steps = 0;
  for (std::uint32_t f = LoadU32(base, cls + kStructChildren); IsGuestPointer(f) && steps < kMaxChain;
       f = LoadU32(base, f + kFieldNext), ++steps)
    if (visit(f)) return f;
  return 0;
}

// Visits `cls` itself first and then its parents, nearest first, until `visit` returns true or the
// chain ends.
template <typename Visit>
void EachStruct(const std::uint8_t* base, std::uint32_t cls, Visit visit) {
  int steps = 0;
  for (std::uint32_t c = cls; IsGuestPointer(c) && steps < kMaxChain; c = LoadU32(base, c + kStructSuper), ++steps)
    if (visit(c)) return;
}

// The nearest declaration wins, as the search climbs from `cls` to its parents. With `owner`
// given, fields of other classes in the chain are passed over. The "Property" suffix test keeps a
// function or other field of the same name from matching. Returns 0 when nothing is found.
std::uint32_t FindField(const std::uint8_t* base, std::uint32_t cls, std::string_view property,
                        std::optional<std::string_view> owner = std::nullopt) {
  std::uint32_t found = 0;
  EachStruct(base, cls, [&](std::uint32_t c) {
    if (owner && ObjectName(base, c) != *owner) return false;
    found = EachField(base, c, [&](std::uint32_t f) {
      return ObjectName(base, f) == property && ClassName(base, f).ends_with("Property");
    });
    return found != 0;
  });
  return found;
}

// Strict: the walk starts at the parent, so a class is not its own subclass. PlaceAtEnd relies on
// this, because the owner itself turns up among the loaded classes.
bool IsSubclassOf(const std::uint8_t* base, std::uint32_t cls, std::uint32_t parent) {
  bool found = false;
  EachStruct(base, LoadU32(base, cls + kStructSuper), [&](std::uint32_t c) { return found = c == parent; });
  return found;
}

// Unlike IsSubclassOf, this counts `cls` itself as a match. Depths 0 to 31 are looked at, so at
// most 32 classes per call.
bool IsChildOf(const std::uint8_t* base, std::uint32_t cls, std::uint32_t parent) {
  std::uint32_t c = cls;
  for (int depth = 0; depth <= kMaxClassDepth && IsGuestPointer(c); ++depth, c = LoadU32(base, c + kStructSuper))
    if (c == parent) return true;
  return false;
}

// Walks every bucket's chain up to the cap. An object seen before ends its chain, which stops a
// cycle as well as a chain that runs into another one. The list is empty when the table does not
// exist yet.
std::vector<std::uint32_t> AllObjects(const std::uint8_t* base) {
  std::vector<std::uint32_t> all;
  const std::uint32_t buckets = LoadU32(base, kObjectHash);
  const std::uint32_t count = LoadU32(base, kObjectHashCount);
  if (!IsGuestPointer(buckets) || count == 0) return all;
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < std::min(count, kMaxBuckets); ++i)
    for (std::uint32_t o = LoadU32(base, buckets + 4 * i); IsGuestPointer(o); o = LoadU32(base, o + kObjectHashNext)) {
      if (!seen.insert(o).second) break;
      all.push_back(o);
    }
  return all;
}

// Returns the loaded classes, that is, the objects whose own class is named "Class".
std::vector<std::uint32_t> FindObjects(const std::uint8_t* base) {
  std::vector<std::uint32_t> classes;
  for (std::uint32_t o : AllObjects(base))
    if (ClassName(base, o) == "Class") classes.push_back(o);
  return classes;
}

// Collects the bits used by the bools of the owner and its parents, by word offset, then takes a
// free bit in one of those words. The class keeps its size, and no word is used that does not
// already hold bools. The property itself is left out of the count, so its old mask cannot reserve
// a bit.
bool PlaceBool(std::uint8_t* base, std::uint32_t property, std::uint32_t owner, const std::string& what) {
  std::map<std::uint32_t, std::uint32_t> used;
  std::map<std::uint32_t, std::string> declared_by;
  EachStruct(base, owner, [&](std::uint32_t c) {
    EachField(base, c, [&](std::uint32_t f) {
      if (f == property || ClassName(base, f) != "BoolProperty") return false;
      const std::uint32_t offset = LoadU32(base, f + kPropertyOffset);
      used[offset] |= LoadU32(base, f + kBoolBitMask);
      if (!declared_by.contains(offset)) declared_by[offset] = ObjectName(base, c);
      return false;
    });
    return false;
  });
  std::uint32_t word = 0;
  // The map is ordered by offset, so the reverse walk tries the highest word first. Offset 0 is
  // passed over because 0 also stands for "none found" below.
  for (auto it = used.rbegin(); it != used.rend(); ++it)
    if (it->first != 0 && it->second != 0xFFFFFFFFu) {
      word = it->first;
      break;
    }
  if (word == 0) {
    Warn("[Tolva DLC] {}: no bit field word with a free bit; left unplaced", what);
    return false;
  }
  const std::uint32_t mask = used[word];
  // The lowest clear bit: a mask of 0x7 gives 0x8 & ~0x7 = 0x8, and a mask of 0x5 gives 0x6 & ~0x5
  // = 0x2. A full mask was ruled out by the search above.
  const std::uint32_t bit = (mask + 1) & ~mask;
  StoreU32(base, property + kPropertyOffset, word);
  StoreU32(base, property + kBoolBitMask, bit);
  StoreU32(base, property + kPropertyElementSize, 4);
  Info("[Tolva DLC] {} placed at +{} bit {:08X}, a word of {}'s bools (bits used before: {:08X}); {} is {} bytes", what,
       word, bit, declared_by[word], mask, ObjectName(base, owner), LoadU32(base, owner + kStructPropertiesSize));
  return true;
}

bool PlaceAtEnd(std::uint8_t* base, std::uint32_t property, std::uint32_t owner, std::uint32_t size,
                const std::string& what) {
  // Rounded up to a multiple of 4, so that a class of 0x3E5 bytes puts the new member at 0x3E8.
  const std::uint32_t end = (LoadU32(base, owner + kStructPropertiesSize) + 3) & ~3u;
  if ((end ^ (end + size - 1)) >= 16) {
    Warn("[Tolva DLC] {}: {} bytes after +{} leave the class's alignment; left unplaced", what, size, end);
    return false;
  }
  // A subclass that is already loaded was laid out from the owner's old size, so its first fields
  // would share the new bytes. The scan has to come before the first store, so that a refusal
  // changes nothing.
  for (std::uint32_t cls : FindObjects(base))
    if (IsSubclassOf(base, cls, owner)) {
      Warn("[Tolva DLC] {}: {} extends {} and is already loaded; left unplaced", what, ObjectName(base, cls),
           ObjectName(base, owner));
      return false;
    }
  if (const std::uint32_t defaults = LoadU32(base, owner + kClassDefaultObject); IsGuestPointer(defaults))
    for (std::uint32_t at = end; at < end + size; at += 4) StoreU32(base, defaults + at, 0);
  StoreU32(base, property + kPropertyOffset, end);
  StoreU32(base, property + kPropertyElementSize, size);
  StoreU32(base, owner + kStructPropertiesSize, end + size);
  Info("[Tolva DLC] {} placed at +{}; {} grows to {} bytes", what, end, ObjectName(base, owner), end + size);
  return true;
}

// The array header is 12 bytes and its elements are 4 bytes. The offset of 0 is a placeholder
// until BindBeaconTargets computes the real one. The inner property is checked first, so a failure
// leaves the property as it was.
bool PlaceAway(std::uint8_t* base, std::uint32_t property, const std::string& what) {
  const std::uint32_t inner = LoadU32(base, property + kArrayInner);
  if (!IsGuestPointer(inner)) {
    Warn("[Tolva DLC] {}: no inner property; left unplaced", what);
    return false;
  }
  StoreU32(base, inner + kPropertyElementSize, 4);
  StoreU32(base, property + kPropertyElementSize, 12);
  StoreU32(base, property + kPropertyOffset, 0);
  Info("[Tolva DLC] {} waits for the satellite camera", what);
  return true;
}

// Sets ArrayDim to 1 after two checks on the field's offset: this property must still read 0, and
// another bool of the same class must read 1. When either check fails the value is left alone, but
// the bit from PlaceBool stays placed.
void GiveElement(std::uint8_t* base, std::uint32_t property, std::uint32_t owner, const std::string& what) {
  if (LoadU32(base, property + kPropertyArrayDim) != 0) {
    Warn("[Tolva DLC] {}: ArrayDim is not 0 where it is expected; left without values", what);
    return;
  }
  const std::uint32_t first = EachField(base, owner, [&](std::uint32_t f) {
    return f != property && ClassName(base, f) == "BoolProperty";
  });
  if (first != 0 && LoadU32(base, first + kPropertyArrayDim) == 1) {
    StoreU32(base, property + kPropertyArrayDim, 1);
    Info("[Tolva DLC] {} takes its values from the DLC's data", what);
    return;
  }
  Warn("[Tolva DLC] {}: no bool of its class to check ArrayDim against; left without values", what);
}

// Picks the placement by the member's row and returns what now stands in guest memory, or an empty
// Placement on failure.
Placement Place(std::uint8_t* base, std::uint32_t property, std::uint32_t owner) {
  const std::string name = ObjectName(base, property);
  const Member* row = MemberNamed(name);
  if (!row) return {};
  const std::string what = std::string(row->owner) + "." + name;
  bool ok = false;
  switch (row->how) {
    case How::kBool:
      ok = PlaceBool(base, property, owner, what);
      if (ok && row->tagged) GiveElement(base, property, owner, what);
      break;
    case How::kAtEnd: ok = PlaceAtEnd(base, property, owner, row->size, what); break;
    case How::kAway: ok = PlaceAway(base, property, what); break;
  }
  if (!ok) return {};
  // The mask is read for bools alone, since the same offset in an array property holds the inner
  // property's pointer.
  return {owner, LoadU32(base, property + kPropertyOffset), LoadU32(base, property + kPropertyElementSize),
          row->how == How::kBool ? LoadU32(base, property + kBoolBitMask) : 0,
          row->how == How::kAtEnd ? LoadU32(base, owner + kStructPropertiesSize) : 0};
}

// Writes the recorded layout back even when the offset is unchanged, as another value may have
// been reset; the log line appears just for a moved offset.
void Restore(std::uint8_t* base, std::uint32_t property, const Placement& p) {
  if (LoadU32(base, property + kPropertyOffset) != p.offset)
    Info("[Tolva DLC] {}.{} laid out again; put back at +{}", ObjectName(base, p.owner), ObjectName(base, property),
         p.offset);
  StoreU32(base, property + kPropertyOffset, p.offset);
  StoreU32(base, property + kPropertyElementSize, p.element_size);
  if (p.bit_mask != 0) StoreU32(base, property + kBoolBitMask, p.bit_mask);
  // The class size is raised when it has fallen below the recorded one but never lowered, so a
  // class the engine made larger keeps its size.
  if (p.class_size != 0 && LoadU32(base, p.owner + kStructPropertiesSize) < p.class_size)
    StoreU32(base, p.owner + kStructPropertiesSize, p.class_size);
}

// Does nothing unless PawnBlockingVolume itself declares AllowedClasses; until then
// g_pawn_blocking_volume stays 0 and the engine's own test decides.
void NotePawnBlockingVolume(const std::uint8_t* base, std::uint32_t cls) {
  const std::uint32_t allowed = FindField(base, cls, "AllowedClasses", "PawnBlockingVolume");
  if (allowed == 0) return;
  const std::uint32_t offset = LoadU32(base, allowed + kPropertyOffset);
  // The offset goes first: a reader that sees the class sees its offset.
  g_allowed_classes_offset.exchange(offset);
  g_pawn_blocking_volume.exchange(cls);
  Info("[Tolva DLC] PawnBlockingVolume lets its AllowedClasses through (+{})", offset);
}

// BEACONTargets gets an offset that leads out of its object, so it is taken off the class's three
// property lists. The owner filter also finds it from a subclass of DunGRI. Calling this again is
// harmless: a property no longer on a list is simply not met.
void UnlinkBeaconTargets(std::uint8_t* base, std::uint32_t cls) {
  const std::uint32_t property = FindField(base, cls, "BEACONTargets", "DunGRI");
  if (property == 0) return;
  for (const auto& list : kPropertyLists) {
    // `at` is the address of the pointer being followed, not of a property, so the head and the
    // middle of a list are handled alike. For head, A, BEACONTargets, B it stops at A's link and
    // stores B there.
    std::uint32_t at = cls + list.head;
    for (int steps = 0; steps < kMaxChain; ++steps) {
      const std::uint32_t current = LoadU32(base, at);
      if (!IsGuestPointer(current)) break;
      if (current == property) {
        StoreU32(base, at, LoadU32(base, property + list.link));
        Info("[Tolva DLC] DunGRI.BEACONTargets taken out of {}'s list at +{}", ObjectName(base, cls), list.head);
        break;
      }
      at = current + list.link;
    }
  }
}

}  // namespace

// A member's property and its class may finish preloading in either order, so placing waits for
// both. Nearly all objects leave before the lock is taken. Place and Restore run with
// g_pending_mutex held.
void OnPreloaded(std::uint8_t* base, std::uint32_t object) {
  if (!IsGuestPointer(object)) return;
  const std::string name = ObjectName(base, object);
  const std::uint32_t outer = LoadU32(base, object + kObjectOuter);
  const bool is_class = ClassName(base, object) == "Class";
  const std::string outer_name = IsGuestPointer(outer) ? ObjectName(base, outer) : std::string();
  if (is_class) {
    if (name == "PawnBlockingVolume") NotePawnBlockingVolume(base, object);
    UnlinkBeaconTargets(base, object);
  } else if (outer_name == "DunGRI") {
    UnlinkBeaconTargets(base, outer);
  }
  const bool is_owner = is_class && IsOwner(name);
  const bool in_owner = IsGuestPointer(outer) && IsOwner(outer_name);
  if (!is_owner && !in_owner) return;

  std::lock_guard lock(g_pending_mutex);
  if (is_owner) g_pending.classes_done.insert(object);
  // The name alone is not enough: the property must also sit directly in the class its row names.
  // One already placed goes straight to Restore below.
  if (auto owner = OwnerOf(name); owner && *owner == outer_name && !g_pending.placed.contains(object))
    g_pending.properties.insert(object);
  for (auto it = g_pending.properties.begin(); it != g_pending.properties.end();) {
    const std::uint32_t owner = LoadU32(base, *it + kObjectOuter);
    if (!g_pending.classes_done.contains(owner)) {
      ++it;
      continue;
    }
    // Tried once: a property that cannot be placed keeps the engine's layout.
    if (Placement placement = Place(base, *it, owner); placement.owner != 0) g_pending.placed[*it] = placement;
    it = g_pending.properties.erase(it);
  }
  // Covers a new preload of the owner and of anything directly inside it, since either can follow
  // a fresh layout by the engine.
  for (const auto& [property, placement] : g_pending.placed)
    if (placement.owner == object || placement.owner == outer) Restore(base, property, placement);
}

// The call site and both names must match. The same property preloaded from elsewhere goes through
// as usual and then reaches OnPreloaded.
bool DeferPreload(const std::uint8_t* base, std::uint32_t object, std::uint32_t return_address) {
  if (return_address != kStructSerializePreloadChildren && return_address != kStructSerializePreloadField) return false;
  if (!IsGuestPointer(object) || ObjectName(base, object) != "bShieldDispersed") return false;
  return ObjectName(base, LoadU32(base, object + kObjectOuter)) == "DunPawn_GrellGeneralKorvBase";
}

// Follows camera, WorldInfo and GRI to the game state, then points the game state's BEACONTargets
// at the camera's BEACONTargetStore. Missing links end the call quietly, and a later call can try
// again.
void BindBeaconTargets(std::uint8_t* base, std::uint32_t camera) {
  if (!IsGuestPointer(camera)) return;
  std::lock_guard lock(g_bind_mutex);
  const std::uint32_t camera_class = LoadU32(base, camera + kObjectClass);
  auto layout = g_camera_layouts.find(camera_class);
  if (layout == g_camera_layouts.end()) {
    const std::uint32_t store = FindField(base, camera_class, "BEACONTargetStore");
    const std::uint32_t world_info = FindField(base, camera_class, "WorldInfo");
    // Cached per camera class, failures included, so the search and its log line happen once for
    // each class.
    CameraLayout found;
    found.valid = store != 0 && world_info != 0;
    if (found.valid) {
      found.store = LoadU32(base, store + kPropertyOffset);
      found.world_info = LoadU32(base, world_info + kPropertyOffset);
    }
    Info("[Tolva DLC] {}: BEACONTargetStore at +{}{}", ObjectName(base, camera_class), found.store,
         found.valid ? "" : " (not found: the satellite camera keeps no targets)");
    layout = g_camera_layouts.emplace(camera_class, found).first;
  }
  if (!layout->second.valid) return;
  const std::uint32_t world = LoadU32(base, camera + layout->second.world_info);
  if (!IsGuestPointer(world)) return;
  const std::uint32_t world_class = LoadU32(base, world + kObjectClass);
  // An offset of 0 in this cache records that the class has no GRI property.
  auto gri_offset = g_gri_offsets.find(world_class);
  if (gri_offset == g_gri_offsets.end()) {
    const std::uint32_t gri_property = FindField(base, world_class, "GRI");
    gri_offset =
        g_gri_offsets.emplace(world_class, gri_property ? LoadU32(base, gri_property + kPropertyOffset) : 0).first;
  }
  if (gri_offset->second == 0) return;
  const std::uint32_t gri = LoadU32(base, world + gri_offset->second);
  if (!IsGuestPointer(gri)) return;
  // Kept once found; a miss is looked up again on the next call.
  if (g_beacon_targets == 0)
    g_beacon_targets = FindField(base, LoadU32(base, gri + kObjectClass), "BEACONTargets", "DunGRI");
  if (g_beacon_targets == 0) return;
  // The engine adds the offset to the game state's address, so this difference lands on the
  // camera's storage, wrapping in 32 bits. With camera 0x40001000, store 0x200 and game state
  // 0x40005000 it is 0xFFFFC200, and adding 0x40005000 gives 0x40001200. It depends on both
  // addresses, so it is computed on each bind, and the last bind holds.
  StoreU32(base, g_beacon_targets + kPropertyOffset, camera + layout->second.store - gri);
}

void BindSatelliteTargets(std::uint8_t* base, std::uint32_t object) { BindBeaconTargets(base, object); }

// True when the actor's class is one of the volume's AllowedClasses or derives from one. False
// means no exception applies, and the hook then runs the engine's test.
bool PawnBlockingLetsThrough(const std::uint8_t* base, std::uint32_t volume, std::uint32_t actor) {
  const std::uint32_t volume_class = g_pawn_blocking_volume.load();
  if (volume_class == 0 || !IsGuestPointer(volume) || !IsGuestPointer(actor)) return false;
  // Loaded after the class, the reverse of the store order in NotePawnBlockingVolume; swapping the
  // loads could pair a new class with an old offset.
  const std::uint32_t offset = g_allowed_classes_offset.load();
  if (!IsChildOf(base, LoadU32(base, volume + kObjectClass), volume_class)) return false;
  // The array holds its data pointer at +0 and its element count at +4. At most the first 64
  // entries are compared.
  const std::uint32_t data = LoadU32(base, volume + offset);
  const std::uint32_t count = LoadU32(base, volume + offset + 4);
  if (!IsGuestPointer(data) || count == 0) return false;
  const std::uint32_t actor_class = LoadU32(base, actor + kObjectClass);
  for (std::uint32_t i = 0; i < std::min(count, kMaxAllowedClasses); ++i)
    if (IsChildOf(base, actor_class, LoadU32(base, data + 4 * i))) return true;
  return false;
}

}  // namespace tolva::dlc

REX_GUEST_IMPORT(sub_822ED198);
REX_GUEST_IMPORT(sub_8243CB08);

// The engine's preload of one object.
REX_GUEST_FUNCTION(sub_822ED198) {
  // Taken before the engine's function runs, because that call may overwrite the registers in ctx.
  const std::uint32_t object = ctx.r4.u32;
  if (tolva::dlc::DeferPreload(base, object, ctx.lr.u32)) return;
  __imp__sub_822ED198(ctx, base);
  // Has to follow the engine's preload, whose layout would otherwise overwrite the placement.
  tolva::dlc::OnPreloaded(base, object);
}

// The engine's pawn-blocking volume test against another actor.
REX_GUEST_FUNCTION(sub_8243CB08) {
  if (tolva::dlc::PawnBlockingLetsThrough(base, ctx.r3.u32, ctx.r4.u32)) {
    // The engine's test is skipped, and the caller finds 1 in r3 as its result.
    ctx.r3.u64 = 1;
    return;
  }
  __imp__sub_8243CB08(ctx, base);
}
