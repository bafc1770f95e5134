/*
 * Checks the repairs made to guest classes and properties as they are preloaded, on fake objects
 * built in guest memory. OnPreloaded gets a property or a class, and a property seen before its
 * class waits until the class arrives. The tests then read offsets, masks and sizes back from
 * guest memory and count log lines. Later tests call the hooked guest functions themselves, with
 * fake bodies behind them that show whether a call was let through.
 */
#include "dlc/class_fixups.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rex/testing/log_capture.h"
#include "testing/guest_test.h"

// Stands in for the guest function behind the hook. Calls that reach it are recorded in bodies, so
// a test can tell a dropped call from a forwarded one.
TOLVA_FAKE_GUEST_BODY(822ED198)
TOLVA_FAKE_GUEST_BODY(8243CB08)
REX_GUEST_IMPORT(sub_822ED198);
REX_GUEST_IMPORT(sub_8243CB08);
extern "C" void sub_822ED198(PPCContext& ctx, std::uint8_t* base);
extern "C" void sub_8243CB08(PPCContext& ctx, std::uint8_t* base);

namespace tolva::dlc {
namespace {

// Byte offsets into guest objects: ArrayDim, element size, offset and mask belong to a property,
// the properties size and the defaults pointer to a class.
constexpr std::uint32_t kArrayDim = 0x40;
constexpr std::uint32_t kElementSize = 0x44;
constexpr std::uint32_t kPropertiesSize = 0x48;
constexpr std::uint32_t kOffset = 0x54;
// Applies to a BoolProperty. In an ArrayProperty the same offset holds the inner property, as the
// beacon test sets it.
constexpr std::uint32_t kMask = 0x68;
constexpr std::uint32_t kDefaults = 0xEC;
// Fixed guest address of two words: the pointer to the buckets, then their number.
constexpr std::uint32_t kObjectHash = 0x83473754;

class ClassFixups : public testing::GuestTest {
 protected:
  // Starts each test with an empty object hash, so no loaded object is found until the test lists
  // some.
  ClassFixups() { Hash({}); }

  // The engine's object hash: one bucket per object.
  void Hash(const std::vector<std::uint32_t>& objects) {
    // No objects means a null bucket pointer and a count of 0. Each call replaces the earlier set;
    // it does not add to it.
    if (objects.empty()) {
      g.Put<std::uint32_t>(kObjectHash, 0);
      g.Put<std::uint32_t>(kObjectHash + 4, 0);
      return;
    }
    const std::uint32_t buckets = g.Alloc(4 * static_cast<std::uint32_t>(objects.size()));
    for (std::size_t i = 0; i < objects.size(); ++i) g.Put<std::uint32_t>(buckets + 4 * static_cast<std::uint32_t>(i), objects[i]);
    g.Put<std::uint32_t>(kObjectHash, buckets);
    g.Put<std::uint32_t>(kObjectHash + 4, static_cast<std::uint32_t>(objects.size()));
  }
  // Offset 0 with mask 0 stands for a bool that has no place in its class yet.
  std::uint32_t Bool(std::uint32_t owner, std::string_view name, std::uint32_t offset, std::uint32_t mask) {
    return g.Property(owner, {.name = std::string(name), .kind = "BoolProperty", .offset = offset, .mask = mask});
  }
  std::uint32_t Get(std::uint32_t at) { return g.Get<std::uint32_t>(at); }
  // Counts the captured lines that contain the text. The capture lasts for the whole test, so
  // lines from earlier steps are counted too.
  int Lines(std::string_view part) {
    auto texts = log.texts();
    return static_cast<int>(std::ranges::count_if(texts, [&](const std::string& t) { return t.contains(part); }));
  }

  rex::testing::ScopedLogCapture log;
};

// Bit 0 of the word at 0x80 is taken, so the new bool gets mask 2 there. The parent's word at 0x60
// has free bits as well but lies lower. 0x80 is the +128 of the log line, and 0x300 its 768 bytes.
TEST_F(ClassFixups, PlacesABoolInTheHighestWordWithAFreeBitWhicheverComesFirst) {
  const std::uint32_t parent = g.Class("DunPawn");
  Bool(parent, "bParent", 0x60, 0x0000000F);
  const std::uint32_t owner = g.Class("DunPawn_GrellGeneralKorvBase", parent);
  g.Put<std::uint32_t>(owner + kPropertiesSize, 0x300);
  Bool(owner, "bOwn", 0x80, 0x00000001);
  const std::uint32_t shield = Bool(owner, "bShieldDispersed", 0, 0);
  const std::uint32_t elsewhere = Bool(g.Class("OtherPawn"), "bShieldDispersed", 0, 0);

  OnPreloaded(base, shield);
  EXPECT_EQ(Get(shield + kOffset), 0u);  // waits for its class
  // Same property name in another class: the owner has to match too, so this one stays at offset
  // 0.
  OnPreloaded(base, elsewhere);
  OnPreloaded(base, owner);
  EXPECT_EQ(Get(shield + kOffset), 0x80u);
  EXPECT_EQ(Get(shield + kMask), 0x00000002u);
  EXPECT_EQ(Get(shield + kElementSize), 4u);
  EXPECT_EQ(Get(elsewhere + kOffset), 0u);
  EXPECT_EQ(Lines("[Tolva DLC] DunPawn_GrellGeneralKorvBase.bShieldDispersed placed at +128 bit 00000002, a word of "
                  "DunPawn_GrellGeneralKorvBase's bools (bits used before: 00000001); DunPawn_GrellGeneralKorvBase is "
                  "768 bytes"),
            1);

  // Laid out again by the engine: put back, and not queued again.
  g.Put<std::uint32_t>(shield + kOffset, 0x10);
  // The place found the first time is remembered. The bool returns to 0x80 and the count of placed
  // lines stays at 1.
  OnPreloaded(base, shield);
  EXPECT_EQ(Get(shield + kOffset), 0x80u);
  EXPECT_EQ(Lines("[Tolva DLC] DunPawn_GrellGeneralKorvBase.bShieldDispersed laid out again; put back at +128"), 1);
  EXPECT_EQ(Lines("placed at +128"), 1);
}

TEST_F(ClassFixups, LeavesABoolUnplacedWithoutAFreeBitAndGivesTaggedBoolsTheirValues) {
  struct Case {
    const char* what;
    const char* owner_name;
    const char* property;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bools;  // offset, mask
    std::uint32_t first_dim;                                     // ArrayDim of the class's first other bool
    std::uint32_t own_dim;
    std::uint32_t offset, array_dim;                             // what the property ends with
    const char* line;
  };
  // A plain bool needs a word with a free bit, so full words or no bools leave it at offset 0. A
  // tagged one also has its ArrayDim raised from 0 to 1, but not unless another bool of the class
  // has 1 there, which confirms the field. With 2 in that bool, or 3 already in its own, the value
  // stays as it was.
  const Case cases[] = {
      {"full words", "DSM_GrapplingHook_DynamicClimb", "bMantleOverWall", {{0x60, 0xFFFFFFFF}, {0x64, 0xFFFFFFFF}}, 0, 0,
       0, 0, "DSM_GrapplingHook_DynamicClimb.bMantleOverWall: no bit field word with a free bit; left unplaced"},
      {"no bools", "DSM_GrapplingHook_DynamicClimb", "bMantleOverWall", {}, 0, 0, 0, 0,
       "DSM_GrapplingHook_DynamicClimb.bMantleOverWall: no bit field word with a free bit"},
      {"tagged", "Dun_GrappleHookMarker", "bHighWall", {{0x70, 0x1}}, 1, 0, 0x70, 1,
       "[Tolva DLC] Dun_GrappleHookMarker.bHighWall takes its values from the DLC's data"},
      {"tagged, other dim", "Dun_GrappleHookMarker", "bHighWall", {{0x70, 0x1}}, 2, 0, 0x70, 0,
       "Dun_GrappleHookMarker.bHighWall: no bool of its class to check ArrayDim against; left without values"},
      {"tagged, dim set", "Dun_GrappleHookMarker", "bHighWall", {{0x70, 0x1}}, 1, 3, 0x70, 3,
       "Dun_GrappleHookMarker.bHighWall: ArrayDim is not 0 where it is expected; left without values"},
  };
  for (const auto& c : cases) {
    const std::uint32_t owner = g.Class(c.owner_name);
    for (auto [offset, mask] : c.bools) g.Put<std::uint32_t>(Bool(owner, "bOther", offset, mask) + kArrayDim, c.first_dim);
    const std::uint32_t property = Bool(owner, c.property, 0, 0);
    g.Put<std::uint32_t>(property + kArrayDim, c.own_dim);
    // Taken for each case because the log grows: the text of the second case is also part of the
    // line the first case logged.
    const int before = Lines(c.line);
    // The class comes before its property here, the reverse of the test above; the property must
    // then be handled on its own preload.
    OnPreloaded(base, owner);
    OnPreloaded(base, property);
    EXPECT_EQ(Get(property + kOffset), c.offset) << c.what;
    EXPECT_EQ(Get(property + kArrayDim), c.array_dim) << c.what;
    EXPECT_EQ(Lines(c.line), before + 1) << c.what;
  }
}

TEST_F(ClassFixups, GrowsAClassAtItsEndUnlessALoadedClassExtendsIt) {
  struct Case {
    std::uint32_t size_before;
    bool subclass_loaded;
    std::uint32_t offset, size_after;
  };
  // The end is rounded up to 4 and a 4-byte pointer added: 0x1F2 gives offset 0x1F4 (500) and size
  // 0x1F8 (504), and 0x1FE gives 0x200 and 0x204. In the last case a loaded subclass has its own
  // fields after the old end, so growing the parent would overlap them.
  const Case cases[] = {{0x1F2, false, 0x1F4, 0x1F8}, {0x1FE, false, 0x200, 0x204}, {0x1F0, true, 0, 0x1F0}};
  for (const auto& c : cases) {
    const std::uint32_t owner = g.Class("Vehicle_Harrow_Base");
    g.Put<std::uint32_t>(owner + kPropertiesSize, c.size_before);
    const std::uint32_t defaults = g.Alloc(0x400);
    // Fills the future slot with ones, so the zero expected below shows that growing also clears
    // the new field in the class defaults.
    g.Put<std::uint32_t>(defaults + c.offset, 0xFFFFFFFF);
    g.Put<std::uint32_t>(owner + kDefaults, defaults);
    const std::uint32_t mesh = g.Property(owner, {.name = "WristmapMesh", .kind = "ObjectProperty", .offset = 0});
    std::vector<std::uint32_t> loaded = {g.Class("Unrelated"), owner};
    if (c.subclass_loaded) loaded.push_back(g.Class("Vehicle_Harrow", owner));
    // The subclass is found through the object hash, so it has to be listed here before the class
    // is preloaded.
    Hash(loaded);
    OnPreloaded(base, mesh);
    OnPreloaded(base, owner);
    EXPECT_EQ(Get(mesh + kOffset), c.offset) << c.size_before;
    EXPECT_EQ(Get(owner + kPropertiesSize), c.size_after) << c.size_before;
    if (!c.subclass_loaded) {
      EXPECT_EQ(Get(defaults + c.offset), 0u);
      EXPECT_EQ(Get(mesh + kElementSize), 4u);
      // The engine shrinks the class again: the size comes back.
      g.Put<std::uint32_t>(owner + kPropertiesSize, c.size_before);
      // Preloading the class once more has to restore the grown size, or the placed field would
      // lie past the end.
      OnPreloaded(base, owner);
      EXPECT_EQ(Get(owner + kPropertiesSize), c.size_after);
    }
  }
  EXPECT_EQ(Lines("[Tolva DLC] Vehicle_Harrow_Base.WristmapMesh placed at +500; Vehicle_Harrow_Base grows to 504 bytes"), 1);
  EXPECT_EQ(Lines("[Tolva DLC] Vehicle_Harrow_Base.WristmapMesh: Vehicle_Harrow extends Vehicle_Harrow_Base and is "
                  "already loaded; left unplaced"),
            1);
}

TEST_F(ClassFixups, DetachesTheBeaconTargetsAndBindsThemToTheSatelliteCamera) {
  const std::uint32_t gri_class = g.Class("DunGRI");
  const std::uint32_t before = g.Property(gri_class, {.name = "Before"});
  const std::uint32_t targets = g.Property(gri_class, {.name = "BEACONTargets", .kind = "ArrayProperty", .offset = 0x90});
  const std::uint32_t inner = g.Property(g.Class("Inner"), {.name = "Inner", .kind = "ObjectProperty"});
  // The array's inner property, whose element size is expected to be set to 4 as well, the size of
  // a guest pointer.
  g.Put<std::uint32_t>(targets + 0x68, inner);
  const std::uint32_t after = g.Property(gri_class, {.name = "After"});
  // Two of the chains hold the array, the third does not.
  g.Put<std::uint32_t>(gri_class + 0x5C, targets);
  // Each list has its own link field. The one headed at +0x5C runs through +0x60 and starts with
  // the array, so its head must change. The one headed at +0x60 runs through +0x58 and has Before
  // in front, so that link must change instead.
  g.Put<std::uint32_t>(targets + 0x60, after);
  g.Put<std::uint32_t>(gri_class + 0x60, before);
  g.Put<std::uint32_t>(before + 0x58, targets);
  g.Put<std::uint32_t>(targets + 0x58, after);
  g.Put<std::uint32_t>(gri_class + 0x64, after);

  OnPreloaded(base, targets);
  OnPreloaded(base, gri_class);
  EXPECT_EQ(Get(gri_class + 0x5C), after);
  EXPECT_EQ(Get(before + 0x58), after);
  EXPECT_EQ(Get(gri_class + 0x64), after);
  EXPECT_EQ(Lines("[Tolva DLC] DunGRI.BEACONTargets taken out of DunGRI's list at +92"), 1);
  EXPECT_EQ(Lines("[Tolva DLC] DunGRI.BEACONTargets taken out of DunGRI's list at +96"), 1);
  EXPECT_EQ(Lines("taken out of"), 2);
  EXPECT_EQ(Lines("[Tolva DLC] DunGRI.BEACONTargets waits for the satellite camera"), 1);
  // An array field takes 12 bytes, its data pointer and count among them.
  EXPECT_EQ(Get(targets + kElementSize), 12u);
  EXPECT_EQ(Get(inner + kElementSize), 4u);
  // A second preload finds nothing left to unlink, so the count stays at two.
  OnPreloaded(base, gri_class);
  EXPECT_EQ(Lines("taken out of"), 2);

  // A camera class without the storage says so once and binds nothing.
  const std::uint32_t plain = g.Object(g.Class("PlainCamera"), "cam0");
  // Called twice to show that the result of the search is kept per class and logged once.
  BindBeaconTargets(base, plain);
  BindBeaconTargets(base, plain);
  EXPECT_EQ(Lines("[Tolva DLC] PlainCamera: BEACONTargetStore at +0 (not found: the satellite camera keeps no targets)"), 1);

  const std::uint32_t camera_class = g.Class("DunSatelliteCamera");
  g.Property(camera_class, {.name = "BEACONTargetStore", .kind = "ArrayProperty", .offset = 0x100, .element_size = 12});
  g.Property(camera_class, {.name = "WorldInfo", .kind = "ObjectProperty", .offset = 0x110});
  const std::uint32_t world_class = g.Class("WorldInfo");
  g.Property(world_class, {.name = "GRI", .kind = "ObjectProperty", .offset = 0x40});
  const std::uint32_t camera = g.Object(camera_class, "cam1", 0, 0x400);
  const std::uint32_t world = g.Object(world_class, "world", 0, 0x100);
  const std::uint32_t gri = g.Object(gri_class, "gri", 0, 0x400);
  // The path from the camera to the object that uses the targets: WorldInfo at 0x110, then GRI at
  // 0x40 in the world.
  g.Put<std::uint32_t>(camera + 0x110, world);
  g.Put<std::uint32_t>(world + 0x40, gri);
  BindBeaconTargets(base, camera);
  // The offset is relative to gri but has to land in the camera, so it may wrap in 32 bits. With
  // the camera at 0x1000 and gri at 0x3000 it is 0xFFFFE100, and adding it to 0x3000 gives 0x1100,
  // the camera's storage.
  EXPECT_EQ(Get(targets + kOffset), camera + 0x100 - gri);
  EXPECT_EQ(Lines("[Tolva DLC] DunSatelliteCamera: BEACONTargetStore at +256"), 1);
  // Not the address of an object; the call has to return without following it.
  BindBeaconTargets(base, 0x10);
}

TEST_F(ClassFixups, DropsOnlyTheKorvShieldPreloadFromTheStructSerialiser) {
  const std::uint32_t korv = g.Class("DunPawn_GrellGeneralKorvBase");
  const std::uint32_t shield = Bool(korv, "bShieldDispersed", 0x60, 1);
  const std::uint32_t other = Bool(g.Class("DunPawn"), "bShieldDispersed", 0x60, 1);
  struct Case {
    std::uint32_t object, return_address;
    bool dropped;
  };
  // A preload is dropped when both the property and the return address match. The same property
  // from four bytes further on, the same name in DunPawn and an address that is no object all go
  // through.
  const Case cases[] = {{shield, 0x822BF9E4, true}, {shield, 0x822BF564, true}, {shield, 0x822BF568, false},
                        {other, 0x822BF9E4, false}, {0x20, 0x822BF9E4, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DeferPreload(base, c.object, c.return_address), c.dropped) << std::hex << c.object << " " << c.return_address;
    // Clears the recorded calls, so the count below belongs to this case alone.
    bodies.Reset();
    PPCContext ctx{};
    // The hook takes the object from r4 and the caller from the link register, the same two values
    // that DeferPreload gets directly above.
    ctx.r4.u64 = c.object;
    ctx.lr.u64 = c.return_address;
    sub_822ED198(ctx, base);
    EXPECT_EQ(bodies.Calls(0x822ED198).size(), c.dropped ? 0u : 1u);
  }
}

TEST_F(ClassFixups, PawnBlockingVolumesLetTheirAllowedClassesThrough) {
  const std::uint32_t pawn = g.Class("Pawn");
  const std::uint32_t allowed = g.Class("DunPawn_Allowed", pawn);
  const std::uint32_t volume_class = g.Class("PawnBlockingVolume");
  g.Property(volume_class, {.name = "AllowedClasses", .kind = "ArrayProperty", .offset = 0x90, .element_size = 12});
  // An instance of a subclass, so the volume check has to follow superclasses too.
  const std::uint32_t volume = g.Object(g.Class("DunBlockingVolume", volume_class), "volume", 0, 0x100);
  const std::uint32_t list = g.Alloc(4 * 70);
  g.Put<std::uint32_t>(volume + 0x90, list);
  // The array's count lies 4 bytes after its data pointer. 70 entries exceed the 64 that are
  // looked at: index 3 is found, index 64 is not.
  g.Put<std::uint32_t>(volume + 0x94, 70);
  for (std::uint32_t i = 0; i < 70; ++i) g.Put<std::uint32_t>(list + 4 * i, g.Class("Unrelated"));
  g.Put<std::uint32_t>(list + 4 * 3, allowed);
  const std::uint32_t late = g.Class("Late");
  g.Put<std::uint32_t>(list + 4 * 64, late);  // past the 64th slot
  OnPreloaded(base, volume_class);
  EXPECT_EQ(Lines("[Tolva DLC] PawnBlockingVolume lets its AllowedClasses through (+144)"), 1);

  std::uint32_t deep = allowed;
  // The walk up from the actor's class has a limit: 31 steps still reach the allowed class, one
  // more does not.
  for (int i = 0; i < 31; ++i) deep = g.Class("Deeper", deep);  // 31 steps below `allowed`
  const std::uint32_t too_deep = g.Class("TooDeep", deep);
  struct Case {
    const char* what;
    std::uint32_t actor_class;
    bool through;
  };
  const Case cases[] = {{"allowed", allowed, true},   {"derived", g.Class("Derived", allowed), true},
                        {"31 steps", deep, true},      {"32 steps", too_deep, false},
                        {"other", pawn, false},        {"past the 64th slot", late, false}};
  // 7 is a result the hook does not give itself, so 7 means the guest body ran and 1 means the
  // hook let the actor through.
  bodies.On(0x8243CB08, [](PPCContext& ctx, std::uint8_t*) { ctx.r3.u64 = 7; });
  for (const auto& c : cases) {
    const std::uint32_t actor = g.Object(c.actor_class, "actor");
    EXPECT_EQ(PawnBlockingLetsThrough(base, volume, actor), c.through) << c.what;
    PPCContext ctx{};
    ctx.r3.u64 = volume;
    ctx.r4.u64 = actor;
    sub_8243CB08(ctx, base);
    EXPECT_EQ(ctx.r3.u64, c.through ? 1u : 7u) << c.what;
  }
  // The actor's class is allowed, but the object is not a PawnBlockingVolume.
  EXPECT_FALSE(PawnBlockingLetsThrough(base, g.Object(g.Class("OtherVolume"), "v"), g.Object(allowed, "a")));
}

}  // namespace
}  // namespace tolva::dlc
