#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "dlc/lzx.h"
#include "game_fixture.h"
#include "patch/maker.h"

namespace tolva::dlc {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

void WriteBytes(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                           static_cast<std::streamsize>(b.size()));
}

void WriteText(const fs::path& p, const std::string& s) { WriteBytes(p, Bytes(s.begin(), s.end())); }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Utf16(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out;
}

class MakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tolva_patch_maker_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    game_dir_ = root_ / "game";
    run_.output = root_ / "out";
    run_.game_data_root = game_dir_;
    run_.out = &out_;
    run_.tables = &tables_;
    // The character enum the characters patch extends.
    game_.b.Export(game_.enum_cls, game_.pawn, "EVantorMPCharacter",
                   testing::EnumData(game_.none, {game_.b.N("VMPC_Ada"), game_.b.N("VMPC_Max")}));
    tables_.enums = {{"DunPawn", "EVantorMPCharacter", "VMPC_Max", {"VMPC_New"}}};
  }
  void TearDown() override { fs::remove_all(root_); }

  void InstallGame() {
    WriteBytes(game_dir_ / "DunGame" / "CookedXbox360" / "DunGame.xxx", PackStored(game_.Build()));
    WriteBytes(game_dir_ / "DunGame" / "CookedXbox360" / "Engine.xxx", PackStored(testing::EnginePackage()));
  }
  void InstallProfile(const std::string& folder, const std::string& text) {
    WriteText(root_ / "saves" / "0000000000000000" / kTitleFolder / "00000002" / folder / "Xbox360-DunGame.ini",
              text);
  }
  fs::path Patches() const { return run_.output / "DunGame" / "Patches"; }
  std::string Line() const { return out_.str(); }

  fs::path root_, game_dir_;
  testing::Game game_;
  Tables tables_;
  MakerRun run_;
  std::ostringstream out_;
};

TEST_F(MakerTest, MissingOrUnreadablePackagesFail) {
  struct Case {
    std::function<void()> setup;
    std::string want;
  };
  const fs::path cooked = game_dir_ / "DunGame" / "CookedXbox360";
  const Case cases[] = {
      {[] {}, "DunGame.xxx is missing or could not be read"},
      {[&] { WriteBytes(cooked / "DunGame.xxx", game_.Build()); }, "DunGame.xxx is missing or could not be read"},
      {[&] { WriteBytes(cooked / "DunGame.xxx", {1, 2, 3}); }, "DunGame.xxx is missing or could not be read"},
      {[&] { WriteBytes(cooked / "DunGame.xxx", PackStored(game_.Build())); },
       "Engine.xxx is missing or could not be read"},
      {[&] {
         WriteBytes(cooked / "DunGame.xxx", PackStored({1, 2, 3, 4, 5}));
         WriteBytes(cooked / "Engine.xxx", PackStored(testing::EnginePackage()));
       },
       "these game files do not have what the patch needs: not a package"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_);
    out_.str("");
    c.setup();
    EXPECT_EQ(RunPatchMaker(run_), 1);
    EXPECT_EQ(Line(), "{\"ok\":false,\"error\":\"" + c.want + "\"}\n");
    EXPECT_FALSE(fs::exists(run_.output));
  }
}

TEST_F(MakerTest, WithoutASaveRootTheAddOnPatchIsWritten) {
  InstallGame();
  WriteText(Patches() / "ScriptPatch_Engine.bin", "old");
  WriteText(Patches() / "ScriptPatch_Engine.bin_us", "old");
  EXPECT_EQ(RunPatchMaker(run_), 0);
  const std::string line = Line();
  EXPECT_THAT(line, HasSubstr("{\"ok\":true,\"kind\":\"ashen_veil\",\"patch_size\":"));
  EXPECT_THAT(line, HasSubstr(",\"characters\":[],\"unknown_characters\":[]}\n"));
  EXPECT_THAT(line, ::testing::Not(HasSubstr("\"engine_patch_size\":0,")));
  const std::string size = ReadText(Patches() / "ScriptPatch_DunGame.bin_us");
  ASSERT_TRUE(size.ends_with("\r\n"));
  const std::string bin = ReadText(Patches() / "ScriptPatch_DunGame.bin");
  const auto unpacked = DecompressChunk(Bytes(bin.begin(), bin.end()));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(std::to_string(unpacked->size()) + "\r\n", size);
  EXPECT_THAT(line, HasSubstr("\"patch_size\":" + std::to_string(unpacked->size()) + ","));
  EXPECT_EQ(testing::Read(*unpacked).package, "DunGame");
  EXPECT_FALSE(fs::exists(Patches() / "ScriptPatch_Engine.bin"));
  EXPECT_FALSE(fs::exists(Patches() / "ScriptPatch_Engine.bin_us"));
}

TEST_F(MakerTest, NothingToPatchRemovesOldFiles) {
  InstallGame();
  run_.save_root = root_ / "saves";
  WriteText(Patches() / "ScriptPatch_DunGame.bin", "old");
  WriteText(Patches() / "ScriptPatch_DunGame.bin_us", "old");
  EXPECT_EQ(RunPatchMaker(run_), 0);
  EXPECT_EQ(Line(), "{\"ok\":true,\"kind\":\"none\",\"patch_size\":0,\"engine_patch_size\":0,"
                    "\"characters\":[],\"unknown_characters\":[]}\n");
  EXPECT_TRUE(fs::is_directory(Patches()));
  EXPECT_FALSE(fs::exists(Patches() / "ScriptPatch_DunGame.bin"));
  EXPECT_FALSE(fs::exists(Patches() / "ScriptPatch_DunGame.bin_us"));
}

TEST_F(MakerTest, InstalledCharactersTheGameLacksGetTheCharactersPatch) {
  InstallGame();
  run_.save_root = root_ / "saves";
  InstallProfile("pack1", Utf16("[P]\r\nProfileId=VMPC_New\r\nProfileId=VMPC_Zed;\r\n"));
  InstallProfile("pack2", "ProfileId=VMPC_Ada ProfileId=VMPC_New");
  EXPECT_EQ(RunPatchMaker(run_), 0);
  const std::string bin = ReadText(Patches() / "ScriptPatch_DunGame.bin");
  const auto unpacked = DecompressChunk(Bytes(bin.begin(), bin.end()));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(Line(), "{\"ok\":true,\"kind\":\"characters\",\"patch_size\":" + std::to_string(unpacked->size()) +
                        ",\"engine_patch_size\":0,\"characters\":[\"VMPC_Ada\",\"VMPC_New\",\"VMPC_Zed\"],"
                        "\"unknown_characters\":[\"VMPC_Zed\"]}\n");
  const testing::ReadPatch p = testing::Read(*unpacked);
  ASSERT_EQ(p.enums.size(), 1u);
  EXPECT_THAT(p.enums[0].values, ElementsAre("VMPC_Ada", "VMPC_New", "VMPC_Max"));
  EXPECT_TRUE(p.exports.empty());
}

TEST_F(MakerTest, AnInstalledAddOnGetsTheAddOnPatch) {
  InstallGame();
  run_.save_root = root_ / "saves";
  run_.find_add_on = [&](const fs::path&) { return root_ / "saves" / "addon"; };
  EXPECT_EQ(RunPatchMaker(run_), 0);
  EXPECT_THAT(Line(), HasSubstr("\"kind\":\"ashen_veil\""));
}

TEST_F(MakerTest, DiscImagesAreReadThroughTheirDevice) {
  WriteText(root_ / "game.iso", "image");
  run_.game_data_root = root_ / "game.iso";
  EXPECT_EQ(RunPatchMaker(run_), 1);
  EXPECT_EQ(Line(), "{\"ok\":false,\"error\":\"the game's disc image could not be read\"}\n");

  out_.str("");
  std::vector<std::string> asked;
  run_.open_disc = [&](const fs::path&) -> std::optional<DiscReader> {
    return DiscReader([&](const std::string& path) -> std::optional<Bytes> {
      asked.push_back(path);
      if (path.ends_with("DunGame.xxx")) return PackStored(game_.Build());
      if (path.ends_with("Engine.xxx")) return PackStored(testing::EnginePackage());
      return std::nullopt;
    });
  };
  EXPECT_EQ(RunPatchMaker(run_), 0);
  EXPECT_THAT(asked, ElementsAre("DunGame\\CookedXbox360\\DunGame.xxx", "DunGame\\CookedXbox360\\Engine.xxx"));
}

TEST_F(MakerTest, AnOutputFolderThatCannotBeMadeFails) {
  InstallGame();
  WriteText(root_ / "blocker", "x");
  run_.output = root_ / "blocker";
  EXPECT_EQ(RunPatchMaker(run_), 1);
  EXPECT_EQ(Line(), "{\"ok\":false,\"error\":" + JsonString("cannot create " + (root_ / "blocker" / "DunGame" / "Patches").string()) + "}\n");
}

TEST(JsonString, EscapesQuotesBackslashesAndControlBytes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a\"b\\c\td", "\"a\\\"b\\\\c\\u0009d\""},
      {"\n", "\"\\u000a\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
      {"bad\xFF", "\"bad\\ufffd\""},
      {"\xC3", "\"\\ufffd\""},
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.want) << c.in;
}

TEST(InstalledCharacterValues, ReadsProfileIdsOfEveryPackage) {
  const fs::path root = fs::temp_directory_path() / ("tolva_chars_" + std::to_string(::getpid()));
  fs::remove_all(root);
  EXPECT_TRUE(InstalledCharacterValues("").empty());
  EXPECT_TRUE(InstalledCharacterValues(root).empty());
  const fs::path content = root / "0000000000000000" / kTitleFolder / "00000002";
  WriteText(content / "a" / "Xbox360-DunGame.ini",
            "ProfileId=GMPC_Korv\nProfileId=Other\nProfileId=\nProfileId=VMPC_X9_y;rest");
  WriteText(content / "b" / "Xbox360-DunGame.ini", Utf16("ProfileId=GMPC_Korv ProfileId=VMPC_B"));
  WriteText(content / "c" / "other.ini", "ProfileId=VMPC_C");
  WriteText(content / "file", "ProfileId=VMPC_D");
  EXPECT_THAT(InstalledCharacterValues(root), ElementsAre("GMPC_Korv", "VMPC_B", "VMPC_X9_y"));
  fs::remove_all(root);
}

TEST(PatchRequest, FollowsTheFlag) {
  EXPECT_FALSE(DlcPatchRequested());
}

}  // namespace
}  // namespace tolva::dlc
