/*
 * Drives the patch builder over a small hand-made package and compares the records and raw object
 * bytes it makes with ones worked out by hand. The offsets follow one layout: the net index at 0,
 * the None name at 4 and the next field at 12. A property then has its flags at 20 and its first
 * reference at 28; a function or state has its first child at 20, its code length at 28 and its
 * code at 32. Numbers are big-endian. A test that changes the game after set-up must call Make
 * again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game_fixture.h"
#include "patch/builder.h"

namespace tolva::dlc {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testing::Game;

// Turns a refusal into a string, so that one comparison covers both the failure and its exact
// wording. Only FormatError is caught; another exception escapes and fails the test. The text "no
// error" stands for success, which lets tables mix good and bad cases.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what;
  }
  return "no error";
}

// The high word comes first. Both halves pass through an unsigned 32-bit type before they are
// widened: a low word of 0x80000000 loaded as a negative number would otherwise extend its sign
// and fill the whole high half with ones.
std::uint64_t U64At(const Bytes& b, std::size_t at) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(LoadI32(b, at))) << 32) |
         static_cast<std::uint32_t>(LoadI32(b, at + 4));
}

// Object references are one-based, so E() is the last reference of the package and E() + 1 is the
// first object the builder adds. Names are zero-based, so N() itself is the index of the first
// added name. The packages are declared before the builder, so they are destroyed after it.
class BuilderTest : public ::testing::Test {
 protected:
  // Takes a fresh snapshot of game_ and starts an empty patch. Loops over failing cases call it
  // each time, so that objects added before one case failed cannot shift the numbers or the
  // outcome of the next.
  void Make() {
    pkg_ = std::make_unique<Package>(game_.Build());
    engine_ = std::make_unique<Package>(testing::EnginePackage());
    builder_ = std::make_unique<Builder>(*pkg_, *engine_, "DunGame");
  }
  void SetUp() override { Make(); }
  std::int32_t E() const { return static_cast<std::int32_t>(pkg_->exports().size()); }
  std::int32_t N() const { return static_cast<std::int32_t>(pkg_->names().size()); }
  const Bytes& BlobOf(std::int32_t ref) { return builder_->Blob(ref); }

  Game game_;
  std::unique_ptr<Package> pkg_;
  std::unique_ptr<Package> engine_;
  std::unique_ptr<Builder> builder_;
};

TEST(BuilderConstruction, RefusesAPackageWithoutNone) {
  ue3::testing::PackageBuilder b;
  b.N("Other");
  const Package pkg(b.Build());
  EXPECT_EQ(ErrorOf([&] { Builder(pkg, pkg, "DunGame"); }), "DunGame has no None name");
}

TEST(LoadStore, RefuseOffsetsPastTheEnd) {
  Bytes b(6);
  // In six bytes, offset 2 is the last place where four bytes fit: they fill 2 to 5. Offset 7 is
  // tried as well because it lies beyond the size itself, where an unsigned "size minus offset"
  // would wrap to a huge number and let the access through.
  StoreI32(b, 2, -2);
  EXPECT_EQ(LoadI32(b, 2), -2);
  EXPECT_EQ(ErrorOf([&] { LoadI32(b, 3); }), "data ends early");
  EXPECT_EQ(ErrorOf([&] { StoreI32(b, 7, 1); }), "data ends early");
}

TEST_F(BuilderTest, NameIndexAppendsEachNewNameOnce) {
  EXPECT_EQ(builder_->NameIndex("Health"), pkg_->NameIndex("Health"));
  // New names are numbered on from the package's own, in the order of first use. Asking for Fresh
  // again after Second must give the first index back and not a third entry.
  EXPECT_EQ(builder_->NameIndex("Fresh"), N());
  EXPECT_EQ(builder_->NameIndex("Second"), N() + 1);
  EXPECT_EQ(builder_->NameIndex("Fresh"), N());
  EXPECT_THAT(builder_->patch().names, ElementsAre("Fresh", "Second"));
}

TEST_F(BuilderTest, RefResolvesPackageObjectsImportsAndNewExports) {
  // The package prefix is optional for an object the package already holds, and an import is found
  // by its own package's name. The error repeats the path as it was given.
  EXPECT_EQ(builder_->Ref("DunGame.DunPawn.Health"), game_.health);
  EXPECT_EQ(builder_->Ref("DunPawn.Health"), game_.health);
  EXPECT_EQ(builder_->Ref("Core.IntProperty"), game_.int_prop);
  EXPECT_EQ(ErrorOf([&] { builder_->Ref("DunPawn.Missing"); }), "DunPawn.Missing is not in DunGame");

  // A new export shadows the package's own object only through the package prefix.
  const std::int32_t shadow = builder_->Add("Health", game_.int_prop, game_.pawn, 0, 0, 0);
  EXPECT_EQ(shadow, E() + 1);
  EXPECT_EQ(builder_->Ref("DunGame.DunPawn.Health"), shadow);
  EXPECT_EQ(builder_->Ref("DunPawn.Health"), game_.health);

  const std::int32_t cls = builder_->Add("NewThing", 0, 0, 0, 0, 0);
  const std::int32_t prop = builder_->Add("Speed", game_.float_prop, cls, 0, 0, 0);
  EXPECT_EQ(cls, E() + 2);
  // The path is followed through an outer that is itself new in the patch. Without the package
  // prefix new exports are not searched, so the short form fails even though the object exists.
  EXPECT_EQ(builder_->Ref("DunGame.NewThing.Speed"), prop);
  EXPECT_EQ(ErrorOf([&] { builder_->Ref("NewThing.Speed"); }), "NewThing.Speed is not in DunGame");
  // Blobs and exports run in parallel: entry k of one belongs to entry k of the other, so they
  // must have the same length.
  EXPECT_EQ(builder_->blobs().size(), builder_->patch().exports.size());
}

TEST_F(BuilderTest, IsAMatchesImportsBySuffixAndExportsExactly) {
  // This import is an object whose class is IntProperty, and it is added after set-up, hence the
  // second Make. "Property" matches it as the end of the class name, whereas Health, an export of
  // the same class, matches only the full name.
  const std::int32_t int_import = game_.b.Import("Core", "IntProperty", game_.core, "Loose");
  Make();
  EXPECT_TRUE(builder_->IsA(int_import, "Property"));
  EXPECT_TRUE(builder_->IsA(int_import, "IntProperty"));
  EXPECT_FALSE(builder_->IsA(game_.health, "Property"));
  EXPECT_TRUE(builder_->IsA(game_.health, "IntProperty"));
}

TEST_F(BuilderTest, LinkChainsNewFieldsOnly) {
  const std::int32_t a = builder_->Property(game_.pawn, "A", {"A", "IntProperty"});
  const std::int32_t b = builder_->Property(game_.pawn, "B", {"B", "IntProperty"});
  // A chain of one has nothing to point to, so the next field stays 0. With two, the first gets
  // the second's reference and the last keeps its 0, which ends the chain.
  builder_->Link({a});
  EXPECT_EQ(LoadI32(BlobOf(a), 12), 0);
  builder_->Link({a, b});
  EXPECT_EQ(LoadI32(BlobOf(a), 12), b);
  EXPECT_EQ(LoadI32(BlobOf(b), 12), 0);
  // Linking writes into a field's blob, and only objects made by the patch have one. Health
  // belongs to the package, so it cannot be relinked.
  EXPECT_EQ(ErrorOf([&] { builder_->Link({game_.health, a}); }),
            "object 3 is not new in the patch");
}

TEST_F(BuilderTest, ChainAndFieldsOfFollowTheFieldChain) {
  EXPECT_THAT(builder_->Chain(game_.fire), ElementsAre(game_.amount, game_.temp));
  EXPECT_THAT(builder_->FieldsOf(game_.fire),
              ElementsAre(Pair("Amount", game_.amount), Pair("Temp", game_.temp)));
  EXPECT_TRUE(builder_->Chain(game_.plain).empty());
}

TEST_F(BuilderTest, ChainRefusesACycleAndAChainLeavingTheExports) {
  // Temp is the last field of Fire, and its next field is overwritten in three ways: back to
  // Amount, which makes a loop, to an import, and to a reference past the last export. Without the
  // check the first would never end and the last would read outside the table. The message names
  // the function that owns the chain, not the damaged field.
  for (std::int32_t bad : {game_.amount, -1, 999}) {
    Game g;
    g.b.exports[static_cast<std::size_t>(g.temp - 1)].data = testing::FieldData(g.none, bad, 0);
    const Package pkg(g.Build());
    const Builder b(pkg, pkg, "DunGame");
    EXPECT_EQ(ErrorOf([&] { b.Chain(g.fire); }), "DunPawn.Fire has a broken field chain") << bad;
  }
}

TEST_F(BuilderTest, ImportComponentsListsTheEngineDefaultsTemplates) {
  EXPECT_THAT(builder_->ImportComponents("Engine.Actor"), ElementsAre(Pair("Mesh0", game_.mesh0)));
  // The class may be given with or without its package. A class for which no templates are found
  // gives an empty list and not an error.
  EXPECT_THAT(builder_->ImportComponents("Actor"), ElementsAre(Pair("Mesh0", game_.mesh0)));
  EXPECT_TRUE(builder_->ImportComponents("Engine.Pawn").empty());
}

TEST_F(BuilderTest, PropertyWritesEachKind) {
  struct Case {
    Prop prop;
    std::vector<std::int32_t> refs;
  };
  const Case cases[] = {
      {{"I", "IntProperty", 1}, {}},
      {{"F", "FloatProperty", 0x2000}, {}},
      {Object("O", 0, "DunGame.DunPawn"), {game_.pawn}},
      {Component("C", "Engine.StaticMeshComponent"), {game_.mesh_cls}},
      {{"S", "StructProperty", 0, {"DunPawn.BodyStance"}}, {game_.body_stance}},
      {{"K", "ClassProperty", 0, {"Core.IntProperty", "DunPawn"}}, {game_.int_prop, game_.pawn}},
  };
  // Each new object takes the next free net index after the package's own. The builder is kept for
  // the whole loop, so the expected index has to count up along with it.
  std::int32_t net = testing::kNetCount;
  for (const Case& c : cases) {
    const std::int32_t ref = builder_->Property(game_.pawn, c.prop.name, c.prop);
    ue3::Writer want;
    want.I32(net++);
    // A name takes two words, its index and a number, so None is followed by a zero. The next zero
    // is the next field, which stays unset until the property is linked.
    want.I32(game_.none);
    want.I32(0);
    want.I32(0);
    want.I32(1);
    want.U64(c.prop.flags);
    // The trailing references depend on the kind: none for int and float, one for object,
    // component and struct, two for a class property.
    for (std::int32_t r : c.refs) want.I32(r);
    EXPECT_EQ(BlobOf(ref), want.b) << c.prop.name;
    EXPECT_EQ(builder_->patch().exports.back().outer, game_.pawn);
    EXPECT_EQ(builder_->patch().exports.back().flags, RF_PUBLIC_LOADED);
  }
}

TEST_F(BuilderTest, ArrayPropertyMakesItsElementFirst) {
  const std::int32_t arr = builder_->Property(game_.pawn, "List", Array("List", 0, {"x", "IntProperty"}));
  const auto& ex = builder_->patch().exports;
  ASSERT_EQ(ex.size(), 2u);
  // The element is written first, as E() + 1, but its outer must already name the array, which
  // only becomes E() + 2 afterwards. The array then refers back to the element at offset 28. The
  // element also takes the array's name in place of its own "x".
  EXPECT_EQ(arr, E() + 2);
  EXPECT_EQ(ex[0].name, "List");
  EXPECT_EQ(ex[0].outer, arr);
  EXPECT_EQ(ex[1].outer, game_.pawn);
  EXPECT_EQ(ex[1].cls, game_.array_prop);
  EXPECT_EQ(LoadI32(BlobOf(E() + 1), 0), testing::kNetCount);
  EXPECT_EQ(LoadI32(BlobOf(arr), 0), testing::kNetCount + 1);
  // The constructor flag is added to the array alone, although the record asked for no flags; its
  // int element stays at 0.
  EXPECT_EQ(U64At(BlobOf(arr), 20), CPF_NEED_CTOR_LINK);
  EXPECT_EQ(U64At(BlobOf(E() + 1), 20), 0u);
  EXPECT_EQ(LoadI32(BlobOf(arr), 28), E() + 1);
}

TEST_F(BuilderTest, PropertyRefusesRecordsItCannotBuild) {
  struct Case {
    Prop prop;
    std::string want;
  };
  // An array within an array is refused because the inner one needs two objects of its own, so the
  // outer array would no longer get the number its element was told to expect. StrProperty fails
  // differently from NameProperty: the kind is accepted, but this package has no import for its
  // class.
  const Case cases[] = {
      {Array("AA", 0, Array("AB", 0, {"x", "IntProperty"})), "array property out of order"},
      {{"Bare", "ArrayProperty"}, "array property Bare needs exactly one element"},
      {{"N", "NameProperty"}, "unknown property kind NameProperty"},
      {{"S", "StrProperty"}, "Core.StrProperty is not in DunGame"},
      {{"K", "ClassProperty", 0, {"Core.IntProperty"}}, "property K (ClassProperty) names too few classes"},
      {{"O", "ObjectProperty"}, "property O (ObjectProperty) names too few classes"},
  };
  for (const Case& c : cases) {
    Make();
    EXPECT_EQ(ErrorOf([&] { builder_->Property(game_.pawn, c.prop.name, c.prop); }), c.want);
  }
}

TEST_F(BuilderTest, MemberGoesInFrontOfTheClassFields) {
  builder_->Member("DunPawn", Array("Extra", 1, {"x", "IntProperty"}));
  // The array comes after its element, so it is the second new object. It points on to Health, the
  // class's first field until now, which keeps the existing fields reachable behind it.
  const std::int32_t arr = E() + 2;
  EXPECT_EQ(LoadI32(BlobOf(arr), 12), game_.health);
  EXPECT_EQ(LoadI32(BlobOf(arr), 16), 0);
  EXPECT_EQ(U64At(BlobOf(arr), 20), 1u);
  EXPECT_EQ(ErrorOf([&] { builder_->Member("Nobody", {"x", "IntProperty"}); }), "no class Nobody");
}

TEST_F(BuilderTest, TaggedWritesEachDefaultKind) {
  // Returns only the value part of a tag. The size at offset 16 counts the value alone, so the
  // last that many bytes are the value, whatever extra header a kind has.
  auto value_of = [&](const DefaultTag& t) {
    const Bytes tag = builder_->Tagged(t);
    const std::uint32_t size = static_cast<std::uint32_t>(LoadI32(tag, 16));
    return Bytes(tag.end() - size, tag.end());
  };
  const std::int32_t none = game_.none;
  DefaultTag boolean{DefaultTag::kBool, "bOn", 0, true};
  const Bytes b = builder_->Tagged(boolean);
  // A bool is checked as a whole tag because its value is outside the size: 24 bytes of header
  // with a size of 0, then one byte for true or false.
  EXPECT_EQ(b.size(), 25u);
  EXPECT_EQ(LoadI32(b, 16), 0);
  EXPECT_EQ(b.back(), 1);
  // An empty array is still written as a count of zero. A struct whose member list is empty is
  // just the None name that ends each member list, eight bytes in all. A struct with no member
  // list at all is an error instead, as the last check here shows.
  EXPECT_EQ(value_of({DefaultTag::kStructs, "L"}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(value_of({DefaultTag::kStruct, "S", 0, false, "BodyStance", "", {{}}}),
            (Bytes{0, 0, 0, static_cast<std::uint8_t>(none), 0, 0, 0, 0}));
  EXPECT_EQ(value_of({DefaultTag::kStr, "T"}), (Bytes{0, 0, 0, 1, 0}));
  EXPECT_EQ(value_of({DefaultTag::kFloat, "F", 1.5f}), (Bytes{0x3F, 0xC0, 0, 0}));
  EXPECT_EQ(ErrorOf([&] { builder_->Tagged({DefaultTag::kStruct, "S", 0, false, "BodyStance"}); }),
            "struct default S has no values");

  // An enum tag carries its enumeration's name in the header.
  const Bytes e = builder_->Tagged({DefaultTag::kEnum, "Slot", 0, false, "EBodyStance", "BS_FullBody"});
  // The header is 24 bytes: name 8, type 8, size 4 and index 4. The enumeration's name adds 8 and
  // the value, also stored as a name, another 8.
  EXPECT_EQ(e.size(), 24u + 8u + 8u);
  EXPECT_EQ(LoadI32(e, 24), builder_->NameIndex("EBodyStance"));
  EXPECT_EQ(LoadI32(e, 32), builder_->NameIndex("BS_FullBody"));
}

TEST_F(BuilderTest, StanceNestsStructArrayAndMembers) {
  const DefaultTag s = Stance("BS_Jump", "Emerge_Burst_fall");
  // The outer list holds one entry per struct and the inner one that struct's members. A stance is
  // thus one struct with a single array member, whose only element has an enum and a name.
  ASSERT_EQ(s.structs.size(), 1u);
  ASSERT_EQ(s.structs[0].size(), 1u);
  const DefaultTag& arr = s.structs[0][0];
  EXPECT_EQ(arr.kind, DefaultTag::kStructs);
  ASSERT_EQ(arr.structs.size(), 1u);
  ASSERT_EQ(arr.structs[0].size(), 2u);
  EXPECT_EQ(arr.structs[0][0].value, "BS_FullBody");
  EXPECT_EQ(arr.structs[0][1].value, "Emerge_Burst_fall");
  // struct header 32 + (array tag 24 + count 4 + enum 40 + name 32 + None 8) + None 8
  EXPECT_EQ(builder_->Tagged(s).size(), 32u + 24u + 4u + 40u + 32u + 8u + 8u);
  EXPECT_TRUE(Local("x", "IntProperty", "").extra.empty());
  EXPECT_EQ(Component("c", "K").flags, COMPONENT_FLAGS);
}

TEST_F(BuilderTest, TagRewritesAnExistingTagWithANewValue) {
  const Bytes data = pkg_->Data(game_.default_pawn);
  // Parsing starts at 4 to step over the net index. The second tag is Health.
  const auto tags = ue3::ParseTags(*pkg_, data, 4, nullptr);
  ue3::Writer w;
  builder_->Tag(w, tags[1], Bytes{1, 2});
  ue3::Writer want;
  want.I32(pkg_->NameIndex("Health"));
  want.I32(0);
  want.I32(pkg_->NameIndex("IntProperty"));
  want.I32(0);
  // The size comes from the new bytes, two here, and not from the old tag. The name and type are
  // carried over, and the value is copied as given without checking that it suits the type.
  want.I32(2);
  want.I32(0);
  want.Raw({1, 2});
  EXPECT_EQ(w.b, want.b);
}

TEST_F(BuilderTest, EnumInsertsBeforeOneOfTheLastTwoValues) {
  struct Case {
    std::string owner, name, before;
    std::vector<std::string> added;
    std::vector<std::string> want;
    std::string error;
  };
  // The enum holds A, B and M. New values may go in front of B or M, but A is third from the end
  // and is refused. Adding B, which is already there, is refused with the same message. An empty
  // list of additions is allowed and still records the enum unchanged.
  const Case cases[] = {
      {"DunPawn", "EStance", "B", {"C", "D"}, {"A", "C", "D", "B", "M"}, ""},
      {"DunPawn", "EStance", "M", {"C", "D"}, {"A", "B", "C", "D", "M"}, ""},
      {"DunPawn", "EStance", "M", {}, {"A", "B", "M"}, ""},
      {"DunPawn", "EStance", "A", {"C"}, {}, "DunPawn.EStance does not end with A as expected"},
      {"DunPawn", "EStance", "M", {"B"}, {}, "DunPawn.EStance does not end with M as expected"},
      {"DunPawn", "Health", "M", {"C"}, {}, "DunPawn.Health is not an enum of DunGame"},
      {"DunPawn", "ENone", "M", {"C"}, {}, "DunPawn.ENone is not an enum of DunGame"},
  };
  for (const Case& c : cases) {
    Make();
    const EnumShape e{c.owner, c.name, c.before, c.added};
    EXPECT_EQ(ErrorOf([&] { builder_->Enum(e); }), c.error.empty() ? "no error" : c.error);
    if (!c.error.empty()) {
      EXPECT_TRUE(builder_->patch().enums.empty());
      continue;
    }
    ASSERT_EQ(builder_->patch().enums.size(), 1u);
    EXPECT_EQ(builder_->patch().enums[0].values, c.want);
    EXPECT_EQ(builder_->patch().enums[0].path, "DunGame.DunPawn:EStance");
    EXPECT_EQ(builder_->patch().enums[0].name, "EStance");
  }
}

TEST_F(BuilderTest, EnumRefusesADamagedValueCount) {
  // The cut is made in the fixture's export, so the package has to be built again to see it. The
  // values then run past the end of the data, and the read must stop with an error.
  game_.b.exports[static_cast<std::size_t>(game_.stance_enum - 1)].data.resize(20);
  Make();
  EXPECT_EQ(ErrorOf([&] { builder_->DiscEnumValues({"DunPawn", "EStance"}); }), "data ends early");
}

TEST_F(BuilderTest, EditDefaultAppendsToAnArrayAndCopiesTheRest) {
  builder_->EditDefault({"DunPawn", {{"Weapons", {"DunPawn.EStance", "Core.Enum"}}}});
  ASSERT_EQ(builder_->patch().defaults.size(), 1u);
  const auto& [name, out] = builder_->patch().defaults[0];
  EXPECT_EQ(name, "Default__DunPawn");
  const Bytes in = pkg_->Data(game_.default_pawn);
  EXPECT_EQ(out.size(), in.size() + 8);
  EXPECT_EQ(LoadI32(out, 0), 42);
  // The Weapons tag starts at 4, so its size is at 20, its count at 28 and its elements from 32.
  // Three old elements fill 32 to 43 and the two new ones go to 44 and 48. The size covers the
  // count too: 4 + 5 * 4 = 24.
  EXPECT_EQ(LoadI32(out, 20), 24);  // the tag's size
  EXPECT_EQ(LoadI32(out, 28), 5);   // the count
  EXPECT_EQ(LoadI32(out, 44), game_.stance_enum);
  EXPECT_EQ(LoadI32(out, 48), game_.enum_cls);
  // The Health tag, None and the trailer follow unchanged.
  EXPECT_EQ(Bytes(out.begin() + 52, out.end()), Bytes(in.begin() + 44, in.end()));
}

TEST_F(BuilderTest, EditDefaultRefusesWhatItCannotEdit) {
  struct Case {
    DefaultEdit edit;
    std::string want;
  };
  // An edit is all or nothing. In the third case Weapons could be extended, but Armour is not in
  // the default object, so no default is recorded at all.
  const Case cases[] = {
      {{"Nobody", {}}, "no default object for Nobody"},
      {{"DunPawn", {{"Health", {"DunPawn"}}}}, "DunPawn.Health is not an array"},
      {{"DunPawn", {{"Weapons", {"DunPawn"}}, {"Armour", {"DunPawn"}}}},
       "Default__DunPawn lacks an array to edit"},
      {{"DunPawn", {{"Weapons", {"DunPawn.Missing"}}}}, "DunPawn.Missing is not in DunGame"},
  };
  for (const Case& c : cases) {
    Make();
    EXPECT_EQ(ErrorOf([&] { builder_->EditDefault(c.edit); }), c.want);
    EXPECT_TRUE(builder_->patch().defaults.empty());
  }
}

TEST_F(BuilderTest, EditDefaultRefusesAnArrayWhoseCountDisagrees) {
  // The tag's 16 bytes hold the count and three references, so only a count of 3 agrees with it.
  // Besides a low and a negative count, 0x40000001 is tried because four times that number wraps
  // to 4 in 32 bits.
  for (std::int32_t count : {2, -1, 0x40000001}) {
    Game g;
    Bytes& d = g.b.exports[static_cast<std::size_t>(g.default_pawn - 1)].data;
    StoreI32(d, 28, count);
    const Package pkg(g.Build());
    Builder b(pkg, pkg, "DunGame");
    EXPECT_EQ(ErrorOf([&] { b.EditDefault({"DunPawn", {{"Weapons", {"DunPawn"}}}}); }),
              "DunPawn.Weapons is not an array of objects")
        << count;
  }
}

TEST_F(BuilderTest, ExistingStateWithoutFunctionsStopsAndEnds) {
  builder_->ExistingState({"DunPawn", "Flying", {}});
  const Bytes& s = BlobOf(E() + 1);
  ue3::Writer want;
  want.I32(testing::kNetCount);
  want.I32(game_.none);
  want.I32(0);
  // The new state goes in front of the class's existing fields, so its next field is the old first
  // child, Health.
  want.I32(game_.health);
  want.I32(0);
  want.I32(0);
  // The two words are the code's lengths, both 2 for the stop and end tokens that follow.
  want.U32(2);
  want.U32(2);
  want.Raw({bytecode::EX_STOP, bytecode::EX_END_OF_SCRIPT});
  want.U32(0);
  want.U16(0xFFFF);
  want.U32(0);
  want.U32(0);
  EXPECT_EQ(s, want.b);
  EXPECT_EQ(builder_->patch().exports[0].cls, game_.state);
  EXPECT_EQ(builder_->patch().exports[0].outer, game_.pawn);
  EXPECT_EQ(ErrorOf([&] { builder_->ExistingState({"Nobody", "S", {}}); }), "no class Nobody");
}

TEST_F(BuilderTest, ExistingStateMapsItsFunctionsInOrder) {
  const FunctionShape f1{"", "Tick", "DunPawn.Fire", {}, {Body::kEmpty}, ""};
  const FunctionShape f2{"", "Land", "DunPawn.Fire", {}, {Body::kEmpty}, ""};
  builder_->ExistingState({"DunPawn", "Flying", {f1, f2}});
  const std::int32_t state = E() + 1;
  const Bytes& s = BlobOf(state);
  // The state is numbered before its functions but gets its net index after them, so the two
  // orders differ: object E() + 1 has the highest net index of the three.
  EXPECT_EQ(LoadI32(s, 0), testing::kNetCount + 2);  // after both functions
  EXPECT_EQ(LoadI32(s, 20), E() + 2);
  EXPECT_EQ(LoadI32(BlobOf(E() + 2), 12), E() + 3);
  EXPECT_EQ(LoadI32(BlobOf(E() + 3), 12), 0);
  // The function map follows the code: 32 bytes of header, 2 of code, then fields of 4, 2 and 4
  // bytes, which puts the count at 44. Each entry is a two-word name and a reference, 12 bytes, so
  // the references are at map + 12 and map + 24.
  const std::size_t map = 32 + 2 + 4 + 2 + 4;
  EXPECT_EQ(LoadI32(s, map), 2);
  EXPECT_EQ(LoadI32(s, map + 4), builder_->NameIndex("Tick"));
  EXPECT_EQ(LoadI32(s, map + 12), E() + 2);
  EXPECT_EQ(LoadI32(s, map + 16), builder_->NameIndex("Land"));
  EXPECT_EQ(LoadI32(s, map + 24), E() + 3);
}

TEST_F(BuilderTest, FunctionTakesItsModelsTrailerAndClearsNativeAndFinal) {
  const FunctionShape f{"DunPawn", "Idle", "DunPawn.Fire", {}, {Body::kEmpty}, ""};
  // An owner of 0 means that the class named in the record owns the function, and the function is
  // put in front of that class's fields.
  const std::int32_t fn = builder_->Function(f, 0);
  const Bytes& d = BlobOf(fn);
  EXPECT_EQ(LoadI32(d, 0), testing::kNetCount);
  EXPECT_EQ(LoadI32(d, 12), game_.health);  // the class's old first child
  EXPECT_EQ(LoadI32(d, 20), 0);
  EXPECT_EQ(LoadI32(d, 24), 3);
  // From offset 28 come the code length, the three bytes of an empty body (return, nothing, end)
  // and then the trailer taken from Fire.
  EXPECT_EQ(Bytes(d.begin() + 28, d.end()),
            (Bytes{0, 0, 0, 3, 0x04, 0x0B, 0x53, 0, 0, 0x05, 0, 0, 0, 0x02, 0xCA, 0xFE}));
  // A second function of the same class gets the same next field.
  const std::int32_t fn2 = builder_->Function({"DunPawn", "Idle2", "DunPawn.Fire", {}, {}, ""}, 0);
  EXPECT_EQ(LoadI32(BlobOf(fn2), 12), game_.health);
}

TEST_F(BuilderTest, FunctionParametersCopiedAndDeclared) {
  const FunctionShape f{"DunPawn", "Aim", "DunPawn.Fire",
                       {{"Target", "ObjectProperty", "DunGame.DunPawn", CPF_PARM}, {"Count", "IntProperty", "", 0}},
                       {Body::kEmpty}, "DunPawn.Fire"};
  const std::int32_t fn = builder_->Function(f, 0);
  const auto& ex = builder_->patch().exports;
  // The function is E() + 1, then come the parameters copied from Fire and after them the declared
  // ones, all in one chain. The function's child at 20 is the first of them, and its net index is
  // handed out last, after its three parameters.
  ASSERT_EQ(ex.size(), 4u);
  EXPECT_EQ(ex[1].name, "Amount");  // Temp is a local, not copied
  EXPECT_EQ(ex[1].cls, game_.int_prop);
  EXPECT_EQ(ex[2].name, "Target");
  EXPECT_EQ(ex[2].cls, game_.object_prop);
  EXPECT_EQ(LoadI32(BlobOf(E() + 2), 0), testing::kNetCount);
  EXPECT_EQ(LoadI32(BlobOf(E() + 2), 12), E() + 3);
  EXPECT_EQ(LoadI32(BlobOf(E() + 3), 28), game_.pawn);
  EXPECT_EQ(LoadI32(BlobOf(E() + 3), 12), E() + 4);
  EXPECT_EQ(LoadI32(BlobOf(fn), 20), E() + 2);
  EXPECT_EQ(LoadI32(BlobOf(fn), 0), testing::kNetCount + 3);
}

TEST_F(BuilderTest, FunctionCopyRedirectsEveryMatch) {
  FunctionShape f{"", "Fire2", "DunPawn.Fire", {{"Mine", "IntProperty", "", 0}}, {Body::kCopy}, ""};
  // Fire's code starts with two reads of Health, each a token and a four-byte reference, so the
  // references are at 33 and 38. Both must change; a copy that redirected only the first would
  // still use the old field.
  f.body.replace = {{"DunPawn.Health", "Mine"}};
  const std::int32_t fn = builder_->Function(f, game_.pawn);
  const Bytes& d = BlobOf(fn);
  const std::int32_t mine = E() + 2;
  EXPECT_EQ(LoadI32(d, 12), 0);  // a new owner chains it itself
  EXPECT_EQ(LoadI32(d, 33), mine);
  EXPECT_EQ(LoadI32(d, 38), mine);

  FunctionShape missing = f;
  missing.name = "Fire3";
  // Temp exists in the package but Fire's code never mentions it, and Nothing does not exist at
  // all. Both give the same error, so a replacement that would have no effect cannot pass
  // unnoticed.
  missing.body.replace = {{"DunPawn.Temp", "Mine"}};
  EXPECT_EQ(ErrorOf([&] { builder_->Function(missing, game_.pawn); }), "DunPawn.Fire does not name DunPawn.Temp");
  missing.body.replace = {{"DunPawn.Nothing", "Mine"}};
  EXPECT_EQ(ErrorOf([&] { builder_->Function(missing, game_.pawn); }),
            "DunPawn.Fire does not name DunPawn.Nothing");
}

TEST_F(BuilderTest, FunctionScriptAssemblesTheBody) {
  FunctionShape f{"DunPawn", "Seven", "DunPawn.Fire", {{"Out", "IntProperty", "", CPF_PARM}}, {Body::kScript}, ""};
  f.body.script = [](Builder&, const Fields& fields) {
    using namespace bytecode;
    return Code{Let(bytecode::Local(fields.at("Out")), IntConst(7)), Return(), End()};
  };
  const std::int32_t fn = builder_->Function(f, 0);
  const Bytes& d = BlobOf(fn);
  // The assignment takes 1 + 5 + 5 bytes (token, local, constant), the return 2 and the end 1,
  // which makes 14. The local's reference follows two tokens, so it is at 34.
  EXPECT_EQ(LoadI32(d, 28), 14);
  EXPECT_EQ(d[32], bytecode::EX_LET);
  EXPECT_EQ(LoadI32(d, 34), E() + 2);
}

TEST_F(BuilderTest, FunctionRefusesMissingModelsAndOwners) {
  struct Case {
    FunctionShape f;
    std::string want;
  };
  // The fourth case uses a property as the model: the path resolves, but its data is too short to
  // be read as a function.
  const Case cases[] = {
      {{"DunPawn", "X", "DunPawn.Nope", {}, {}, ""}, "DunPawn.Nope is not in DunGame"},
      {{"Nobody", "X", "DunPawn.Fire", {}, {}, ""}, "no class Nobody"},
      {{"DunPawn", "X", "DunPawn.Fire", {}, {}, "DunPawn.Nope"}, "DunPawn.Nope is not in DunGame"},
      {{"DunPawn", "X", "DunPawn.Health", {}, {}, ""}, "data ends early"},
      {{"DunPawn", "X", "DunPawn.Fire", {}, {Body::kScript}, ""}, "X has no script"},
  };
  for (const Case& c : cases) {
    Make();
    EXPECT_EQ(ErrorOf([&] { builder_->Function(c.f, 0); }), c.want);
  }
}

TEST_F(BuilderTest, ScriptReplacesABodyAndAddsLocals) {
  ScriptShape s{"DunPawn.Fire",
               {{"Stances", "StructProperty", 0, {"DunGame.DunPawn.BodyStance"}},
                {"Flat", "StructProperty", 0, {"DunGame.DunPawn.Plain"}},
                {"Temp", "IntProperty"}},
               nullptr, 0, {}};
  // Fire already has a Temp of its own. The script must be given the newly declared one, the third
  // local, and not the field it hides.
  std::int32_t seen_temp = 0;
  s.script = [&](Builder&, const Fields& fields) {
    seen_temp = fields.at("Temp");
    return bytecode::Code{bytecode::Return(), bytecode::End()};
  };
  builder_->Script(s);
  EXPECT_EQ(seen_temp, E() + 3);
  // Both struct locals are declared with no flags; the builder works out from the struct itself
  // whether the constructor flag is needed. Here it is set for BodyStance and not for Plain.
  EXPECT_EQ(U64At(BlobOf(E() + 1), 20), CPF_NEED_CTOR_LINK);
  EXPECT_EQ(U64At(BlobOf(E() + 2), 20), 0u);
  EXPECT_EQ(LoadI32(BlobOf(E() + 1), 12), E() + 2);
  ASSERT_EQ(builder_->patch().scripts.size(), 1u);
  const ue3::PatchScript& p = builder_->patch().scripts[0];
  EXPECT_EQ(p.name, "Fire");
  EXPECT_EQ(p.path, "DunGame.DunPawn:Fire");
  EXPECT_EQ(p.code, (Bytes{0x04, 0x0B, 0x53}));
}

TEST_F(BuilderTest, ScriptNamesStateFunctionsAndRefusesNonFunctions) {
  const std::int32_t state = game_.b.Export(game_.state, game_.pawn, "Flying");
  game_.b.Export(game_.function, state, "Tick",
                 testing::StructData(game_.none, 0, {0x53}, {0, 0, 0, 0, 0, 0, 0}));
  Make();
  ScriptShape s{"DunPawn.Flying.Tick", {}, [](Builder&, const Fields&) { return bytecode::End(); }};
  builder_->Script(s);
  // Only the first step below the class is written with a colon; a function inside a state follows
  // with a dot. The name is the last part alone.
  EXPECT_EQ(builder_->patch().scripts[0].path, "DunGame.DunPawn:Flying.Tick");
  EXPECT_EQ(builder_->patch().scripts[0].name, "Tick");
  EXPECT_EQ(ErrorOf([&] { builder_->Script({"DunPawn.Health", {}, s.script}); }),
            "DunPawn.Health is not a function of DunGame");
  EXPECT_EQ(ErrorOf([&] { builder_->Script({"DunPawn.Gone", {}, s.script}); }),
            "DunPawn.Gone is not a function of DunGame");
}

// Fire's code: Health; Health; return; end. Three statements.
TEST_F(BuilderTest, ScriptEditsTheExistingStatementsInOnePass) {
  ScriptShape s{"DunPawn.Fire", {{"Count", "IntProperty"}}, nullptr, 3, {}};
  // Statement numbers refer to the code before any edit, so inserting in front of statement 1 does
  // not shift the edit of statement 2. The end token is not counted and is kept, which is why the
  // replacement brings none.
  s.edits[0] = {EditShape::kSwap, nullptr, {bytecode::EX_INSTANCE_VARIABLE}, {bytecode::EX_LOCAL_VARIABLE}};
  // Both this edit and the next use a label "skip", and each jump must reach its own. LabelOf(2)
  // stands for wherever statement 2 ends up, here the start of its replacement.
  s.edits[1] = {EditShape::kBefore, [](Builder&, const Fields& fields, const bytecode::DiscCode& disc) {
                  using namespace bytecode;
                  return Code{JumpIfNot("skip", TrueConst()), Jump(disc.LabelOf(2)), Label("skip"),
                              Let(bytecode::Local(fields.at("Count")), IntZero())};
                }};
  s.edits[2] = {EditShape::kReplace, [](Builder&, const Fields& fields, const bytecode::DiscCode&) {
                  using namespace bytecode;
                  return Code{JumpIfNot("skip", FalseConst()), Label("skip"),
                              Return(bytecode::Local(fields.at("Amount")))};
                }};
  builder_->Script(s);
  const std::int32_t count = E() + 1;
  const auto h = static_cast<std::uint8_t>(game_.health);
  const auto c = static_cast<std::uint8_t>(count);
  const auto a = static_cast<std::uint8_t>(game_.amount);
  // The first statement keeps its 5 bytes. The insertion starts there: a jump of 4, a jump of 3,
  // so "skip" is at 12, and an assignment of 7 up to 19. The second statement ends at 24, the
  // target of the inserted jump, and the last "skip" is 4 bytes on at 28.
  EXPECT_EQ(builder_->patch().scripts.at(0).code,
            (Bytes{0x00, 0, 0, 0, h,                    // the swapped first statement
                   0x07, 0, 12, 0x27, 0x06, 0, 24,     // the inserted jumps
                   0x0F, 0x00, 0, 0, 0, c, 0x25,       // Count = 0
                   0x01, 0, 0, 0, h,                   // the second statement, kept
                   0x07, 0, 28, 0x28, 0x04, 0x00, 0, 0, 0, a, 0x53}));
}

TEST_F(BuilderTest, ScriptChecksTheStatementCountBeforeAnyEdit) {
  bool made = false;
  ScriptShape s{"DunPawn.Fire", {}, nullptr, 4, {}};
  s.edits[0] = {EditShape::kBefore, [&](Builder&, const Fields&, const bytecode::DiscCode&) {
                  made = true;
                  return bytecode::Stop();
                }};
  EXPECT_EQ(ErrorOf([&] { builder_->Script(s); }), "DunPawn.Fire has 3 statements, not 4");
  // The edit's callback must not even have run: its statement number means nothing if the function
  // is not the one expected.
  EXPECT_FALSE(made);
  s.statements = 3;
  s.edits[0].kind = EditShape::kSwap;
  s.edits[0].old_bytes = {0x42};
  s.edits[0].new_bytes = {0x43};
  EXPECT_EQ(ErrorOf([&] { builder_->Script(s); }), "DunPawn.Fire: statement 0 has no token to swap");
  s.edits[0] = {EditShape::kBefore, [](Builder&, const Fields& fields, const bytecode::DiscCode&) {
                  return bytecode::Local(Field(fields, "Gone"));
                }};
  EXPECT_EQ(ErrorOf([&] { builder_->Script(s); }), "DunPawn.Fire: the code needs a field Gone");
  // No edits: the code as it stands.
  builder_->Script({"DunPawn.Fire", {}, nullptr, 3, {}});
  // The code starts at 32 and is 13 bytes long: two reads of 5, a return of 2 and the end token.
  const Bytes fire = pkg_->Data(game_.fire);
  EXPECT_EQ(builder_->patch().scripts.back().code, Bytes(fire.begin() + 32, fire.begin() + 45));
}

TEST_F(BuilderTest, ScriptRefusesCodeItCannotRead) {
  // The first token, an assignment, is known, so reading fails on the operand after it. The
  // reported position counts from the start of the code, not from the start of the object.
  game_.b.Export(game_.function, game_.pawn, "Broken",
                 testing::StructData(game_.none, 0, {0x0F, 0x5F, 0x53}, {0, 0, 0, 0, 0, 0, 0}));
  Make();
  EXPECT_EQ(ErrorOf([&] { builder_->Script({"DunPawn.Broken", {}, nullptr, 1, {}}); }),
            "DunPawn.Broken: unknown script token 0x5f at 0x1");
}

TEST_F(BuilderTest, FunctionCopyEditMapsTheModelsFieldsToItsOwn) {
  FunctionShape f{"DunPawn", "Twin", "DunPawn.Fire", {{"Amount", "IntProperty", "", CPF_PARM}, {"Temp", "IntProperty", "", 0}},
                 {Body::kCopyEdit}, ""};
  f.body.statements = 3;
  f.body.edits[1] = {EditShape::kReplace, [](Builder&, const Fields& fields, const bytecode::DiscCode&) {
                       // The model's own local: remapped to the copy's.
                       return bytecode::Let(bytecode::Local(Field(fields, "Temp")), bytecode::IntZero());
                     }};
  const std::int32_t fn = builder_->Function(f, 0);
  const Bytes& d = BlobOf(fn);
  const auto h = static_cast<std::uint8_t>(game_.health);
  // The function is E() + 1, its Amount E() + 2 and its Temp E() + 3. The edit must get this Temp;
  // the model's own would tie the copy to a local of another function.
  const auto t = static_cast<std::uint8_t>(E() + 3);
  EXPECT_EQ(Bytes(d.begin() + 32, d.begin() + 32 + LoadI32(d, 28)),
            (Bytes{0x01, 0, 0, 0, h, 0x0F, 0x00, 0, 0, 0, t, 0x25, 0x04, 0x0B, 0x53}));

  struct Case {
    std::vector<Param> params;
    std::uint64_t statements;
    std::string want;
  };
  // A copy has to declare each field of its model, or the first case fails even with no edits. The
  // edits are cleared below so that the error comes from these checks and not from the edit's own
  // field lookup.
  const Case cases[] = {
      {{{"Amount", "IntProperty", "", CPF_PARM}}, 3, "Twin has no field Temp"},
      {f.params, 2, "DunPawn.Fire has 3 statements, not 2"},
      {f.params, 4, "DunPawn.Fire has 3 statements, not 4"},
  };
  for (const Case& c : cases) {
    Make();
    FunctionShape g = f;
    g.params = c.params;
    g.body.statements = c.statements;
    g.body.edits.clear();
    EXPECT_EQ(ErrorOf([&] { builder_->Function(g, 0); }), c.want);
  }
}

TEST_F(BuilderTest, NewClassFromAGameParent) {
  ClassShape c{"DunPawn_Korv", "DunPawn", {{"Rage", "FloatProperty"}}, "",
              {{"", "F1", "DunPawn.Fire", {}, {Body::kEmpty}, ""},
               {"", "F2", "DunPawn.Fire", {}, {Body::kEmpty}, ""}},
              {{"Hover", [](Builder&) { return bytecode::Code{bytecode::Label("Begin"), bytecode::Stop()}; }}},
              {{DefaultTag::kFloat, "Rage", 2.0f}}};
  builder_->NewClass(c);
  const auto& ex = builder_->patch().exports;
  ASSERT_EQ(ex.size(), 6u);
  const std::int32_t cls = E() + 1, def = E() + 2, rage = E() + 3, f1 = E() + 4, f2 = E() + 5,
                     hover = E() + 6;
  // The parent's default object serves as the archetype of the new one.
  EXPECT_EQ(ex[0].super, game_.pawn);
  EXPECT_EQ(ex[0].flags, RF_PUBLIC_LOADED | RF_STANDALONE);
  EXPECT_EQ(ex[1].cls, cls);
  EXPECT_EQ(ex[1].archetype, game_.default_pawn);
  // Field chain: state, F2, F1, then the property.
  EXPECT_EQ(LoadI32(BlobOf(hover), 12), f2);
  EXPECT_EQ(LoadI32(BlobOf(f2), 12), f1);
  EXPECT_EQ(LoadI32(BlobOf(f1), 12), rage);
  const ue3::ClassData data = ue3::ParseClass(BlobOf(cls));
  EXPECT_EQ(data.children, hover);
  EXPECT_EQ(data.super, game_.pawn);
  // The flags, probe mask and within class are not given in the record; they are taken over from
  // the parent.
  EXPECT_EQ(data.class_flags, 0x80000012u);
  EXPECT_EQ(data.probe_mask, 0xAABBCCDDu);
  EXPECT_EQ(data.state_flags, 3u);
  EXPECT_EQ(data.within, game_.actor);
  EXPECT_EQ(data.default_object, def);
  EXPECT_EQ(data.net_index, testing::kNetCount + 5);  // the class comes last
  // Function map: last made first.
  EXPECT_EQ(LoadI32(BlobOf(cls), 34), 2);
  EXPECT_EQ(LoadI32(BlobOf(cls), 46), f2);
  EXPECT_EQ(LoadI32(BlobOf(cls), 58), f1);
  // Default object: net index, the new tag, None; no component tags to carry.
  const Bytes& d = BlobOf(def);
  EXPECT_EQ(d.size(), 4u + 28u + 8u);
  EXPECT_EQ(LoadI32(d, 4), pkg_->NameIndex("Rage") >= 0 ? pkg_->NameIndex("Rage") : builder_->NameIndex("Rage"));
  // The state's label table names Begin at 0.
  const Bytes& st = BlobOf(hover);
  // The length counts the one-byte stop token and the 24 bytes of label table after it. With the
  // code at 32, the table and the name Begin therefore start at 33.
  EXPECT_EQ(LoadI32(st, 28), 1 + 24);
  EXPECT_EQ(LoadI32(st, 33), builder_->NameIndex("Begin"));
}

TEST_F(BuilderTest, NewClassFromAnEngineParentCopiesComponents) {
  builder_->NewClass({"DunThing", "Engine.Actor"});
  const auto& ex = builder_->patch().exports;
  ASSERT_EQ(ex.size(), 3u);
  const std::int32_t cls = E() + 1, def = E() + 2, comp = E() + 3;
  EXPECT_EQ(ex[2].name, "Mesh0");
  EXPECT_EQ(ex[2].cls, game_.mesh_cls);
  // The component belongs to the new default object and only uses the engine's template as its
  // archetype, so the default's mesh reference has to point to this copy.
  EXPECT_EQ(ex[2].outer, def);
  EXPECT_EQ(ex[2].archetype, game_.mesh0);
  EXPECT_EQ(ex[1].archetype, game_.default_actor);
  // In the class component map: three leading words, then net index, None and the mesh word.
  ue3::Writer want;
  want.I32(0);
  want.I32(pkg_->NameIndex("Mesh0"));
  want.I32(0);
  want.I32(testing::kNetCount);
  want.I32(game_.none);
  want.I32(0);
  want.I32(0);
  EXPECT_EQ(BlobOf(comp), want.b);
  // The StaticMesh tag is re-pointed; the mixed Components array is dropped.
  const Bytes& d = BlobOf(def);
  // What is left is the net index, one object tag of 24 + 4 bytes and None. The tag starts at 4,
  // so its value is at 28.
  EXPECT_EQ(d.size(), 4u + 24u + 4u + 8u);
  EXPECT_EQ(LoadI32(d, 28), comp);
  const ue3::ClassData data = ue3::ParseClass(BlobOf(cls));
  EXPECT_EQ(data.class_flags, 0x80000012u);  // the template is DunPawn, the first Actor class
  ASSERT_EQ(data.components.size(), 1u);
  EXPECT_EQ(data.components[0].second, comp);
}

TEST_F(BuilderTest, NewClassRefusesMissingParentsAndWithin) {
  struct Case {
    ClassShape c;
    std::string want;
  };
  // The parent, its default object and the within class must all resolve. DunHero is a class of
  // the package but has no default object to copy from. A state whose script is empty is refused
  // by name.
  const Case cases[] = {
      {{"X", "Nobody"}, "no class Nobody"},
      {{"X", "Engine.Pawn"}, "Engine.Pawn is not in DunGame"},
      {{"X", "DunPawn", {}, "Nowhere"}, "no class Nowhere"},
      {{"X", "DunHero"}, "DunGame.Default__DunHero is not in DunGame"},
      {{"X", "DunPawn", {}, "", {}, {{"S", nullptr}}}, "state X.S has no script"},
  };
  for (const Case& c : cases) {
    Make();
    EXPECT_EQ(ErrorOf([&] { builder_->NewClass(c.c); }), c.want);
  }
}

TEST_F(BuilderTest, BuildAppliesTheTablesAndRoundTrips) {
  Tables t;
  // The last value marks Late as a class to build after the members and states, so it comes out
  // last although it is listed first.
  t.classes = {{"Late", "DunPawn", {}, "", {}, {}, {}, true}, {"Early", "DunPawn"}};
  t.members = {{"DunPawn", {"Added", "IntProperty"}}};
  t.states = {{"DunPawn", "Flying", {}}};
  t.enums = {{"DunPawn", "EStance", "M", {"C"}}};
  // The edit refers to a class made by this same patch, so it can only be resolved once the
  // classes exist. The element checked at 44 below is Early, the first new object.
  t.default_edits = {{"DunPawn", {{"Weapons", {"DunGame.Early"}}}}};
  const testing::ReadPatch p = testing::Read(builder_->Build(t));
  EXPECT_EQ(p.package, "DunGame");
  std::vector<std::string> names;
  for (const auto& e : p.exports) names.push_back(e.name);
  EXPECT_THAT(names, ElementsAre("Early", "Default__Early", "Added", "Flying", "Late", "Default__Late"));
  ASSERT_EQ(p.new_objects.size(), p.exports.size());
  for (std::size_t k = 0; k < p.exports.size(); ++k) {
    EXPECT_EQ(p.new_objects[k].first, p.exports[k].name);
    EXPECT_EQ(p.new_objects[k].second, builder_->blobs()[k]);
  }
  ASSERT_EQ(p.enums.size(), 1u);
  ASSERT_EQ(p.defaults.size(), 1u);
  EXPECT_EQ(LoadI32(p.defaults[0].second, 44), E() + 1);
  EXPECT_THAT(p.names, ElementsAre("Early", "Default__Early", "Added", "Flying", "Late", "Default__Late"));
}

TEST_F(BuilderTest, EngineAndCharactersPatchesOfEmptyTablesCarryNothing) {
  const testing::ReadPatch engine = testing::Read(builder_->BuildEngine(Tables{}));
  EXPECT_TRUE(engine.exports.empty());
  EXPECT_TRUE(engine.new_objects.empty());
  Make();
  Tables t;
  // EStance is in both versions of the table and is passed over without an error, so once the
  // character enum is removed the patch is empty.
  t.enums = {{"DunPawn", "EStance", "M", {"C"}}, {"DunPawn", "EVantorMPCharacter", "M", {}}};
  // Only character enums enter the characters patch; this one is not in the package.
  EXPECT_EQ(ErrorOf([&] { builder_->BuildCharacters(t); }),
            "DunPawn.EVantorMPCharacter is not an enum of DunGame");
  Make();
  t.enums.pop_back();
  const testing::ReadPatch chars = testing::Read(builder_->BuildCharacters(t));
  EXPECT_TRUE(chars.enums.empty());
}

}  // namespace
}  // namespace tolva::dlc
