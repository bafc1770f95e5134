/*
 * Runs the achievement export on small tables built in memory and compares the files and the
 * printed line byte for byte. SpaBin supplies the table, TempDir a folder per test, and Capture
 * the exit code with the text the run printed. Write is tested on parsed data, Export on the files
 * it has to find and open first. Expected errors pass through JsonString, which has its own test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "graphics/achievement_export.h"
#include "rex/testing/xdbf_builder.h"
#include "xex_fixture.h"

namespace tolva::achievement_export {
namespace {

namespace fs = std::filesystem;
using rex::system::XLanguage;
using rex::testing::XdbfBuilder;

struct TempDir {
  TempDir() {
    // mkdtemp replaces the X letters in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "tolva-export-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Gives the owner full rights on the folder before the delete, which would fail in a folder
    // that cannot be written. The error_code overloads keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
  fs::path path;
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// What an export run prints, through a temporary stream.
struct Result {
  int code;
  std::string line;
};
template <class Run>
Result Capture(Run run) {
  // The stream closes when out goes away, which also deletes the file, as tmpfile promises.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
  const int code = run(out.get());
  // Goes back to the start, and also makes the switch from writing to reading that a stdio stream
  // needs.
  std::rewind(out.get());
  std::string text;
  // c is an int so that a 0xFF byte stays distinct from EOF.
  for (int c; (c = std::fgetc(out.get())) != EOF;) text.push_back(static_cast<char>(c));
  return {code, text};
}

TEST(JsonString, EscapesQuotesBackslashesAndControlBytesAndKeepsUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"say \"hi\"\\\t", R"("say \"hi\"\\\u0009")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x86", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x86\""},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\x1F\x7F", "\"\\u001f\x7F\""},
      // Bytes that are not UTF-8 would make the line unreadable JSON.
      {"bad \xFF end \xC3", R"("bad \ufffd end \ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(JsonString(in), want);
}

// A table with gaps on purpose: French has only string 1, strings 3 to 6 exist in no language, and
// image 0x11 is named by achievement 2 but not stored. French is added before English, yet the
// export is expected to list en first.
std::vector<std::uint8_t> SpaBin() {
  return XdbfBuilder()
      .Achievements({{.id = 1, .label_id = 1, .description_id = 2, .unachieved_id = 3, .image_id = 0x10,
                      .gamerscore = 20, .flags = 8},
                     {.id = 2, .label_id = 4, .description_id = 5, .unachieved_id = 6, .image_id = 0x11,
                      .gamerscore = 0, .flags = 0}})
      .Strings(XLanguage::kFrench, {{1, "Premier"}})
      .Strings(XLanguage::kEnglish, {{1, "Say \"hi\" \\ now\t"}, {2, "Caf\xC3\xA9"}})
      .Image(0x10, {0x89, 'P', 'N', 'G'})
      .Build();
}

TEST(Write, ExportsEveryLanguageAndThePicturesThatExist) {
  TempDir dir;
  const auto bytes = SpaBin();
  const rex::system::util::XdbfGameData data(bytes.data(), bytes.size());
  // The out folder does not exist yet, so Write has to create it along with icons.
  auto r = Capture([&](std::FILE* f) { return Write(data, "", dir.path / "out", f); });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.line, "{\"achievements\":2}\n");
  // A text missing in one language is exported empty instead of borrowed from the other, as with
  // the French description. The imageId is decimal, 0x10 giving 16, and 0 where the picture is not
  // stored, as for achievement 2.
  EXPECT_EQ(Read(dir.path / "out" / "achievements.json"),
            "{\"titleId\":\"\",\"languages\":[\"en\",\"fr\"],\"achievements\":["
            "{\"id\":1,\"gamerscore\":20,\"flags\":8,\"imageId\":16,"
            "\"label\":{\"en\":\"Say \\\"hi\\\" \\\\ now\\u0009\",\"fr\":\"Premier\"},"
            "\"description\":{\"en\":\"Caf\xC3\xA9\",\"fr\":\"\"},\"unachieved\":{\"en\":\"\",\"fr\":\"\"}},"
            "{\"id\":2,\"gamerscore\":0,\"flags\":0,\"imageId\":0,\"label\":{\"en\":\"\",\"fr\":\"\"},"
            "\"description\":{\"en\":\"\",\"fr\":\"\"},\"unachieved\":{\"en\":\"\",\"fr\":\"\"}}]}\n");
  // The icon file is named after the decimal image id and holds the stored bytes unchanged, four
  // here.
  EXPECT_EQ(Read(dir.path / "out" / "icons" / "16.png"), "\x89PNG");
  EXPECT_FALSE(fs::exists(dir.path / "out" / "icons" / "17.png"));
}

TEST(Write, AnEmptyTableAndNoLanguagesStillExport) {
  TempDir dir;
  const auto bytes = XdbfBuilder().Achievements({}).Build();
  const rex::system::util::XdbfGameData data(bytes.data(), bytes.size());
  // The title id is text that goes into the JSON as given, and the target folder may already
  // exist.
  auto r = Capture([&](std::FILE* f) { return Write(data, "0012ABCD", dir.path, f); });
  EXPECT_EQ(r.line, "{\"achievements\":0}\n");
  EXPECT_EQ(Read(dir.path / "achievements.json"), "{\"titleId\":\"0012ABCD\",\"languages\":[],\"achievements\":[]}\n");
}

TEST(Export, ReadsTheGameImageOrAPacksFile) {
  TempDir dir;
  rex::testing::XexShape layout;
  layout.title_id = 0x0012ABCD;
  layout.xdbf = SpaBin();
  rex::testing::WriteXex(dir.path / "game" / "default.xex", layout);
  // An executable without achievement data, for the last failure case below.
  rex::testing::WriteXex(dir.path / "bare" / "default.xex", {});
  WriteBytes(dir.path / "pack" / "spa.bin", SpaBin());
  WriteBytes(dir.path / "pack" / "junk.bin", {1, 2, 3});

  auto game = Capture([&](std::FILE* f) { return Export(dir.path / "game", dir.path / "out", "", f); });
  EXPECT_EQ(game.code, 0);
  EXPECT_EQ(game.line, "{\"achievements\":2}\n");
  // With no source file the table comes from default.xex, and the title id in it is written as
  // eight hex digits, leading zeros included.
  EXPECT_TRUE(Read(dir.path / "out" / "achievements.json").starts_with("{\"titleId\":\"0012ABCD\","));

  // With a source file the game folder may be empty; the bare table brings no title id, so titleId
  // stays empty.
  auto pack = Capture([&](std::FILE* f) { return Export("", dir.path / "pack-out", dir.path / "pack" / "spa.bin", f); });
  EXPECT_EQ(pack.code, 0);
  EXPECT_TRUE(Read(dir.path / "pack-out" / "achievements.json").starts_with("{\"titleId\":\"\","));

  struct Case {
    fs::path root, source;
    std::string message;
  };
  // The first three name a source that is junk, absent or a folder, and share one message. The
  // others have no source, so the root decides: empty or absent, a folder without default.xex, and
  // an executable without a table.
  const Case failures[] = {
      {"", dir.path / "pack" / "junk.bin", (dir.path / "pack" / "junk.bin").string() + " has no achievement data"},
      {"", dir.path / "pack" / "none.bin", (dir.path / "pack" / "none.bin").string() + " has no achievement data"},
      {"", dir.path / "pack", (dir.path / "pack").string() + " has no achievement data"},
      {"", "", "game_data_root is neither a folder nor a disc image"},
      {dir.path / "missing", "", "game_data_root is neither a folder nor a disc image"},
      {dir.path / "pack", "", "default.xex could not be loaded"},
      {dir.path / "bare", "", "default.xex has no achievement data"},
  };
  for (const auto& c : failures) {
    auto r = Capture([&](std::FILE* f) { return Export(c.root, dir.path / "failed", c.source, f); });
    EXPECT_EQ(r.code, 1) << c.message;
    // The message holds a path, so the expected line is escaped the same way as the printed one.
    EXPECT_EQ(r.line, "{\"error\":" + JsonString(c.message) + "}\n");
  }
}

TEST(Export, ReportsAFolderItCannotCreateAndKeepsAnEarlierExport) {
  TempDir dir;
  const auto bytes = SpaBin();
  const rex::system::util::XdbfGameData data(bytes.data(), bytes.size());
  // A regular file in the middle of the target path makes creating the folders fail.
  std::ofstream(dir.path / "file") << "a file where the folder should be";
  auto r = Capture([&](std::FILE* f) { return Write(data, "", dir.path / "file" / "out", f); });
  EXPECT_EQ(r.code, 1);
  // Only the start is compared, because the system's own error text follows the colon.
  EXPECT_TRUE(r.line.starts_with("{\"error\":\"cannot create " + (dir.path / "file" / "out" / "icons").string() + ": "))
      << r.line;
  // The first newline is also the last character, so exactly one line was printed.
  EXPECT_EQ(r.line.find('\n'), r.line.size() - 1);

  // achievements.json taken by a folder: the write fails and nothing else is printed.
  fs::create_directories(dir.path / "out" / "achievements.json");
  r = Capture([&](std::FILE* f) { return Write(data, "", dir.path / "out", f); });
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.line, "{\"error\":" + JsonString("cannot write " + (dir.path / "out" / "achievements.json").string()) + "}\n");
  EXPECT_TRUE(fs::is_directory(dir.path / "out" / "achievements.json"));
}

}  // namespace
}  // namespace tolva::achievement_export
