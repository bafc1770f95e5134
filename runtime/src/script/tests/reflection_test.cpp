/*
 * Checks the helpers that read a script engine's objects straight from guest memory: names, class
 * fields, function parameters, strings and the lookup caches. The fixture builds a small set of
 * classes and objects for each test, and tables of cases then compare each helper's answer with a
 * value written there or with its not-found value. Several helpers search the same fields under
 * different rules, so the fixture repeats names across a class and its super on purpose. The class
 * caches keep entries by class and slot, so tests that count them measure growth from a starting
 * size.
 */
#include "script/reflection.h"

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rex/testing/log_capture.h"
#include "testing/guest_test.h"
#include "testing/script_state.h"

namespace tolva::script {
namespace {

using tolva::testing::FunctionShape;
using tolva::testing::PropertyShape;

// Slots of the names these tests look up through the class caches; far from
// the program's own.
constexpr Slot kHealthSlot = static_cast<Slot>(240);
// Used for two names, "Later" as an offset and "bLater" as a bool. The two lookups keep separate
// entries, so the shared slot does not mix them up.
constexpr Slot kLaterSlot = static_cast<Slot>(241);
constexpr Slot kOwnerSlot = static_cast<Slot>(242);
constexpr Slot kSharedSlot = static_cast<Slot>(243);
constexpr Slot kTwoBitsSlot = static_cast<Slot>(244);
constexpr Slot kHiddenSlot = static_cast<Slot>(245);
// Stands for a name that no class in the image has.
constexpr Slot kNoSuchSlot = static_cast<Slot>(246);

// One small image of the guest engine: Actor <- Pawn, a pawn object, its
// controller, world and game, and a script function with parameters and locals.
class Reflection : public tolva::testing::GuestTest {
 protected:
  // Offsets are given explicitly so the expected numbers in the tests can be read off here.
  // Objects are made after their classes, and the pointers between them are written last.
  Reflection() {
    actor = g.Class("Actor");
    // The property's address is kept because the cache test later changes the offset stored in it.
    health = g.Property(actor, {.name = "Health", .offset = 0x60});
    g.Property(actor, {.name = "Shared", .offset = 0x64});
    g.Property(actor, {.name = "bShared", .kind = "BoolProperty", .offset = 0x68, .mask = 0x2});
    // Three bools share the word at 0x6C and differ in their masks: one bit, two bits and none.
    // Only the one-bit kind is a proper bool; the other two show how each helper treats a bad
    // mask.
    g.Property(actor, {.name = "bHidden", .kind = "BoolProperty", .offset = 0x6C, .mask = 0x1});
    g.Property(actor, {.name = "bTwoBits", .kind = "BoolProperty", .offset = 0x6C, .mask = 0x6});
    g.Property(actor, {.name = "bNoMask", .kind = "BoolProperty", .offset = 0x6C, .mask = 0});
    g.Property(actor, {.name = "Team", .kind = "ByteProperty", .offset = 0x70, .element_size = 1});
    g.Property(actor, {.name = "Owner", .kind = "ObjectProperty", .offset = 0x74});
    g.Property(actor, {.name = "Label", .kind = "StrProperty", .offset = 0x78, .element_size = 12});
    g.Property(actor, {.name = "Scale", .kind = "FloatProperty", .offset = 0x84});
    g.Property(actor, {.name = "Short", .kind = "Property", .offset = 0x88});
    g.Property(actor, {.name = "Odd", .kind = "property", .offset = 0x8C});
    g.Property(actor, {.name = "WorldInfo", .kind = "ObjectProperty", .offset = 0x90});

    pawn_class = g.Class("Pawn", actor);
    // A search that starts at Pawn meets these functions before Actor's properties of the same
    // names. Some helpers stop there and report nothing, others pass over them to the super.
    g.Field(pawn_class, "Shared", "Function");   // shares the super's property names
    g.Field(pawn_class, "bShared", "Function");
    std::uint32_t classless = g.Property(pawn_class, {.name = "Classless", .offset = 0x94});
    // With its class pointer cleared, the field has no kind, so nothing can tell that it was an
    // integer property.
    g.Put<std::uint32_t>(classless + kObjectClass, 0);
    g.Property(pawn_class, {.name = "Armor", .offset = 0x98});
    // Repeats Actor's bHidden with a two-bit mask and another offset. GetBoolField settles for
    // this one, while CachedBool goes on to the one-bit original.
    g.Property(pawn_class, {.name = "bHidden", .kind = "BoolProperty", .offset = 0x9C, .mask = 0x3});
    // The frame layout follows from sizes and alignment: Amount at 0, Slot as one byte at 4,
    // Target at 8, Ammo at 12 and Spread at 16. The property added below then lands at 20.
    fire = g.Function(pawn_class, {.name = "Fire",
                                   .params = {{.name = "Amount"},
                                              {.name = "Slot", .kind = "ByteProperty", .element_size = 1},
                                              {.name = "Target", .kind = "ObjectProperty"}},
                                   .locals = {{.name = "Ammo"}, {.name = "Spread", .kind = "FloatProperty"}}});
    // A field flagged as a parameter after the first local is not a parameter.
    g.Property(fire, {.name = "Late", .flags = 0x80});

    pawn = g.Object(pawn_class, "Pawn_0");
    g.Put<std::int32_t>(pawn + 0x60, -25);
    g.Put<std::int32_t>(pawn + 0x64, 7);
    g.Put<std::uint32_t>(pawn + 0x6C, 0x4);  // bTwoBits' upper bit, bHidden clear
    g.Put<std::uint8_t>(pawn + 0x70, 200);
    // The high bit is set, so an address handled as a signed number somewhere on the way would
    // come out negative and fail the comparison.
    g.Put<std::uint32_t>(pawn + 0x74, 0x90001234);
    g.Put<std::int32_t>(pawn + 0x98, 55);

    controller_class = g.Class("DunPlayerController", actor);
    controller = g.Object(controller_class, "DunPlayerController_0");
    world_class = g.Class("WorldInfo", actor);
    g.Property(world_class, {.name = "Game", .kind = "ObjectProperty", .offset = 0xA0});
    world = g.Object(world_class, "WorldInfo_0");
    game = g.Object(g.Class("DunPreGameLobbyGame"), "Game_0");
    // The path WorldGame follows: the input's owner is the controller, its WorldInfo at 0x90 leads
    // to the world, and Game at 0xA0 leads to the game. Any missing link must give 0.
    g.Put<std::uint32_t>(controller + 0x90, world);
    g.Put<std::uint32_t>(world + 0xA0, game);
    player_input = g.Object(g.Class("PlayerInput"), "PlayerInput_0", controller);
  }

  // These are addresses in guest memory, not host pointers; they are used through base or the
  // builder g.
  std::uint32_t actor, health, pawn_class, fire, pawn;
  std::uint32_t controller_class, controller, world_class, world, game, player_input;
};

TEST_F(Reflection, NameTextReadsNarrowAndWideNamesWithinTheTable) {
  // Longer than the 128 characters a name is cut to, so the table below expects exactly 128.
  std::string long_name(200, 'x');
  std::uint32_t long_index = g.Name(long_name);
  // A character outside ASCII reads as '?', so this name comes back as "ab?d".
  std::uint32_t wide = g.WideName(u"ab\u00E9d");
  std::uint32_t wide_plain = g.WideName(u"Wide");
  std::uint32_t empty_slot = g.EmptyNameSlot();
  // A wide entry's bit 0 alone marks it wide; other bits of the word do not.
  std::uint32_t narrow_flags = g.Name("Flagged");
  g.Put<std::uint32_t>(g.name_entry(narrow_flags), 0x100);

  // An index is valid while it is below the table's count, so name_count() itself is the first
  // that gives an empty text. Index 0 is a real entry, "None".
  struct Case {
    std::uint32_t index;
    std::string want;
  } cases[] = {
      {0, "None"},
      {g.Name("Actor"), "Actor"},
      {long_index, std::string(128, 'x')},
      {wide, "ab?d"},
      {wide_plain, "Wide"},
      {narrow_flags, "Flagged"},
      {empty_slot, ""},
      {g.name_count(), ""},
      {g.name_count() + 1000, ""},
      {0xFFFFFFFF, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameText(base, c.index), c.want) << c.index;
    // The test without the text agrees, and tells apart every prefix and extension.
    EXPECT_TRUE(NameTextIs(base, c.index, c.want)) << c.index;
    // For the long name this compares 129 characters with a name that really has 200. It must
    // still be refused, because the text is defined as the first 128.
    EXPECT_FALSE(NameTextIs(base, c.index, c.want + "x")) << c.index;
    // An empty text is skipped: its size minus one would wrap to the largest size, substr would
    // return "" again, and that does match.
    if (!c.want.empty()) EXPECT_FALSE(NameTextIs(base, c.index, c.want.substr(0, c.want.size() - 1))) << c.index;
  }
  // The wide name read as UTF-8 is still not the name.
  EXPECT_FALSE(NameTextIs(base, wide, "ab\xC3\xA9" "d"));

  EXPECT_EQ(ObjectName(base, pawn), "Pawn_0");
  EXPECT_EQ(ObjectName(base, 0), "");
  EXPECT_TRUE(ObjectNameIs(base, pawn, "Pawn_0"));
  EXPECT_FALSE(ObjectNameIs(base, pawn, "Pawn_1"));
  EXPECT_TRUE(ObjectNameIs(base, 0, ""));

  // With no entry table even index 0 has no text, so the object's name becomes empty too.
  g.Put<std::uint32_t>(kNameTableEntries, 0);
  EXPECT_EQ(NameText(base, 0), "");
  EXPECT_EQ(ObjectName(base, pawn), "");
}

// ClassPropertyOffset passes over fields that are not properties and goes on into the supers, so
// "Shared" is found at 0x64. GetIntField, GetBoolField and BoolPropertySet take the first field
// with the name and give up if it is of the wrong kind, so the same name finds nothing.
TEST_F(Reflection, PropertyLookupsFollowTheirOwnRules) {
  struct Case {
    const char* what;
    std::function<std::int64_t()> got;
    std::int64_t want;
  };
  // The value differs from each number the cases expect, so an empty result cannot pass for a real
  // one.
  auto none = std::int64_t{-999};  // stands for an empty optional
  auto opt = [&](std::optional<int> v) { return v ? std::int64_t{*v} : none; };
  // Not-found values depend on the helper: -1 for offsets and bools, an empty optional for
  // GetIntField, INT32_MIN for IntField and 0 for ObjectField and the bit test. Objects below
  // 0x10000 are treated as absent.
  std::vector<Case> cases = {
      {"offset in the class itself", [&] { return ClassPropertyOffset(base, pawn_class, "Armor"); }, 0x98},
      {"offset from the super", [&] { return ClassPropertyOffset(base, pawn_class, "Health"); }, 0x60},
      {"a function of the same name is passed over",
       [&] { return ClassPropertyOffset(base, pawn_class, "Shared"); }, 0x64},
      {"a field without a class is passed over",
       [&] { return ClassPropertyOffset(base, pawn_class, "Classless"); }, -1},
      {"a kind named exactly Property counts", [&] { return ClassPropertyOffset(base, actor, "Short"); }, 0x88},
      {"a kind ending in lower-case property does not",
       [&] { return ClassPropertyOffset(base, actor, "Odd"); }, -1},
      {"a function is no property", [&] { return ClassPropertyOffset(base, pawn_class, "Fire"); }, -1},
      {"names are case-sensitive", [&] { return ClassPropertyOffset(base, pawn_class, "health"); }, -1},
      {"a prefix is no match", [&] { return ClassPropertyOffset(base, pawn_class, "Heal"); }, -1},
      {"class 0", [&] { return ClassPropertyOffset(base, 0, "Health"); }, -1},

      {"int property", [&] { return opt(GetIntField(base, pawn, "Health")); }, -25},
      {"byte property reads 0 to 255", [&] { return opt(GetIntField(base, pawn, "Team")); }, 200},
      {"int read stops at the function", [&] { return opt(GetIntField(base, pawn, "Shared")); }, none},
      {"other kinds give nothing", [&] { return opt(GetIntField(base, pawn, "Owner")); }, none},
      {"a classless field gives nothing", [&] { return opt(GetIntField(base, pawn, "Classless")); }, none},
      {"missing int", [&] { return opt(GetIntField(base, pawn, "Nope")); }, none},

      {"bool read stops at the function", [&] { return GetBoolField(base, pawn, "bShared"); }, -1},
      {"bool read of a non-bool", [&] { return GetBoolField(base, pawn, "Health"); }, -1},
      {"own class decides first", [&] { return GetBoolField(base, pawn, "bHidden"); }, 0},
      {"two-bit mask: either bit counts", [&] { return GetBoolField(base, pawn, "bTwoBits"); }, 1},
      {"mask 0 reads clear", [&] { return GetBoolField(base, pawn, "bNoMask"); }, 0},
      {"bit test stops at the function", [&] { return BoolPropertySet(base, pawn, "bShared"); }, 0},
      {"bit test refuses two bits", [&] { return BoolPropertySet(base, pawn, "bTwoBits"); }, 0},

      {"IntField", [&] { return IntField(base, pawn, kHealthSlot, "Health"); }, -25},
      {"ObjectField", [&] { return ObjectField(base, pawn, kOwnerSlot, "Owner"); }, 0x90001234},
      {"IntField below 0x10000", [&] { return IntField(base, 0x8000, kHealthSlot, "Health"); }, INT32_MIN},
      {"ObjectField below 0x10000", [&] { return ObjectField(base, 0xFFFF, kOwnerSlot, "Owner"); }, 0},
      {"IntField missing", [&] { return IntField(base, pawn, kNoSuchSlot, "NoSuchInt"); }, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;
}

// The search goes on until it meets a bool with exactly one mask bit. From Pawn, "bShared" skips
// the function and ends at Actor's offset 0x68 with mask 0x2. When the supers run out, the answer
// is {-1, 0}.
TEST_F(Reflection, CachedBoolLooksPastSameNamedFieldsIntoTheSupers) {
  struct Case {
    const char* what;
    std::uint32_t cls;
    Slot slot;
    const char* name;
    BoolField want;
  } cases[] = {
      {"past a function into the super", pawn_class, kSharedSlot, "bShared", {0x68, 0x2}},
      {"past a two-bit mask of its own class", pawn_class, kHiddenSlot, "bHidden", {0x6C, 0x1}},
      {"a two-bit mask is no bool", actor, kTwoBitsSlot, "bTwoBits", {-1, 0}},
      {"class 0", 0, kHiddenSlot, "bHidden", {-1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(CachedBool(base, c.cls, c.slot, c.name), c.want) << c.what;
}

TEST_F(Reflection, SetBoolFieldWritesOneBitAndReportsItsOldState) {
  // This is the word that Actor's bShared would occupy in the pawn. Filling it with a pattern
  // makes a write that should have been refused visible in the snapshots below.
  std::uint32_t word = pawn + 0x68;
  g.Put<std::uint32_t>(word, 0xF0);
  std::uint32_t shared = g.Object(actor, "Actor_0");  // bShared is a bool here, not a function
  g.Put<std::uint32_t>(shared + 0x68, 0xF0);

  // The return value is the bit's state before the write. Setting mask 0x2 turns 0xF0 into 0xF2
  // and reports 0; setting it again reports 1 and changes nothing; clearing it gives 0xF0 back,
  // with the neighbouring bits intact.
  EXPECT_EQ(SetBoolField(base, shared, "bShared", true), 0);
  EXPECT_EQ(g.Get<std::uint32_t>(shared + 0x68), 0xF2u);
  EXPECT_EQ(SetBoolField(base, shared, "bShared", true), 1);
  EXPECT_TRUE(BoolPropertySet(base, shared, "bShared"));
  EXPECT_EQ(SetBoolField(base, shared, "bShared", false), 1);
  EXPECT_EQ(g.Get<std::uint32_t>(shared + 0x68), 0xF0u);
  EXPECT_FALSE(BoolPropertySet(base, shared, "bShared"));

  struct Refused {
    std::uint32_t object;
    const char* name;
  } refused[] = {{pawn, "bShared"}, {pawn, "bTwoBits"}, {pawn, "bNoMask"}, {pawn, "Health"}, {pawn, "Nope"}};
  for (const Refused& r : refused) {
    // The 0x40 bytes from 0x60 to 0x9F cover the words of all the fields tried here, so a refusal
    // is shown to write nothing at all, not just to return -1.
    std::vector<std::uint8_t> before = g.GetBytes(pawn + 0x60, 0x40);
    EXPECT_EQ(SetBoolField(base, r.object, r.name, true), -1) << r.name;
    EXPECT_EQ(g.GetBytes(pawn + 0x60, 0x40), before) << r.name;
  }
}

TEST_F(Reflection, ClassCachesRememberHitsAndMissesForTheRun) {
  // Growth is measured against the current size, so the test does not depend on what was cached
  // before it.
  std::size_t entries = testing::ClassOffsetCacheSize();
  EXPECT_EQ(CachedOffset(base, pawn_class, kLaterSlot, "Later"), -1);
  EXPECT_EQ(CachedOffset(base, pawn_class, kHealthSlot, "Health"), 0x60);
  EXPECT_EQ(CachedBool(base, pawn_class, kLaterSlot, "bLater"), (BoolField{-1, 0}));
  // Three lookups but two new entries: the bool is remembered elsewhere. The miss for "Later"
  // takes an entry just as the hit for "Health" does.
  EXPECT_EQ(testing::ClassOffsetCacheSize(), entries + 2);

  // The guest layout changes; the caches keep their first answers.
  g.Property(pawn_class, {.name = "Later", .offset = 0xB0});
  g.Property(pawn_class, {.name = "bLater", .kind = "BoolProperty", .offset = 0xB4, .mask = 0x8});
  g.Put<std::uint32_t>(health + kPropertyOffset, 0xC0);
  // The uncached lookup sees the new property at once, which proves that the -1 on the next line
  // comes from the cache.
  EXPECT_EQ(ClassPropertyOffset(base, pawn_class, "Later"), 0xB0);
  EXPECT_EQ(CachedOffset(base, pawn_class, kLaterSlot, "Later"), -1);
  EXPECT_EQ(CachedOffset(base, pawn_class, kHealthSlot, "Health"), 0x60);
  EXPECT_EQ(IntField(base, pawn, kLaterSlot, "Later"), INT32_MIN);
  EXPECT_EQ(CachedBool(base, pawn_class, kLaterSlot, "bLater"), (BoolField{-1, 0}));

  // The slot stands for the name: another class has its own entry.
  EXPECT_EQ(CachedOffset(base, actor, kHealthSlot, "Health"), 0xC0);

  // Objects below 0x10000 never reach the cache.
  entries = testing::ClassOffsetCacheSize();
  EXPECT_EQ(IntField(base, 0x8000, kOwnerSlot, "Owner"), INT32_MIN);
  EXPECT_EQ(ObjectField(base, 0x8000, kOwnerSlot, "Owner"), 0u);
  EXPECT_EQ(testing::ClassOffsetCacheSize(), entries);
}

TEST_F(Reflection, ClassOffsetCacheServesManyThreadsOneAnswer) {
  std::size_t entries = testing::ClassOffsetCacheSize();
  // Sized before the threads start, so each one writes its own element and the vector never moves
  // under them. The elements are read after all threads have joined.
  std::vector<std::int32_t> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = CachedOffset(base, controller_class, kHealthSlot, "Health"); });
  }
  for (auto& t : threads) t.join();
  for (std::int32_t offset : got) EXPECT_EQ(offset, 0x60);
  // Eight lookups of one class and slot must leave a single entry, whichever thread got there
  // first.
  EXPECT_EQ(testing::ClassOffsetCacheSize(), entries + 1);
}

TEST_F(Reflection, CallerOwnedCachesLookUpOnceAndLogTheFirstAnswer) {
  rex::testing::ScopedLogCapture capture;
  // kNotLookedUp is different from -1, so a cache can tell "not tried yet" from "tried and
  // absent". Without that, a miss would be searched for and logged on each call.
  std::atomic<int> ammo{kNotLookedUp}, missing{kNotLookedUp}, scale{kNotLookedUp};

  EXPECT_EQ(CachedLocalOffset(base, ammo, fire, "Ammo"), 12);
  EXPECT_EQ(CachedLocalOffset(base, missing, fire, "Nope"), -1);
  // Takes an object rather than a class and finds the property in the supers of its class: Scale
  // belongs to Actor, the object is a Pawn.
  EXPECT_EQ(CachedCanvasOffset(base, scale, pawn, "Scale"), 0x84);
  EXPECT_EQ(ammo.load(), 12);
  EXPECT_EQ(missing.load(), -1);

  // The missing name now exists, yet the caches keep their first answers, the -1 included.
  g.Property(fire, {.name = "Nope", .offset = 0x40});
  EXPECT_EQ(CachedLocalOffset(base, ammo, fire, "Ammo"), 12);
  EXPECT_EQ(CachedLocalOffset(base, missing, fire, "Nope"), -1);
  EXPECT_EQ(CachedCanvasOffset(base, scale, pawn, "Scale"), 0x84);

  // One line for each cache although each was used twice or more: the log is written on the first
  // lookup alone. Offsets are in decimal, so 0x84 appears as 132, and a miss shows as +-1.
  EXPECT_EQ(capture.sink().texts(),
            (std::vector<std::string>{"[Tolva active reload] Fire.Ammo at +12",
                                      "[Tolva active reload] Fire.Nope at +-1",
                                      "[Tolva active reload] Canvas.Scale at +132"}));
}

TEST_F(Reflection, FunctionLookupsAndParametersStopWhereTheRulesSay) {
  std::uint32_t frame = g.Frame(fire, pawn);
  std::uint32_t locals = g.Get<std::uint32_t>(frame + kFrameLocals);
  // Values are written at the offsets of the three parameters, 0, 4 and 8. SmallParam should read
  // the first as a signed integer, -3, and the byte 0xC8 as 200 without a sign.
  g.Put<std::int32_t>(locals + 0, -3);
  g.Put<std::uint8_t>(locals + 4, 0xC8);
  g.Put<std::uint32_t>(locals + 8, 0x90005678);

  struct Case {
    const char* what;
    std::function<std::int64_t()> got;
    std::int64_t want;
  };
  // FindClassFunction returns the class's own field whatever its kind and does not look in the
  // super. Here it supplies the address the inherited search must return as well, since the
  // fixture did not keep it.
  std::uint32_t shared_function = FindClassFunction(base, pawn_class, "Shared");
  // ParamOffset stops at the first field that is not a parameter, so "Late" gives -1 in spite of
  // its flag. LocalOffset walks all the fields, parameters included, and finds it at 20.
  // SmallParam returns object addresses as signed numbers, hence the cast.
  std::vector<Case> cases = {
      {"own function", [&] { return FindClassFunction(base, pawn_class, "Fire"); }, fire},
      {"own field of any kind", [&] { return FindClassFunction(base, pawn_class, "Armor") != 0; }, 1},
      {"not in the super", [&] { return FindClassFunction(base, pawn_class, "Health"); }, 0},
      {"class 0", [&] { return FindClassFunction(base, 0, "Fire"); }, 0},
      {"inherited: own first", [&] { return FindInheritedFunction(base, pawn_class, "Shared"); }, shared_function},
      {"inherited: from the super", [&] { return FindInheritedFunction(base, pawn_class, "Health"); }, health},
      {"inherited: class 0", [&] { return FindInheritedFunction(base, 0, "Fire"); }, 0},
      {"on the object's class", [&] { return FindControllerFunction(base, pawn, "Fire"); }, fire},
      {"object 0", [&] { return FindControllerFunction(base, 0, "Fire"); }, 0},
      {"object without a class", [&] { return FindControllerFunction(base, g.Object(0, "Loose"), "Fire"); }, 0},

      {"first parameter", [&] { return ParamOffset(base, fire, "Amount"); }, 0},
      {"byte parameter", [&] { return ParamOffset(base, fire, "Slot"); }, 4},
      {"a local is no parameter", [&] { return ParamOffset(base, fire, "Ammo"); }, -1},
      {"a flagged field after a local", [&] { return ParamOffset(base, fire, "Late"); }, -1},
      {"function 0", [&] { return ParamOffset(base, 0, "Amount"); }, -1},
      {"byte parameter's size", [&] { return ParamSize(base, fire, "Slot"); }, 1},
      {"missing parameter's size", [&] { return ParamSize(base, fire, "Ammo"); }, 0},
      {"small int parameter", [&] { return SmallParam(base, fire, frame, "Amount"); }, -3},
      {"small byte parameter", [&] { return SmallParam(base, fire, frame, "Slot"); }, 200},
      {"small object parameter", [&] { return SmallParam(base, fire, frame, "Target"); },
       static_cast<std::int32_t>(0x90005678)},
      {"small local is no parameter", [&] { return SmallParam(base, fire, frame, "Ammo"); }, -1},
      {"local offset of a local", [&] { return LocalOffset(base, fire, "Ammo"); }, 12},
      {"local offset of a parameter", [&] { return LocalOffset(base, fire, "Slot"); }, 4},
      {"local offset after the locals", [&] { return LocalOffset(base, fire, "Late"); }, 20},
      {"local offset, function 0", [&] { return LocalOffset(base, 0, "Ammo"); }, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;
}

// ClassIs compares whole names along the class and its supers, so a Pawn is also an Actor.
// WorldGame looks for the given text anywhere in the name of the game's class. Both are
// case-sensitive.
TEST_F(Reflection, ClassIsAndWorldGameMatchNamesExactlyAndBySubstring) {
  EXPECT_TRUE(ClassIs(base, pawn_class, "Pawn"));
  EXPECT_TRUE(ClassIs(base, pawn_class, "Actor"));
  EXPECT_FALSE(ClassIs(base, pawn_class, "pawn"));
  EXPECT_FALSE(ClassIs(base, pawn_class, "Controller"));
  // Index 0 reads as "None", so a zeroed class would carry that name; the low address must be
  // refused before any name is compared.
  EXPECT_FALSE(ClassIs(base, 0x8000, "None"));

  // The game's class is DunPreGameLobbyGame. "PreGameLobbyGame" is part of it and an empty text
  // matches any class, but "PartyGame" does not occur in it.
  struct Case {
    const char* kind;
    std::uint32_t want;
  } cases[] = {
      {"PreGameLobbyGame", game}, {"", game}, {"DunPreGameLobbyGame", game},
      {"pregamelobbygame", 0},    {"PartyGame", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(WorldGame(base, player_input, c.kind), c.want) << c.kind;

  // An input without an owner: the path ends at its first step. The next two checks cut it at the
  // game and at the world.
  std::uint32_t orphan = g.Object(g.Class("PlayerInput"), "PlayerInput_1");
  EXPECT_EQ(WorldGame(base, orphan, ""), 0u);
  g.Put<std::uint32_t>(world + 0xA0, 0);
  EXPECT_EQ(WorldGame(base, player_input, ""), 0u);
  std::uint32_t pawn_input = g.Object(g.Class("PlayerInput"), "PlayerInput_2", pawn);  // no WorldInfo value
  EXPECT_EQ(WorldGame(base, pawn_input, ""), 0u);
}

TEST_F(Reflection, GuestStringsAndTextsAreCappedAndPrintable) {
  // Longer than the 256 characters a guest string is cut to.
  std::u16string three_hundred(300, u'a');
  // The count includes the terminator, so a count of 1 is an empty string that still has a buffer.
  // The next one is the opposite case: a count of 5 with no character pointer.
  std::uint32_t count_one = g.Alloc(12);
  g.Put<std::uint32_t>(count_one, g.Alloc(2));
  g.Put<std::uint32_t>(count_one + 4, 1);
  std::uint32_t no_chars = g.Alloc(12);
  g.Put<std::uint32_t>(no_chars + 4, 5);
  struct StringCase {
    std::uint32_t address;
    std::string want;
  } strings[] = {
      {g.FString("PlayerName"), "PlayerName"},
      {g.FString(std::u16string_view(three_hundred)), std::string(256, 'a')},
      {g.FString(std::u16string_view(u"na\u00EFve\u0000x", 7)), std::string("na?ve\0x", 7)},
      {count_one, ""},
      {no_chars, ""},
      {0, ""},
  };
  for (const StringCase& c : strings) EXPECT_EQ(FStringText(base, c.address), c.want) << c.want;

  // Bytes that cannot be printed turn into dots: 0x01 gives "Hi.!".
  std::uint32_t narrow = g.Alloc(16);
  g.PutBytes(narrow, std::vector<std::uint8_t>{'H', 'i', 0x01, '!', 0});
  std::uint32_t wide = g.Alloc(16);
  // The same text in two-byte units, high byte first. The third unit is 0x0121, one character
  // outside the printable range, and so it becomes one dot.
  g.PutBytes(wide, std::vector<std::uint8_t>{0, 'H', 0, 'i', 0x01, '!', 0, 0});
  std::uint32_t even = g.Alloc(16);
  g.PutBytes(even, std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 0, 0});  // "ABCD" narrow, "??" wide
  // 600 characters with a cap of 400; the reader has to stop by itself before it reaches the end
  // of the text.
  std::uint32_t long_text = g.Alloc(1000);
  g.PutBytes(long_text, std::vector<std::uint8_t>(600, 'z'));
  // The last three addresses try the limits: just below 0x40000000, 0xA0000000 itself and the byte
  // before it. All of them give an empty text.
  struct TextCase {
    std::uint32_t address;
    std::string want;
  } texts[] = {
      {narrow, "Hi.!"},
      {wide, "Hi."},
      {even, "ABCD"},
      {long_text, std::string(400, 'z')},
      {0x3FFFFFFF, ""},
      {0xA0000000, ""},
      {0x9FFFFFFF, ""},
  };
  for (const TextCase& c : texts) EXPECT_EQ(GuestText(base, c.address), c.want) << std::hex << c.address;
}

TEST_F(Reflection, TextHelpersWorkByteForByte) {
  EXPECT_EQ(Utf16("Ab~"), u"Ab~");
  // Each byte becomes one unit with no UTF-8 decoding: C3 A9 gives the two units 00C3 and 00A9,
  // not a single accented letter.
  EXPECT_EQ(Utf16(std::string("\xC3\xA9", 2)), std::u16string(u"\u00C3\u00A9"));
  EXPECT_EQ(Lower("MixedCASE_09"), "mixedcase_09");

  // Items are the exact pieces between commas, with no trimming: "a, b" holds "a" and " b" but not
  // "b". An empty list or a trailing comma yields an empty item, so the empty name is found there.
  struct Case {
    const char* list;
    const char* name;
    bool want;
  } cases[] = {
      {"a,b,c", "b", true},    {"a,b,c", "c", true},       {"a,,b", "", true},
      {"", "", true},          {"", "a", false},           {"HandleMenuSelection", "Handle", false},
      {"a, b", "b", false},    {"a, b", " b", true},       {"a,b,", "", true},
      {"Ab", "ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(InList(c.list, c.name), c.want) << c.list << " / " << c.name;
}

// Each part plants bad counts or addresses and expects the usual not-found value, or a length
// within the cap where the bytes read are not defined. A helper that trusted the guest's numbers
// would crash or run on.
TEST_F(Reflection, HostileGuestDataGivesTheNotFoundValues) {
  // Counts far past their caps, tables near the top of the address space.
  g.Put<std::uint32_t>(kNameTableEntries, 0xFFFFFFF0);
  g.Put<std::uint32_t>(kNameTableCount, 0xFFFFFFFF);
  EXPECT_LE(NameText(base, 3).size(), kMaxNameChars);
  EXPECT_LE(NameText(base, 0xFFFFFFFE).size(), kMaxNameChars);
  EXPECT_FALSE(NameTextIs(base, 3, std::string(kMaxNameChars + 1, 'x')));
  g.Put<std::uint32_t>(kNameTableEntries, g.name_entries());
  // The table address is good again but the count is still far too large, so index 0x7FFFFFF0
  // passes the count check and must be stopped by something else.
  g.Put<std::uint32_t>(kNameTableCount, 0x7FFFFFFF);
  EXPECT_EQ(NameText(base, 0x7FFFFFF0), "");
  // The true count is needed from here on, because the lookups below compare real names.
  g.Put<std::uint32_t>(kNameTableCount, g.name_count());

  std::uint32_t wild = g.Alloc(12);
  g.Put<std::uint32_t>(wild, 0xFFFFFFFE);
  g.Put<std::uint32_t>(wild + 4, 0xFFFFFFFF);
  EXPECT_LE(FStringText(base, wild).size(), kMaxFStringChars);
  EXPECT_LE(GuestText(base, 0x9FFFFFF0).size(), kMaxGuestTextUnits);

  // Objects, classes and fields pointing at untouched or wrapping addresses.
  std::uint32_t stray = g.Object(0xDEADBEEF, "Stray");
  // The super and the list of fields both point close to the top of the address space, where
  // adding a field offset wraps around. Searches must end there and not loop.
  std::uint32_t bad_class = g.Class("Bad", 0xFFFFFFF8);
  g.Put<std::uint32_t>(bad_class + kStructChildren, 0xFFFFFFFC);
  std::uint32_t broken = g.Object(bad_class, "Broken");
  std::uint32_t wrapping = g.Property(pawn_class, {.name = "Wrapping", .offset = 0xFFFFFFF0});
  g.Put<std::uint32_t>(wrapping + kPropertyElementSize, 0xFFFFFFFF);

  // Mixes absent, low and unmapped-looking addresses with real objects whose class is bad, so both
  // the object and the class checks are reached.
  for (std::uint32_t object : {0u, 1u, 0xFFFFu, 0x7FFFFFF0u, 0xFFFFFFFFu, stray, broken}) {
    SCOPED_TRACE(object);
    EXPECT_EQ(GetIntField(base, object, "Health"), std::nullopt);
    EXPECT_EQ(GetBoolField(base, object, "bHidden"), -1);
    // The write helper has to refuse just as the readers do; a write through a bad address would
    // damage unrelated memory.
    EXPECT_EQ(SetBoolField(base, object, "bHidden", true), -1);
    EXPECT_FALSE(BoolPropertySet(base, object, "bHidden"));
    EXPECT_EQ(ObjectField(base, object, kOwnerSlot, "Owner"), 0u);
    EXPECT_EQ(IntField(base, object, kHealthSlot, "Health"), INT32_MIN);
    EXPECT_EQ(FindControllerFunction(base, object, "Fire"), 0u);
    EXPECT_EQ(WorldGame(base, object, ""), 0u);
  }
  for (std::uint32_t cls : {0u, 0xFFFFFFFFu, 0xDEADBEEFu, bad_class}) {
    SCOPED_TRACE(cls);
    EXPECT_EQ(ClassPropertyOffset(base, cls, "Health"), -1);
    EXPECT_EQ(FindInheritedFunction(base, cls, "Fire"), 0u);
    EXPECT_EQ(CachedBool(base, cls, kHiddenSlot, "bHidden"), (BoolField{-1, 0}));
    EXPECT_FALSE(ClassIs(base, cls, "Pawn"));
  }
  // The frame address is wild as well, so SmallParam must give -1 without relying on the frame.
  for (std::uint32_t function : {0u, 0xFFFFFFFFu, 0x9FFFFFF0u}) {
    EXPECT_EQ(ParamOffset(base, function, "Amount"), -1);
    EXPECT_EQ(LocalOffset(base, function, "Ammo"), -1);
    EXPECT_EQ(SmallParam(base, function, 0xFFFFFFF0, "Amount"), -1);
  }
  // A field whose offset wraps the address space reads without faulting.
  std::uint32_t wrapping_pawn = g.Object(pawn_class, "Pawn_1");
  // In 32-bit arithmetic adding 0xFFFFFFF0 is the same as subtracting 16, so the read lands just
  // before the object. What it finds there is not defined, and the test asks only that a value
  // comes back.
  EXPECT_TRUE(GetIntField(base, wrapping_pawn, "Wrapping").has_value());
}

}  // namespace
}  // namespace tolva::script
