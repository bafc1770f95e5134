/*
 * Tests ParseClass and ParseTags, first on well-formed bytes and then on damaged ones. MakeClass
 * writes a class body and records where its counts lie, so a test can overwrite one count and
 * leave the rest intact. The tag tests write runs of tagged values against a small package, whose
 * name table turns indices into text. ErrorOf turns a thrown FormatError into its message, so each
 * refusal is checked by its wording.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "dlc/ue3.h"
#include "package_builder.h"

namespace tolva::dlc::ue3 {
namespace {

using ::testing::ElementsAre;
using testing::PackageBuilder;
using testing::PutBe32;

// Other exception types pass through and fail the test, and "no error" keeps a call that succeeded
// apart from one that was refused.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what;
  }
  return "no error";
}

struct ClassFields {
  Bytes script;
  std::int32_t functions = 2;
  std::vector<std::pair<Name, std::int32_t>> components;
  std::int32_t interfaces = 1;
};

// Serialized class data, with the positions of its counted fields.
struct ClassBlob {
  Bytes bytes;
  std::size_t script_size = 0;
  std::size_t function_count = 0;
  std::size_t component_count = 0;
  std::size_t interface_count = 0;
};

ClassBlob MakeClass(const ClassFields& f) {
  ClassBlob c;
  Writer w;
  w.I32(17);  // net index
  w.I32(-3);  // next
  w.I32(-4);  // super
  w.I32(5);   // children
  // Ten more than the real script length, so a parser that used this word to step over the script
  // would land in the wrong place. For 3 script bytes it holds 13, and the next word holds 3.
  w.I32(static_cast<std::int32_t>(f.script.size() + 10));
  c.script_size = w.b.size();
  w.I32(static_cast<std::int32_t>(f.script.size()));
  w.Raw(f.script);
  w.U32(0xA0B0C0D0);  // probe mask
  w.U16(0x1234);      // label table offset
  w.U32(0x11);        // state flags
  // Taken just before the count is written, so the position points at the count word itself; the
  // other recorded positions work the same way.
  c.function_count = w.b.size();
  w.I32(f.functions);
  // The entries follow the count exactly. Each takes 12 bytes here, an 8-byte name and an index,
  // while an interface below takes 8.
  for (std::int32_t i = 0; i < f.functions; ++i) {
    w.WriteName({i, 0});
    w.I32(i + 100);
  }
  w.U32(0x00800000);  // class flags
  w.I32(-1);          // within
  w.WriteName({6, 2});
  c.component_count = w.b.size();
  w.I32(static_cast<std::int32_t>(f.components.size()));
  for (const auto& [name, obj] : f.components) {
    w.WriteName(name);
    w.I32(obj);
  }
  c.interface_count = w.b.size();
  w.I32(f.interfaces);
  for (std::int32_t i = 0; i < f.interfaces; ++i) {
    w.I32(-7);
    w.I32(8);
  }
  w.WriteName({1, 0});
  // This last word lies behind every variable-length part, so reading 9 back shows that script,
  // functions, components and interfaces were all stepped over by the right amount.
  w.I32(9);  // default object
  c.bytes = std::move(w.b);
  return c;
}

TEST(ParseClass, ReadsTheClassFields) {
  const ClassFields fields{{0x04, 0x0B, 0x53}, 2, {{{3, 0}, 10}, {{4, 1}, 11}, {{5, 0}, -12}}, 2};
  const ClassData c = ParseClass(MakeClass(fields).bytes);
  EXPECT_EQ(c.net_index, 17);
  EXPECT_EQ(c.next, -3);
  EXPECT_EQ(c.super, -4);
  EXPECT_EQ(c.children, 5);
  EXPECT_EQ(c.probe_mask, 0xA0B0C0D0u);
  EXPECT_EQ(c.label_table_offset, 0x1234);
  EXPECT_EQ(c.state_flags, 0x11u);
  EXPECT_EQ(c.class_flags, 0x00800000u);
  EXPECT_EQ(c.within, -1);
  EXPECT_EQ(c.config_name, Name(6, 2));
  using Component = std::pair<Name, std::int32_t>;
  EXPECT_THAT(c.components, ElementsAre(Component{{3, 0}, 10}, Component{{4, 1}, 11}, Component{{5, 0}, -12}));
  EXPECT_EQ(c.default_object, 9);

  // With no script and all counts zero, the fixed fields have to follow one another directly.
  const ClassData bare = ParseClass(MakeClass({{}, 0, {}, 0}).bytes);
  EXPECT_TRUE(bare.components.empty());
  EXPECT_EQ(bare.default_object, 9);
}

TEST(ParseClass, RefusesDataOfTheWrongLength) {
  const ClassBlob good = MakeClass({{1, 2, 3, 4}, 1, {{{2, 0}, 3}}, 1});
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
    std::string want;
  };
  // The huge counts also catch size sums done in 32 bits. A component takes 12 bytes, and
  // 0x40000000 * 12 is 3 * 2^32, which would wrap to 0 and look like an empty list.
  const Case cases[] = {
      {"one extra byte", [](Bytes& b) { b.push_back(0); }, "unexpected class data"},
      {"one byte short", [](Bytes& b) { b.pop_back(); }, "data ends early"},
      {"empty", [](Bytes& b) { b.clear(); }, "data ends early"},
      {"negative script size", [&](Bytes& b) { PutBe32(b, good.script_size, 0xFFFFFFFF); }, "data ends early"},
      {"huge script size", [&](Bytes& b) { PutBe32(b, good.script_size, 0x7FFFFFFF); }, "data ends early"},
      {"huge function count", [&](Bytes& b) { PutBe32(b, good.function_count, 0x7FFFFFFF); }, "data ends early"},
      {"huge component count", [&](Bytes& b) { PutBe32(b, good.component_count, 0x40000000); },
       "data ends early"},
      {"huge interface count", [&](Bytes& b) { PutBe32(b, good.interface_count, 0x7FFFFFFF); },
       "data ends early"},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy. The positions recorded in good still fit it, since the bytes
    // are the same until the damage is done.
    Bytes b = good.bytes;
    c.damage(b);
    EXPECT_EQ(ErrorOf([&] { ParseClass(b); }), c.want) << c.what;
  }
  // A negative count means no entries: the data then holds bytes too many.
  Bytes b = good.bytes;
  // As -1 this skips no entry, so the component's own words are read as what follows: its name
  // index 2 becomes an interface count of 2. Two interfaces, a name and the default object then
  // use up all but the last 4 bytes.
  PutBe32(b, good.component_count, 0xFFFFFFFF);
  EXPECT_EQ(ErrorOf([&] { ParseClass(b); }), "unexpected class data");
}

// The leading :: is needed because plain testing means this project's own namespace here.
class ParseTagsTest : public ::testing::Test {
 protected:
  ParseTagsTest() {
    for (const char* n : {"None", "Health", "IntProperty", "bAlive", "BoolProperty", "Where", "StructProperty",
                          "Vector", "Team", "ByteProperty", "ETeam"})
      builder_.N(n);
    // The package is built from the names added above, so a name added to builder_ later would not
    // be in pkg_.
    pkg_ = std::make_unique<Package>(builder_.Build());
  }

  std::int32_t N(const char* text) const { return pkg_->NameIndex(text); }

  // A tag header: name, type, size, array index and the type's extra field.
  void Tag(Writer& w, const char* name, const char* kind, std::int32_t size, Bytes extra, Bytes value,
           std::int32_t number = 0) const {
    w.WriteName({N(name), number});
    w.WriteName({N(kind), 0});
    // The size is the caller's and is not checked against value, which lets a test state a false
    // one.
    w.I32(size);
    w.I32(0);
    w.Raw(extra);
    w.Raw(value);
  }

  PackageBuilder builder_;
  std::unique_ptr<Package> pkg_;
};

TEST_F(ParseTagsTest, SplitsARunIntoHeadersAndValues) {
  Writer w;
  w.Raw({0xEE, 0xEE, 0xEE});  // bytes before the run
  Tag(w, "Health", "IntProperty", 4, {}, {0, 0, 0, 100});
  Tag(w, "bAlive", "BoolProperty", 0, {1}, {});
  // The extra field is the struct's name, 8 bytes with the index in the first four, highest byte
  // first. The table has eleven names, so the index fits the one byte written here.
  Tag(w, "Where", "StructProperty", 3, {0, 0, 0, static_cast<std::uint8_t>(N("Vector")), 0, 0, 0, 0}, {1, 2, 3});
  Tag(w, "Team", "ByteProperty", 1, {0, 0, 0, static_cast<std::uint8_t>(N("ETeam")), 0, 0, 0, 0}, {2});
  Tag(w, "None", "IntProperty", 1, {}, {7}, 1);  // None_0 is an ordinary tag
  // The end of a run is a bare name of 8 bytes, with no type, size or array index after it.
  w.WriteName({N("None"), 0});
  const std::size_t run_end = w.b.size();
  w.Raw({0xAA, 0xBB});  // bytes after the run

  std::size_t end = 0;
  // The qualified name is needed because the fixture's Tag method hides the type.
  const std::vector<ue3::Tag> tags = ParseTags(*pkg_, w.b, 3, &end);
  EXPECT_EQ(end, run_end);
  ASSERT_EQ(tags.size(), 5u);
  struct Want {
    std::string name, kind;
    std::size_t header;
    Bytes value;
  };
  // A plain header is 8 + 8 + 4 + 4 = 24 bytes. The bool adds its value byte for 25, and the
  // struct and byte tags add an 8-byte name for 32.
  const Want want[] = {{"Health", "IntProperty", 24, {0, 0, 0, 100}},
                       {"bAlive", "BoolProperty", 25, {}},
                       {"Where", "StructProperty", 32, {1, 2, 3}},
                       {"Team", "ByteProperty", 32, {2}},
                       {"None_0", "IntProperty", 24, {7}}};
  Bytes joined;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(tags[i].name, want[i].name);
    EXPECT_EQ(tags[i].kind, want[i].kind);
    EXPECT_EQ(tags[i].header.size(), want[i].header) << want[i].name;
    EXPECT_EQ(tags[i].value, want[i].value) << want[i].name;
    joined.insert(joined.end(), tags[i].header.begin(), tags[i].header.end());
    joined.insert(joined.end(), tags[i].value.begin(), tags[i].value.end());
  }
  EXPECT_EQ(tags[1].header.back(), 1);  // the bool's value stays in its header
  // The terminator belongs to no tag, so its 8 bytes are added before comparing. Headers and
  // values must then give back the run byte for byte.
  joined.insert(joined.end(), w.b.begin() + static_cast<std::ptrdiff_t>(run_end) - 8,
                w.b.begin() + static_cast<std::ptrdiff_t>(run_end));
  EXPECT_EQ(joined, Bytes(w.b.begin() + 3, w.b.begin() + static_cast<std::ptrdiff_t>(run_end)));
}

TEST_F(ParseTagsTest, ARunOfOnlyNoneIsEmpty) {
  Writer w;
  w.Raw({1, 2});
  w.WriteName({N("None"), 0});
  std::size_t end = 0;
  EXPECT_TRUE(ParseTags(*pkg_, w.b, 2, &end).empty());
  // The run starts at 2 and its closing name takes 8 bytes, so it ends at 10; the end pointer may
  // also be null.
  EXPECT_EQ(end, 10u);
  EXPECT_TRUE(ParseTags(*pkg_, w.b, 2, nullptr).empty());
}

TEST_F(ParseTagsTest, RefusesBrokenRuns) {
  struct Case {
    std::string what;
    std::function<void(Writer&)> write;
    std::string want;
  };
  // Each case breaks off or lies at a different step: the size, the value, the missing terminator,
  // the extra field, a name cut in half, or an index that the table does not hold.
  const Case cases[] = {
      {"negative size", [&](Writer& w) { Tag(w, "Health", "IntProperty", -1, {}, {}); }, "data ends early"},
      {"value past the end", [&](Writer& w) { Tag(w, "Health", "IntProperty", 40, {}, {1, 2}); },
       "data ends early"},
      {"no None tag", [&](Writer& w) { Tag(w, "Health", "IntProperty", 1, {}, {1}); }, "data ends early"},
      {"bool byte missing", [&](Writer& w) { Tag(w, "bAlive", "BoolProperty", 0, {}, {}); }, "data ends early"},
      {"struct name cut", [&](Writer& w) { Tag(w, "Where", "StructProperty", 0, {0, 0, 0, 1}, {}); },
       "data ends early"},
      {"half a name", [&](Writer& w) { w.Raw({0, 0, 0, 0}); }, "data ends early"},
      {"name index outside", [&](Writer& w) { w.WriteName({500, 0}); }, "name index outside the name table"},
      {"type index outside", [&](Writer& w) { w.WriteName({N("Health"), 0}); w.WriteName({-5, 0}); },
       "name index outside the name table"},
  };
  for (const Case& c : cases) {
    Writer w;
    c.write(w);
    EXPECT_EQ(ErrorOf([&] { ParseTags(*pkg_, w.b, 0, nullptr); }), c.want) << c.what;
  }
  const Bytes some(12, 0);
  // A start beyond the 12 bytes must be refused like data that ends early.
  EXPECT_EQ(ErrorOf([&] { ParseTags(*pkg_, some, 20, nullptr); }), "data ends early");
}

}  // namespace
}  // namespace tolva::dlc::ue3
