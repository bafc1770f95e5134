/*
 * Pins down the bytes of the script patch format and the way files are replaced on disk. Writer is
 * compared with literal bytes first; the patch tests then check sizes, build an expected patch by
 * hand with Writer, and walk a full patch with Reader in file order. The file tests work in a
 * temporary folder of their own and look at both the content and the folder's entries after each
 * success or failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "dlc/ue3.h"

namespace tolva::dlc::ue3 {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(Writer, WritesBigEndian) {
  struct Case {
    std::function<void(Writer&)> write;
    Bytes want;
  };
  // A string's length includes its closing NUL, so "" is length 1 and one zero byte. Raw adds
  // bytes with no length in front, and an empty one adds nothing.
  const Case cases[] = {
      {[](Writer& w) { w.U8(0xAB); }, {0xAB}},
      {[](Writer& w) { w.U16(0x1234); }, {0x12, 0x34}},
      {[](Writer& w) { w.U32(0x12345678); }, {0x12, 0x34, 0x56, 0x78}},
      {[](Writer& w) { w.I32(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {[](Writer& w) { w.U64(0x0102030405060708); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {[](Writer& w) { w.WriteName({3, -1}); }, {0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF}},
      {[](Writer& w) { w.FString(""); }, {0, 0, 0, 1, 0}},
      {[](Writer& w) { w.FString("Pkg"); }, {0, 0, 0, 4, 'P', 'k', 'g', 0}},
      {[](Writer& w) { w.FString("\xC3\xA9"); }, {0, 0, 0, 3, 0xC3, 0xA9, 0}},  // byte for byte
      {[](Writer& w) { w.Raw({9, 8}); w.Raw({}); w.U8(7); }, {9, 8, 7}},
  };
  for (const Case& c : cases) {
    Writer w;
    c.write(w);
    EXPECT_EQ(w.b, c.want);
  }
}

TEST(Patch, EmptyPatchIsThePackageNameAndSevenZeroCounts) {
  Patch p;
  p.package = "Pkg";
  const Bytes b = p.Write();
  // The package name takes 4 + 4 bytes and the seven counts 28. Stops here on a wrong size, as the
  // slices below need at least 8 bytes.
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0, 0, 0, 4, 'P', 'k', 'g', 0}));
  EXPECT_EQ(Bytes(b.begin() + 8, b.end()), Bytes(28, 0));
}

TEST(Patch, AnExportTakesItsFieldsAndThirtySixZeroBytes) {
  Patch p;
  p.package = "Pkg";
  p.exports.push_back({0, 0, 0, "A", 0, 0});
  // 66 is three indices (12), the name "A" with length and NUL (6), the archetype (4), the flags
  // (8) and the 36 zero bytes.
  EXPECT_EQ(p.Write().size(), 36u + 66u);

  Patch q;
  q.exports.push_back({-1, 2, 3, "Obj", 4, 0x0000000100000002});
  Writer want;
  want.FString("");
  // No names, then one export.
  want.U32(0);
  want.U32(1);
  for (std::int32_t v : {-1, 2, 3}) want.I32(v);
  want.FString("Obj");
  want.I32(4);
  want.U64(0x0000000100000002);
  want.b.insert(want.b.end(), 36, 0);
  // The five counts that follow the exports, all empty.
  for (int i = 0; i < 5; ++i) want.U32(0);
  EXPECT_EQ(q.Write(), want.b);
}

TEST(Patch, ReadsBackInOrder) {
  Patch p;
  p.package = "DunGame";
  p.names = {"NewName", "Other"};
  p.exports.push_back({-3, 0, 2, "Added", -4, 1});
  p.new_objects = {{"DunGame.Added", {1, 2, 3}}};
  p.defaults = {{"DunGame.Default__Pawn", {}}, {"DunGame.Default__Gun", {4}}};
  p.enums.push_back({"ETeam", "DunGame.ETeam", {"TEAM_A", "TEAM_B", "TEAM_MAX"}});
  p.scripts.push_back({"Tick", "DunGame.Pawn.Tick", {0x0B, 0x53}});
  const Bytes b = p.Write();

  Reader r(b, 0);
  EXPECT_EQ(r.FString(), "DunGame");
  // Counts are asserted, because after a wrong one the following reads would land on the wrong
  // fields.
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.FString(), "NewName");
  EXPECT_EQ(r.FString(), "Other");
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.I32(), -3);
  EXPECT_EQ(r.I32(), 0);
  EXPECT_EQ(r.I32(), 2);
  EXPECT_EQ(r.FString(), "Added");
  EXPECT_EQ(r.I32(), -4);
  EXPECT_EQ(r.U64(), 1u);
  EXPECT_EQ(r.Take(36), Bytes(36, 0));
  // Patch has six lists but the format seven counts. This one stays 0 even though every list here
  // is filled.
  EXPECT_EQ(r.U32(), 0u);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.FString(), "DunGame.Added");
  // The length is read first, then that many bytes are taken.
  EXPECT_EQ(r.Take(r.U32()), (Bytes{1, 2, 3}));
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.FString(), "DunGame.Default__Pawn");
  EXPECT_EQ(r.U32(), 0u);  // empty data: a length of 0 and nothing after
  EXPECT_EQ(r.FString(), "DunGame.Default__Gun");
  EXPECT_EQ(r.Take(r.U32()), (Bytes{4}));
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.FString(), "ETeam");
  EXPECT_EQ(r.FString(), "DunGame.ETeam");
  ASSERT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.FString(), "TEAM_A");
  EXPECT_EQ(r.FString(), "TEAM_B");
  EXPECT_EQ(r.FString(), "TEAM_MAX");
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.FString(), "Tick");
  EXPECT_EQ(r.FString(), "DunGame.Pawn.Tick");
  EXPECT_EQ(r.Take(r.U32()), (Bytes{0x0B, 0x53}));
  // Nothing may follow the scripts.
  EXPECT_EQ(r.pos(), b.size());
}

// Gives each test an empty folder and removes it afterwards. The process id in its name keeps test
// processes running at the same time apart.
class WriteFileTest : public ::testing::Test {
 protected:
  WriteFileTest() : dir_(fs::temp_directory_path() / ("tolva-dlc-" + std::to_string(::getpid()))) {
    // An earlier process with the same id may have left its folder behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~WriteFileTest() override { fs::remove_all(dir_); }

  // A missing file also reads as empty, so a check for empty content does not prove that the file
  // exists.
  static Bytes Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

TEST_F(WriteFileTest, WritesAndReplacesWholeFiles) {
  const fs::path file = dir_ / "DunGame.bin";
  ASSERT_TRUE(WriteFileReplacing(file, {1, 2, 3}).has_value());
  EXPECT_EQ(Read(file), (Bytes{1, 2, 3}));
  // Shorter than before: bytes 2 and 3 would still be there if the old file were overwritten in
  // place without being cut.
  ASSERT_TRUE(WriteFileReplacing(file, {4}).has_value());
  EXPECT_EQ(Read(file), (Bytes{4}));
  ASSERT_TRUE(WriteFileReplacing(file, {}).has_value());
  EXPECT_TRUE(Read(file).empty());
  // A renamed file keeps its own mode, so the temporary must already be readable by others.
  EXPECT_EQ((fs::status(file).permissions() & fs::perms::others_read), fs::perms::others_read);
  EXPECT_THAT(Entries(), ElementsAre("DunGame.bin"));
}

TEST_F(WriteFileTest, AFailedWriteLeavesWhatWasThere) {
  // The target is a folder with content: the rename fails and the folder stays.
  const fs::path target = dir_ / "DunGame.bin";
  // A file cannot be renamed over a directory, so this fails at the last step, when the temporary
  // has already been written.
  fs::create_directories(target / "keep");
  const auto failed = WriteFileReplacing(target, {1, 2});
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error(), HasSubstr("DunGame.bin"));
  EXPECT_TRUE(fs::is_directory(target / "keep"));
  EXPECT_THAT(Entries(), ElementsAre("DunGame.bin"));  // no temporary left behind

  // Fails earlier: the temporary belongs in the target's folder, which does not exist and is not
  // created.
  const auto missing = WriteFileReplacing(dir_ / "no-such-folder" / "x.bin", {1});
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), HasSubstr("no-such-folder"));
}

}  // namespace
}  // namespace tolva::dlc::ue3
