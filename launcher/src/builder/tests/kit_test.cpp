/*
 * Checks how a kit is read, located and copied, using JSON text and small folder trees made on the
 * spot. The parsing tests take one valid kit, change a single thing in it, dump it to text and
 * compare either the fields read or the exact reason for refusal. The later tests work on real
 * files in a temporary folder, because read_kit, find_kit and copy_tree depend on what is on disk,
 * including file modes and symbolic links.
 */
#include "builder/kit.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "builder/tests/fixture_kit.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::TempDir;
using testing::write_text;

// Each call parses a fresh copy, so a test may change its own without touching another's.
// ordered_json keeps the keys in the order written here, so the dumped text always starts with
// `format` and ends with `stage`.
ordered_json valid_kit() {
  return ordered_json::parse(R"({
    "format": 1, "platform": "linux-amd64", "revision": "r7",
    "keys": {"build": "b", "link": "l"},
    "codegen": {"generator": "bin/codegen", "manifests": "manifests"},
    "compile": {"precompile": ["{cxx}", "{header}"], "command": ["{cxx}", "-c", "{source}"]},
    "link": {"command": ["{cxx}", "{objects}", "-o", "{output}"], "host_objects": ["lib/a.o", "lib/b.o"]},
    "stage": [{"kind": "directory", "from": "share", "to": "share"}, {"kind": "", "from": "f", "to": "g/f"}]
  })");
}

// Returns the refusal text for one kit, and also checks that the error is of kind wrongKit, so
// callers compare just the text. A kit that is read gives "(read)", which equals no expected
// reason and so makes the caller's comparison fail.
std::string reason(std::string_view text) {
  auto kit = parse_kit(text);
  if (kit) return "(read)";
  EXPECT_EQ(kit.error().kind, BuildError::Kind::wrongKit);
  return kit.error().text;
}

TEST(ReadKit, ReadsEveryFieldAndIgnoresUnknownKeysAtAnyLevel) {
  auto j = valid_kit();
  auto plain = parse_kit(j.dump());
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_EQ(plain->revision, "r7");
  EXPECT_EQ(plain->keys, (KitKeys{"b", "l"}));
  EXPECT_EQ(plain->codegen.generator, "bin/codegen");
  EXPECT_EQ(plain->compile.command, (std::vector<std::string>{"{cxx}", "-c", "{source}"}));
  EXPECT_EQ(plain->link.host_objects, (std::vector<std::string>{"lib/a.o", "lib/b.o"}));
  ASSERT_EQ(plain->stage.size(), 2u);
  // An empty `kind` is kept as it stands; parsing does not refuse it.
  EXPECT_EQ(plain->stage[1].kind, "");
  EXPECT_EQ(plain->stage[1].to, "g/f");

  // One unknown key goes in at each of four levels: the kit itself, `keys`, `link` and a stage
  // entry. Their values are of different types, null included, since none of them may be checked.
  j["extra"] = {{"nested", {1, 2}}};
  j["keys"]["other"] = nullptr;
  j["link"]["flags"] = "x";
  j["stage"][0]["mode"] = 7;
  // The indented dump also shows that line breaks and spaces between tokens make no difference.
  auto extra = parse_kit(j.dump(2));
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->link.command, plain->link.command);
  EXPECT_EQ(extra->stage.size(), 2u);

  // The `stage` key must be there, but its list may be empty.
  j = valid_kit();
  j["stage"] = ordered_json::array();
  auto empty_stage = parse_kit(j.dump());
  ASSERT_TRUE(empty_stage);
  EXPECT_TRUE(empty_stage->stage.empty());
}

TEST(ReadKit, GivesTheReadersReasonWithLineAndColumn) {
  struct Case {
    std::string text;
    std::string reason;
  };
  auto without = [](const char* key) {
    auto j = valid_kit();
    j.erase(key);
    return j.dump();
  };
  auto with = [](const char* key, ordered_json value) {
    auto j = valid_kit();
    j[key] = value;
    return j.dump();
  };
  // Lines and columns count from 1, and the column is that of the first character of the offending
  // token. In {"format": "1"} the brace is column 1, the key fills 2 to 9, the colon is 10 and the
  // space 11, so the value is at 12. For a duplicate field it is the opening quote of the second
  // key. 4294967296 is 2^32, one more than a u32 can hold.
  const Case cases[] = {
      {"", "end of input while parsing a value at line 1 column 1"},
      {"{\"format\": 1,\n \"format\": 1}", "duplicate field `format` at line 2 column 2"},
      {valid_kit().dump() + " x", "trailing characters at line 1 column " + std::to_string(valid_kit().dump().size() + 2)},
      {"{\n  \"format\": 1.0}", "invalid type: floating point `1.0`, expected u32 at line 2 column 13"},
      {"{\"format\": \"1\"}", "invalid type: string \"1\", expected u32 at line 1 column 12"},
      {"{\"format\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {"{\"format\": 4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 12"},
      {"{\"format\": 1, \"platform\": 5}", "invalid type: integer `5`, expected a string at line 1 column 27"},
      {"[1, \"linux-amd64\"]", "invalid length 2, expected struct Kit with 8 elements at line 1 column 1"},
      {"{\"format\": 1 \"platform\": 1}", "expected `,` or `}` at line 1 column 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(reason(c.text), c.reason) << c.text;

  // Just the start is compared, as the column of an absent field depends on the length of the
  // whole dumped text.
  auto stage = reason(without("stage"));
  EXPECT_TRUE(stage.starts_with("missing field `stage` at line 1 column ")) << stage;
  auto keys = valid_kit();
  keys["keys"].erase("link");
  EXPECT_TRUE(reason(keys.dump()).starts_with("missing field `link`"));
  EXPECT_TRUE(reason(with("compile", {{"precompile", {"a", 1}}, {"command", {}}})).starts_with("invalid type: integer `1`"));
}

// With both values wrong the format is the one reported, so a kit of another format is refused for
// that even if its platform differs too. The platform is compared with case: "Linux-amd64" does
// not match linux-amd64. Format 0 is refused just as 2 is, so the check is for equality and not
// for an upper limit.
TEST(ReadKit, ChecksTheFormatBeforeThePlatform) {
  auto j = valid_kit();
  j["format"] = 2;
  j["platform"] = "Linux-amd64";
  EXPECT_EQ(reason(j.dump()), "kit format 2 (this launcher reads 1)");
  j["format"] = 1;
  EXPECT_EQ(reason(j.dump()), "a kit for Linux-amd64 on linux-amd64");
  j["format"] = 0;
  EXPECT_EQ(reason(j.dump()), "kit format 0 (this launcher reads 1)");
}

TEST(ReadKit, AcceptsRecordsWrittenAsArraysOfTheirValues) {
  // Values are matched by position, in the order valid_kit lists its keys: format, platform,
  // revision, keys, codegen, compile, link, stage. The nested records are arrays as well, so
  // ["file", "a", "b"] is kind, from, to.
  auto kit = parse_kit(R"([1, "linux-amd64", "r", ["b", "l"], ["gen", "m"], [[], []], [[], []], [["file", "a", "b"]]])");
  ASSERT_TRUE(kit) << kit.error().text;
  EXPECT_EQ(kit->keys, (KitKeys{"b", "l"}));
  EXPECT_EQ(kit->stage[0].to, "b");
}

TEST(ReadKit, RefusesStagePathsThatLeaveTheirFolder) {
  // An absolute path, a leading `..`, and a path that climbs out midway: a/../../b enters a,
  // returns to the start and then goes one above it. Both ends of the copy are held to this.
  for (const char* bad : {"/etc/passwd", "../outside", "a/../../b"}) {
    for (const char* field : {"from", "to"}) {
      auto j = valid_kit();
      j["stage"][0][field] = bad;
      auto r = reason(j.dump());
      EXPECT_TRUE(r.starts_with(std::string("stage path \"") + bad + "\" must stay inside its folder at line "))
          << r;
    }
  }
}

TEST(ReadKit, ReadsTheFileOfTheKitFolder) {
  TempDir dir;
  EXPECT_EQ(read_kit(dir.path).error(), BuildError::of(BuildError::Kind::noKit));
  // These two bytes are not valid UTF-8. Such a file counts as no kit at all, whereas the empty
  // file below is valid text, reaches the parser and is refused as a wrong kit.
  write_text(dir.path / "kit.json", "\xff\xfe");
  EXPECT_EQ(read_kit(dir.path).error(), BuildError::of(BuildError::Kind::noKit));
  write_text(dir.path / "kit.json", "");
  EXPECT_EQ(read_kit(dir.path).error().kind, BuildError::Kind::wrongKit);
  write_text(dir.path / "kit.json", valid_kit().dump());
  EXPECT_TRUE(read_kit(dir.path));
}

TEST(FindKit, SearchesTheVariableThenTheResourcesThenAboveTheProgram) {
  TempDir dir;
  auto root = dir.path;
  // The file holds just {}, which lacks every field parse_kit needs. find_kit still returns such
  // folders, so it looks for kit.json and leaves reading it to the caller.
  auto kit_at = [](const fs::path& p) { write_text(p / "kit.json", "{}"); };
  kit_at(root / "env-kit");
  fs::create_directories(root / "empty");
  kit_at(root / "res/kit");
  fs::create_directories(root / "bare-res/kit");
  kit_at(root / "a/runtime/out/kit/linux-amd64/kit");
  fs::create_directories(root / "a/b/bin");
  auto exe = root / "a/b/bin/launcher";

  struct Case {
    KitSearch search;
    std::optional<fs::path> want;
  };
  // A variable that is set decides alone: pointing at the empty folder gives nothing, even though
  // the resources hold a kit. Resources whose kit folder has no kit.json are passed over, and the
  // search goes on above the program. From a/b/bin/launcher it climbs to a, where
  // runtime/out/kit/linux-amd64/kit exists; the program file itself need not exist.
  const Case cases[] = {
      {{root / "env-kit", root / "res", exe}, root / "env-kit"},
      {{root / "empty", root / "res", exe}, std::nullopt},
      {{std::nullopt, root / "res", exe}, root / "res/kit"},
      {{std::nullopt, root / "bare-res", exe}, root / "a/runtime/out/kit/linux-amd64/kit"},
      {{std::nullopt, std::nullopt, exe}, root / "a/runtime/out/kit/linux-amd64/kit"},
      {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
      {{std::nullopt, std::nullopt, root / "elsewhere/bin/launcher"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_kit(c.search), c.want);

  // A kit that someone else could have put there is passed over.
  ::chmod((root / "a/runtime/out").c_str(), 0777);
  // The open mode is on a folder above the kit, not on the kit, so the folders leading to it are
  // checked as well.
  EXPECT_EQ(find_kit(KitSearch{std::nullopt, std::nullopt, exe}), std::nullopt);
  ::chmod((root / "a/runtime/out").c_str(), 0755);
  ::chmod((root / "a/runtime/out/kit/linux-amd64/kit/kit.json").c_str(), 0666);
  // The folder is back at 0755 by now, so the file's own 0666 is what rules the kit out.
  EXPECT_EQ(find_kit(KitSearch{std::nullopt, std::nullopt, exe}), std::nullopt);
}

TEST(CopyTree, CopiesFoldersRecursivelyAndStopsAtALinkToAFolder) {
  TempDir dir;
  write_text(dir.path / "from/a.txt", "a");
  write_text(dir.path / "from/sub/deeper/b.txt", "b");
  // A link to a file is followed: the copy holds the file's content and is no link itself.
  fs::create_symlink(dir.path / "from/a.txt", dir.path / "from/link.txt");
  ASSERT_TRUE(copy_tree(dir.path / "from", dir.path / "to/x"));
  EXPECT_EQ(testing::read_text(dir.path / "to/x/sub/deeper/b.txt"), "b");
  EXPECT_FALSE(fs::is_symlink(dir.path / "to/x/link.txt"));
  EXPECT_EQ(testing::read_text(dir.path / "to/x/link.txt"), "a");

  fs::create_directory_symlink(dir.path / "from/sub", dir.path / "from/dirlink");
  // The destination is new, and the folder link is the one thing added since the copy that
  // succeeded, so the failure comes from that link.
  EXPECT_FALSE(copy_tree(dir.path / "from", dir.path / "to/y"));
}

}  // namespace
}  // namespace tolva::builder
