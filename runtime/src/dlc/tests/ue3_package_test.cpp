/*
 * Builds small packages in memory, opens them with Package and compares the tables and query
 * results with known values. The failure tests take a good package, overwrite bytes at positions
 * the builder's Layout reports, and expect the exact FormatError text, which ErrorOf turns into a
 * string. The constructor reads the tables and resolves every path, so most damage shows while
 * opening; export data ranges and query indices are checked later, by the call that uses them. The
 * last tests drive Reader alone over short buffers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "dlc/ue3.h"
#include "package_builder.h"

namespace tolva::dlc::ue3 {
namespace {

using ::testing::ElementsAre;
using testing::Layout;
using testing::PackageBuilder;
using testing::PutBe32;

// FormatError has no base class, so it must be caught by its own type; any other exception escapes
// and fails the test. A call that throws nothing gives "no error", which matches no expected
// message.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what;
  }
  return "no error";
}

// Keeps a byte list inside parentheses, since the commas of a bare braced list would split a
// macro's arguments.
Bytes Be(std::initializer_list<std::uint8_t> b) { return Bytes(b); }

// A package with a class, its default object inside a group, and imports.
PackageBuilder SamplePackage() {
  // Object indices follow the order of the calls: the imports become -1 (Core) and -2 (Object),
  // the exports 1 (DunPawn), 2 (Group) and 3 (Default__DunPawn). The tests below rely on these
  // numbers.
  PackageBuilder p;
  p.N("None");
  const std::int32_t core = p.Import("Core", "Package", 0, "Core");
  const std::int32_t cls = p.Import("Core", "Class", core, "Object");
  const std::int32_t pawn = p.Export(0, 0, "DunPawn", Be({1, 2, 3}));
  const std::int32_t group = p.Export(cls, 0, "Group");
  p.Export(pawn, group, "Default__DunPawn", Be({9, 9}));
  p.exports[0].super = cls;
  // 7 is no object in this package. The constructor stores the archetype without resolving it, so
  // it only has to read back unchanged.
  p.exports[0].archetype = 7;
  // Bits in both halves, so a swapped or lost 32-bit word would show.
  p.exports[0].flags = 0x0000'0007'8000'0001;
  p.generations = {{3, 5, 11}, {4, 6, 42}};
  return p;
}

TEST(Package, ReadsTablesAndAnswersQueries) {
  const Package pkg(SamplePackage().Build());
  EXPECT_EQ(pkg.net_object_count(), 42);  // the last generation's
  EXPECT_THAT(pkg.names(), ElementsAre("None", "Core", "Package", "Class", "Object", "DunPawn", "Group",
                                       "Default__DunPawn"));
  ASSERT_EQ(pkg.imports().size(), 2u);
  EXPECT_EQ(pkg.imports()[1].class_package, "Core");
  EXPECT_EQ(pkg.imports()[1].class_name, "Class");
  EXPECT_EQ(pkg.imports()[1].outer, -1);
  ASSERT_EQ(pkg.exports().size(), 3u);
  const Export& pawn = pkg.exports()[0];
  EXPECT_EQ(pawn.name, "DunPawn");
  EXPECT_EQ(pawn.super, -2);
  EXPECT_EQ(pawn.archetype, 7);
  EXPECT_EQ(pawn.flags, 0x0000'0007'8000'0001u);
  EXPECT_EQ(pawn.size, 3);

  EXPECT_EQ(pkg.NameIndex("Group"), 6);
  EXPECT_EQ(pkg.NameIndex("Missing"), -1);
  EXPECT_EQ(pkg.ObjName(0), "None");
  EXPECT_EQ(pkg.ObjName(-2), "Object");
  EXPECT_EQ(pkg.Outer(3), 2);
  EXPECT_EQ(pkg.Outer(-2), -1);
  EXPECT_EQ(pkg.Path(0), "");
  // Path walks outward and puts each outer in front: 3 gives "Default__DunPawn", its outer 2 gives
  // "Group", whose outer 0 ends the walk.
  EXPECT_EQ(pkg.Path(3), "Group.Default__DunPawn");
  EXPECT_EQ(pkg.Path(-2), "Core.Object");
  EXPECT_EQ(pkg.Find("Group.Default__DunPawn"), 3);
  EXPECT_EQ(pkg.Find("Core.Object"), -2);
  EXPECT_EQ(pkg.Find("Core.Missing"), 0);
  EXPECT_EQ(pkg.FindClass("DunPawn"), 1);
  EXPECT_EQ(pkg.FindClass("Group"), 0);  // has a class, so is not one
  // An export whose class index is 0 is itself a class and reports "Class". Otherwise the index is
  // resolved: -2 for export 2, 1 for export 3. An import reports its stored class name.
  EXPECT_EQ(pkg.ClassName(1), "Class");
  EXPECT_EQ(pkg.ClassName(2), "Object");
  EXPECT_EQ(pkg.ClassName(3), "DunPawn");
  EXPECT_EQ(pkg.ClassName(-2), "Class");
  EXPECT_EQ(pkg.Data(1), Be({1, 2, 3}));
  EXPECT_EQ(pkg.Data(3), Be({9, 9}));
  EXPECT_EQ(pkg.Data(2), Bytes{});
  EXPECT_THAT(pkg.Children(0), ElementsAre(1, 2));  // imports are never children
  EXPECT_THAT(pkg.Children(2), ElementsAre(3));
  // Import -2 has -1 as its outer, but the child lists are filled from the export table alone.
  EXPECT_THAT(pkg.Children(-1), ElementsAre());
}

TEST(Package, NamesTakeNumberSuffixesButImportClassesDoNot) {
  PackageBuilder p;
  const std::int32_t pawn = p.N("Pawn");
  p.AddName("Pawn");  // a duplicate: lookups give the first
  // The numbers 3 and 5 on the class package and class name are dropped, because those are looked
  // up by index alone. The object's own name goes through Text, so its number 2 becomes "_1".
  p.imports.push_back({{pawn, 3}, {pawn, 5}, 0, {pawn, 2}});
  const Package pkg(p.Build());
  EXPECT_EQ(pkg.NameIndex("Pawn"), 0);
  struct Case {
    std::int32_t number;
    std::string want;
  };
  // The suffix is the number minus 1, taken in 64 bits: 11 gives "_10", and INT_MIN gives
  // -2147483649, which 32 bits cannot hold.
  const Case cases[] = {{0, "Pawn"}, {1, "Pawn_0"}, {11, "Pawn_10"}, {-1, "Pawn_-2"},
                        {INT_MIN, "Pawn_-2147483649"}};
  for (const Case& c : cases) EXPECT_EQ(pkg.Text({0, c.number}), c.want) << c.number;
  EXPECT_EQ(pkg.imports()[0].class_package, "Pawn");
  EXPECT_EQ(pkg.imports()[0].class_name, "Pawn");
  EXPECT_EQ(pkg.imports()[0].name, "Pawn_1");
}

// The constructor enters exports 1, 2 and so on, then imports -1, -2 and so on, and a path already
// entered is kept. So export 1 beats both export 2 and import -1, and import -2 beats -3.
TEST(Package, DuplicatePathsGoToTheLowestExportBeforeAnyImport) {
  PackageBuilder p;
  p.Import("Core", "Class", 0, "Thing");  // -1, path "Thing"
  p.Import("Core", "Class", 0, "Other");  // -2
  p.Import("Core", "Class", 0, "Other");  // -3, same path as -2
  p.Export(0, 0, "Thing");                // 1
  p.Export(0, 0, "Thing");                // 2
  const Package pkg(p.Build());
  EXPECT_EQ(pkg.Find("Thing"), 1);
  EXPECT_EQ(pkg.Find("Other"), -2);
}

TEST(Package, PathsStopAfterSixtyFourNames) {
  PackageBuilder deep;
  std::int32_t outer = 0;
  // Each export lies inside the one before, so export 70, named L69, has 69 outers.
  for (int i = 0; i < 70; ++i) outer = deep.Export(0, outer, "L" + std::to_string(i));
  const Package pkg(deep.Build());
  std::string want;
  // The walk starts at the innermost name and stops after 64, so L69 down to L6 remain and the
  // outermost six are cut.
  for (int i = 6; i < 70; ++i) want += (want.empty() ? "" : ".") + ("L" + std::to_string(i));
  EXPECT_EQ(pkg.Path(70), want);

  PackageBuilder cycle;
  // Export 1 lies in 2 and export 2 in 1. The constructor already asks for both paths, so without
  // the depth limit it would never return.
  cycle.Export(0, 2, "A");
  cycle.Export(0, 1, "B");
  const Package looped(cycle.Build());
  const std::string path = looped.Path(1);
  EXPECT_EQ(std::count(path.begin(), path.end(), '.'), 63);
  EXPECT_TRUE(path.ends_with("B.A"));
}

TEST(Package, EmptyOrNegativeCountsGiveEmptyTables) {
  for (const std::uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    Layout l;
    Bytes b = SamplePackage().Build(&l);
    // Count and offset alternate in the header, four bytes each, so steps of 8 hit the name,
    // export and import counts and leave the offsets alone. Read as signed, the last two values
    // are -1 and INT_MIN, and the table loops do not run.
    for (int table = 0; table < 3; ++table) PutBe32(b, l.counts + 8 * table, count);
    const Package pkg(b);
    EXPECT_TRUE(pkg.names().empty());
    EXPECT_TRUE(pkg.imports().empty());
    EXPECT_TRUE(pkg.exports().empty());
    EXPECT_EQ(pkg.Find(""), 0);
  }
}

TEST(Package, UnreadablePackagesFailWithTheirReason) {
  Layout l;
  const Bytes good = SamplePackage().Build(&l);
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
    std::string want;
  };
  // Offsets within an export record: outer at 8, name index at 12, net count list length at 44. An
  // import record takes 28 bytes, so 20 is the first import's name index and 44 (28 + 16) the
  // second one's outer. The folder length sits at 12, after three 32-bit fields.
  const std::size_t record = l.export_records[0];
  // Negative offsets and lengths turn into huge positions or sizes, which the next read refuses.
  // Bad outer indices pass the table loops and fail when the constructor builds the paths.
  const Case cases[] = {
      {"three bytes", [](Bytes& b) { b.resize(3); }, "data ends early"},
      {"empty", [](Bytes& b) { b.clear(); }, "data ends early"},
      {"wrong tag", [](Bytes& b) { b[0] = 0xC1; }, "not a package"},
      {"no generations", [&](Bytes& b) { PutBe32(b, l.generation_count, 0); }, "no generations"},
      {"negative generations", [&](Bytes& b) { PutBe32(b, l.generation_count, 0xFFFFFFFF); }, "no generations"},
      {"too many generations", [&](Bytes& b) { PutBe32(b, l.generation_count, 0x7FFFFFFF); }, "data ends early"},
      {"huge folder length", [](Bytes& b) { PutBe32(b, 12, 0x7FFFFFFF); }, "data ends early"},
      {"most negative folder length", [](Bytes& b) { PutBe32(b, 12, 0x80000000); }, "data ends early"},
      {"negative name offset", [&](Bytes& b) { PutBe32(b, l.counts + 4, 0xFFFFFFF0); }, "data ends early"},
      {"name offset past the end", [&](Bytes& b) { PutBe32(b, l.counts + 4, 0x7FFFFFFF); }, "data ends early"},
      {"huge name count", [&](Bytes& b) { PutBe32(b, l.counts, 0x7FFFFFFF); }, "data ends early"},
      {"huge export count", [&](Bytes& b) { PutBe32(b, l.counts + 8, 0x10000000); }, "data ends early"},
      {"negative export offset", [&](Bytes& b) { PutBe32(b, l.counts + 12, 0x80000000); }, "data ends early"},
      {"huge net count list", [&](Bytes& b) { PutBe32(b, record + 44, 0x7FFFFFFF); }, "data ends early"},
      {"import name index outside", [&](Bytes& b) { PutBe32(b, l.imports + 20, 99); },
       "name index outside the name table"},
      {"import class index negative", [&](Bytes& b) { PutBe32(b, l.imports, 0xFFFFFFFF); },
       "name index outside the name table"},
      {"export name index outside", [&](Bytes& b) { PutBe32(b, record + 12, 1000); },
       "name index outside the name table"},
      {"export outer outside", [&](Bytes& b) { PutBe32(b, record + 8, 50); }, "object index outside the package"},
      {"import outer outside", [&](Bytes& b) { PutBe32(b, l.imports + 44, 0xFFFFFF00); },
       "object index outside the package"},
      {"most negative outer", [&](Bytes& b) { PutBe32(b, record + 8, 0x80000000); },
       "object index outside the package"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so damage never adds up.
    Bytes b = good;
    c.damage(b);
    EXPECT_EQ(ErrorOf([&] { Package pkg(b); }), c.want) << c.what;
  }
}

TEST(Package, EveryTruncationFailsCleanly) {
  const Bytes good = SamplePackage().Build();
  // The last bytes are export data, which the constructor does not read.
  const std::size_t data_bytes = 5;
  for (std::size_t n = 0; n + data_bytes < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(ErrorOf([&] { Package pkg(cut); }), "data ends early") << n;
  }
}

TEST(Package, ExportDataOutsideThePackageIsRefused) {
  struct Case {
    std::string what;
    // An empty optional leaves the field to the builder, so a row changes only what it sets.
    std::optional<std::int32_t> size, offset;
  };
  // Data adds offset and size in 64 bits: INT_MAX twice is 4294967294, past the end, where a
  // 32-bit sum would wrap to -2. An offset past the end is refused even for zero bytes.
  const Case cases[] = {
      {"negative offset", std::nullopt, -1},
      {"negative size", -1, std::nullopt},
      {"past the end", 1000, std::nullopt},
      {"offset past the end", 0, 100000},
      {"sum beyond 32 bits", INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    PackageBuilder p = SamplePackage();
    p.exports[0].size = c.size;
    p.exports[0].offset = c.offset;
    // Opening must succeed, since the constructor stores size and offset unchecked; only Data
    // refuses them.
    const Package pkg(p.Build());
    EXPECT_EQ(ErrorOf([&] { pkg.Data(1); }), "export data outside the package") << c.what;
  }
  PackageBuilder p = SamplePackage();
  p.exports[1].size = 0;
  p.exports[1].offset = 0;
  EXPECT_EQ(Package(p.Build()).Data(2), Bytes{});
}

TEST(Package, IndicesOutsideTheTablesAreFormatErrors) {
  const Package pkg(SamplePackage().Build());
  // With three exports and two imports, 4 and -3 are the first indices outside. Index 0 has a name
  // and a path but no outer, class or data, and Data takes no imports.
  const std::function<void()> queries[] = {
      [&] { pkg.ObjName(4); },   [&] { pkg.ObjName(-3); },   [&] { pkg.ObjName(INT_MIN); },
      [&] { pkg.Outer(0); },     [&] { pkg.Outer(INT_MAX); }, [&] { pkg.ClassName(0); },
      [&] { pkg.ClassName(-9); }, [&] { pkg.Data(0); },       [&] { pkg.Data(-1); },
      [&] { pkg.Path(17); },
  };
  for (const auto& q : queries) EXPECT_EQ(ErrorOf(q), "object index outside the package");
  // The sample has eight names, so 8 is the first index past the table.
  EXPECT_EQ(ErrorOf([&] { pkg.Text({8, 0}); }), "name index outside the name table");
  EXPECT_EQ(ErrorOf([&] { pkg.Text({-1, 1}); }), "name index outside the name table");
}

TEST(Reader, ReadsBigEndianNumbersAndBothStringForms) {
  Writer w;
  w.U8(0x01);
  w.U16(0x0203);
  w.U32(0x04050607);
  w.I32(-2);
  w.U64(0x08090A0B0C0D0E0F);
  w.WriteName({5, 6});
  // Reader keeps a reference, so the buffer must outlive it.
  const Bytes b = w.b;
  Reader r(b, 0);
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x0203);
  EXPECT_EQ(r.U32(), 0x04050607u);
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.U64(), 0x08090A0B0C0D0E0Fu);
  EXPECT_EQ(r.ReadName(), Name(5, 6));
  EXPECT_EQ(r.pos(), b.size());
  EXPECT_EQ(ErrorOf([&] { r.U8(); }), "data ends early");

  struct Case {
    Bytes bytes;
    std::string want;
  };
  // A positive length counts bytes, a negative one 16-bit units: 0xFFFFFFFD is -3, so six bytes
  // follow. A unit above 0xFF, such as 0x0100, becomes "?".
  const Case cases[] = {
      {{0, 0, 0, 4, 'P', 'k', 'g', 0}, "Pkg"},
      {{0, 0, 0, 5, 'P', 'k', 'g', 0, 0}, "Pkg"},  // every trailing NUL goes
      {{0, 0, 0, 0}, ""},
      {{0, 0, 0, 3, 0xE9, 0xFF, 0}, "\xE9\xFF"},  // copied unchanged
      {{0xFF, 0xFF, 0xFF, 0xFD, 0, 'A', 0x01, 0x00, 0, 0}, "A?"},
      {{0xFF, 0xFF, 0xFF, 0xFD, 0, 0xE9, 0, 'b', 0, 0}, "\xE9" "b"},  // Latin-1, not UTF-8
      {{0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    Reader s(c.bytes, 0);
    EXPECT_EQ(s.FString(), c.want);
    // Stripped NULs still count as read, or the next field would start too early.
    EXPECT_EQ(s.pos(), c.bytes.size());
  }
}

TEST(Reader, RefusesEveryReadPastTheEnd) {
  const Bytes b = {0, 0, 0, 9, 'a', 'b'};
  // set_pos accepts any value, so the next read must catch it. SIZE_MAX + 1 and 2 + SIZE_MAX would
  // wrap to small numbers if simply added. The string claims 9 bytes where 2 are left.
  const std::function<void(Reader&)> reads[] = {
      [](Reader& r) { r.set_pos(5); r.U16(); },
      [](Reader& r) { r.set_pos(3); r.U32(); },
      [](Reader& r) { r.set_pos(0); r.U64(); },
      [](Reader& r) { r.set_pos(SIZE_MAX); r.U8(); },
      [](Reader& r) { r.set_pos(2); r.Take(SIZE_MAX); },
      [](Reader& r) { r.set_pos(0); r.FString(); },
      [](Reader& r) { r.set_pos(1); r.Skip(6); },
  };
  for (const auto& read : reads) {
    Reader r(b, 0);
    EXPECT_EQ(ErrorOf([&] { read(r); }), "data ends early");
  }
  // The length is INT_MIN: 2147483648 units, or 4294967296 bytes, which would wrap to 0 in 32
  // bits.
  const Bytes most_negative = {0x80, 0, 0, 0, 1, 2};
  Reader r(most_negative, 0);
  EXPECT_EQ(ErrorOf([&] { r.FString(); }), "data ends early");
  Reader t(b, 4);
  // Reading exactly up to the end is allowed, and so is taking nothing once there.
  EXPECT_EQ(t.Take(2), Be({'a', 'b'}));
  EXPECT_EQ(t.Take(0), Bytes{});
}

}  // namespace
}  // namespace tolva::dlc::ue3
