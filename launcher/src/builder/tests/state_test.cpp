/*
 * Checks the record a build leaves in state.json and the choice made from it: build in full, link
 * again, or do nothing. The tests start from one sample record, write and read it back, then
 * change a field at a time and see what update_kind answers. objects_kept supplies the last input
 * to that choice by looking for the recorded objects on disk.
 */
#include "builder/state.h"

#include <gtest/gtest.h>

#include "builder/tests/fixture_kit.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// The same keys are in recorded() and are passed to update_kind as this build's, so an unchanged
// record matches.
const KitKeys kKeys{"b1", "l1"};

BuildState recorded() { return {"r1", kKeys, "abc123", "clang 19.1.7", {"obj/a.cpp.o", "obj/sub/b.cpp.o"}}; }

TEST(BuildStateFile, IsWrittenIndentedInDeclaredOrderAndReadsBackAsCurrent) {
  TempDir dir;
  ASSERT_TRUE(write_state(dir.path, recorded()));
  // The text is compared whole: two spaces per level, keys in declared order, and no line feed at
  // the end.
  EXPECT_EQ(testing::read_text(dir.path / "state.json"),
            "{\n"
            "  \"kitRevision\": \"r1\",\n"
            "  \"keys\": {\n"
            "    \"build\": \"b1\",\n"
            "    \"link\": \"l1\"\n"
            "  },\n"
            "  \"xexSha256\": \"abc123\",\n"
            "  \"compiler\": \"clang 19.1.7\",\n"
            "  \"objects\": [\n"
            "    \"obj/a.cpp.o\",\n"
            "    \"obj/sub/b.cpp.o\"\n"
            "  ]\n"
            "}");
  auto back = read_state(dir.path);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, recorded());
  write_text(dir.path / "obj/a.cpp.o", "o");
  write_text(dir.path / "obj/sub/b.cpp.o", "o");
  // The object paths are relative to the folder that holds state.json, so the files are created
  // under it first.
  EXPECT_TRUE(objects_kept(dir.path, *back));
  EXPECT_EQ(update_kind(back, kKeys, "abc123", "clang 19.1.7", true), UpdateKind::current);

  auto empty = recorded();
  empty.objects.clear();
  EXPECT_NE(serialize_state(empty).find("\"objects\": []"), std::string::npos);
}

TEST(BuildStateFile, ReadsWhatItCanAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<BuildState> want;
  };
  // Absent keys, null keys and an absent `objects` all still give a record, with no keys and an
  // empty list.
  const BuildState no_keys{"r", std::nullopt, "x", "c", {}};
  // A `keys` object that is there but lacks `link` spoils the whole record instead of counting as
  // no keys. Arrays are matched by position and may leave out the trailing `objects`. Whatever
  // can't be read gives nullopt, not an error, and update_kind answers that with a full build.
  const Case cases[] = {
      {R"({"kitRevision":"r","keys":null,"xexSha256":"x","compiler":"c"})", no_keys},
      {R"({"kitRevision":"r","xexSha256":"x","compiler":"c","extra":[1]})", no_keys},
      {R"(["r",null,"x","c"])", no_keys},
      {R"(["r",{"build":"b1","link":"l1","more":1},"x","c",["o"]])", BuildState{"r", kKeys, "x", "c", {"o"}}},
      {R"({"kitRevision":"r","kitRevision":"r","xexSha256":"x","compiler":"c"})", std::nullopt},
      {R"({"kitRevision":"r","keys":{"build":"b"},"xexSha256":"x","compiler":"c"})", std::nullopt},
      {R"({"kitRevision":"r","xexSha256":"x"})", std::nullopt},
      {R"({"kitRevision":"r","xexSha256":"x","compi)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_state(c.text), c.want) << c.text;
  TempDir dir;
  EXPECT_EQ(read_state(dir.path), std::nullopt);
}

TEST(UpdateKind, ComparesTheRecordWithThisBuild) {
  auto with = [](auto change) {
    auto s = recorded();
    change(s);
    return std::optional(s);
  };
  struct Case {
    std::optional<BuildState> state;
    bool kept;
    UpdateKind want;
  };
  // Objects are reused just when the build key, digest, compiler and kept files all hold; a
  // different link key then means relink. The digest is compared with case, so ABC123 is not
  // abc123. A different kitRevision alone changes nothing, as the keys decide.
  const Case cases[] = {
      {std::nullopt, true, UpdateKind::full},
      {with([](BuildState& s) { s.keys.reset(); }), true, UpdateKind::full},
      {with([](BuildState& s) { s.keys->build = "b2"; }), true, UpdateKind::full},
      {with([](BuildState& s) { s.xexSha256 = "ABC123"; }), true, UpdateKind::full},
      {with([](BuildState& s) { s.compiler = "clang 18.1.3"; }), true, UpdateKind::full},
      {recorded(), false, UpdateKind::full},
      {with([](BuildState& s) { s.keys->link = "l0"; }), true, UpdateKind::relink},
      {with([](BuildState& s) { s.kitRevision = "other"; }), true, UpdateKind::current},
  };
  for (const auto& c : cases) EXPECT_EQ(update_kind(c.state, kKeys, "abc123", "clang 19.1.7", c.kept), c.want);
}

TEST(ObjectsKept, NeedsEveryListedObjectAsAFile) {
  TempDir dir;
  auto s = recorded();
  write_text(dir.path / "obj/a.cpp.o", "o");
  EXPECT_FALSE(objects_kept(dir.path, s));
  // A folder with the object's name exists but is no file, so it does not count. It is removed
  // again because the file is written at the same path.
  fs::create_directories(dir.path / "obj/sub/b.cpp.o");
  EXPECT_FALSE(objects_kept(dir.path, s));
  fs::remove(dir.path / "obj/sub/b.cpp.o");
  write_text(dir.path / "obj/sub/b.cpp.o", "o");
  EXPECT_TRUE(objects_kept(dir.path, s));
  s.objects.clear();
  // An empty list is not "all kept": otherwise a record without objects would pass, with nothing
  // to link.
  EXPECT_FALSE(objects_kept(dir.path, s));
}

}  // namespace
}  // namespace tolva::builder
