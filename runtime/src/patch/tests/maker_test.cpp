/*
 * Runs the patch maker end to end against game files written to a temporary folder, then checks
 * its exit code, its one line of JSON and the files it leaves. The fixture owns the run's
 * settings, the output stream and a small set of tables. A test installs a game, and perhaps
 * character profiles or an add-on finder, calls RunPatchMaker, then unpacks the patch and reads it
 * back. The last tests cover the JSON escaping, the profile scan and the command flag on their
 * own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "addon_game.h"
#include "dlc/characters.h"
#include "dlc/lzx.h"
#include "game_fixture.h"
#include "patch/builder.h"
#include "patch/maker.h"
#include "rex/cvar.h"

namespace tolva::dlc {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The stream is a temporary, so it is flushed and closed when the statement ends, and the maker
// can read the file straight away. An existing file is replaced.
void WriteBytes(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                           static_cast<std::streamsize>(b.size()));
}

void WriteText(const fs::path& p, const std::string& s) { WriteBytes(p, Bytes(s.begin(), s.end())); }

// A file that cannot be opened reads as an empty string, so a test that expects contents fails on
// its comparison.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts a zero after each byte, which is little-endian UTF-16 without a byte order mark. This holds
// only for ASCII input.
std::string Utf16(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out;
}

// Shared by the maker tests. run_ keeps pointers to out_ and tables_, so both must live as long as
// the run does. The output folder is only named in SetUp and not created, which lets tests check
// that a failed run did not create it.
class MakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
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
                   testing::EnumData(game_.none, {game_.b.N("RUVA_Ada"), game_.b.N("RUVA_Max")}));
    // One enum row and nothing else: Oskan is to be added to the enum above, whose last value is
    // Max. With no classes in them, these tables cannot make a full add-on patch.
    tables_.enums = {{"DunPawn", "EVantorMPCharacter", "RUVA_Max", {"RUVA_Oskan"}}};
  }
  void TearDown() override { fs::remove_all(root_); }

  // Both packages are wrapped by PackStored, because the maker does not accept a bare package, as
  // the first failure test shows.
  void InstallGame() {
    WriteBytes(game_dir_ / "DunGame" / "CookedXbox360" / "DunGame.xxx", PackStored(game_.Build()));
    WriteBytes(game_dir_ / "DunGame" / "CookedXbox360" / "Engine.xxx", PackStored(testing::EnginePackage()));
  }
  // The game the add-on's own tables need, built with them.
  void InstallAddOnGame(const testing::AddOnGame& game = testing::StandInGame()) {
    WriteBytes(game_dir_ / "DunGame" / "CookedXbox360" / "DunGame.xxx", PackStored(game.Script()));
    WriteBytes(game_dir_ / "DunGame" / "CookedXbox360" / "Engine.xxx", PackStored(game.Engine()));
    // With no tables given, the maker uses the add-on's own, which these packages are built to
    // satisfy. The small tables from SetUp do not go with this game.
    run_.tables = nullptr;
  }
  // Has an effect only in tests that also set run_.save_root, which SetUp leaves unset.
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

// The cases go from no files at all to files that unpack but hold no package. When both files are
// absent, the script package is the one reported.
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
         WriteBytes(cooked / "DunGame.xxx", PackStored(game_.Build()));
         // A folder in the engine package's place exists but cannot be read as a file, and it
         // gives the same message as an absent one.
         fs::create_directories(cooked / "Engine.xxx");
       },
       "Engine.xxx is missing or could not be read"},
      {[&] {
         // The wrapping is good here and the contents are not, so both files are read and the
         // error comes from parsing.
         WriteBytes(cooked / "DunGame.xxx", PackStored({1, 2, 3, 4, 5}));
         WriteBytes(cooked / "Engine.xxx", PackStored(testing::EnginePackage()));
       },
       "these game files do not have what the patch needs: not a package"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder and an empty stream; otherwise files and lines from
    // the case before would carry over.
    fs::remove_all(root_);
    out_.str("");
    c.setup();
    EXPECT_EQ(RunPatchMaker(run_), 1);
    EXPECT_EQ(Line(), "{\"ok\":false,\"error\":\"" + c.want + "\"}\n");
    EXPECT_FALSE(fs::exists(run_.output));
  }
}

// With no save root set, the maker does not look for installed content and makes the add-on patch
// outright.
TEST_F(MakerTest, WithoutASaveRootTheAddOnPatchIsWritten) {
  InstallAddOnGame();
  // Engine patch files from an earlier run must go, even though the engine patch size reported
  // below is not 0.
  WriteText(Patches() / "ScriptPatch_Engine.bin", "old");
  WriteText(Patches() / "ScriptPatch_Engine.bin_us", "old");
  EXPECT_EQ(RunPatchMaker(run_), 0);
  const std::string line = Line();
  EXPECT_THAT(line, HasSubstr("{\"ok\":true,\"kind\":\"ashen_veil\",\"patch_size\":"));
  EXPECT_THAT(line, HasSubstr(",\"characters\":[],\"unknown_characters\":[]}\n"));
  EXPECT_THAT(line, ::testing::Not(HasSubstr("\"engine_patch_size\":0,")));
  // The .bin_us file holds the unpacked size as decimal text and a line end. An unpacked patch of
  // 1234 bytes gives "1234\r\n" here and "patch_size":1234 in the report.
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

// The save root is set but holds nothing, so there is nothing to add. That is a success, and the
// old patch is removed so that it does not stay in use. The folder itself is kept.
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
  // The two packs differ in encoding, and both must be read. Ada is already in the game's enum,
  // Oskan is in the tables and named by both packs, and Zed is in neither. The report therefore
  // lists three sorted names without a repeat, and Zed alone as unknown.
  InstallProfile("pack1", Utf16("[P]\r\nProfileId=RUVA_Oskan\r\nProfileId=RUVA_Zed;\r\n"));
  InstallProfile("pack2", "ProfileId=RUVA_Ada ProfileId=RUVA_Oskan");
  EXPECT_EQ(RunPatchMaker(run_), 0);
  const std::string bin = ReadText(Patches() / "ScriptPatch_DunGame.bin");
  const auto unpacked = DecompressChunk(Bytes(bin.begin(), bin.end()));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(Line(), "{\"ok\":true,\"kind\":\"characters\",\"patch_size\":" + std::to_string(unpacked->size()) +
                        ",\"engine_patch_size\":0,\"characters\":[\"RUVA_Ada\",\"RUVA_Oskan\",\"RUVA_Zed\"],"
                        "\"unknown_characters\":[\"RUVA_Zed\"]}\n");
  const testing::ReadPatch p = testing::Read(*unpacked);
  ASSERT_EQ(p.enums.size(), 1u);
  // The new value goes in before Max, which has to stay last. Zed is left out because no table row
  // adds it.
  EXPECT_THAT(p.enums[0].values, ElementsAre("RUVA_Ada", "RUVA_Oskan", "RUVA_Max"));
  EXPECT_TRUE(p.exports.empty());
}

TEST_F(MakerTest, AnInstalledAddOnGetsTheAddOnPatch) {
  InstallGame();
  run_.save_root = root_ / "saves";
  // The folder returned is never created: the answer of this callback is enough to choose the
  // add-on patch.
  run_.find_add_on = [&](const fs::path&) { return root_ / "saves" / "addon"; };
  // The small tables are still in use here, so the patch would have no new classes, and the maker
  // refuses to write it. Installing the add-on game below also clears the tables, and the same run
  // then succeeds.
  EXPECT_EQ(RunPatchMaker(run_), 1);
  EXPECT_EQ(Line(), "{\"ok\":false,\"error\":\"the patch made lacks the add-on's new classes, so none is written\"}\n");
  EXPECT_FALSE(fs::exists(Patches() / "ScriptPatch_DunGame.bin"));
  out_.str("");
  InstallAddOnGame();
  EXPECT_EQ(RunPatchMaker(run_), 0);
  EXPECT_THAT(Line(), HasSubstr("\"kind\":\"ashen_veil\""));
}

TEST_F(MakerTest, DiscImagesAreReadThroughTheirDevice) {
  // A file in place of the game folder is taken as a disc image. No opener is set for this first
  // run, so it fails whatever the file holds.
  WriteText(root_ / "game.iso", "image");
  run_.game_data_root = root_ / "game.iso";
  EXPECT_EQ(RunPatchMaker(run_), 1);
  EXPECT_EQ(Line(), "{\"ok\":false,\"error\":\"the game's disc image could not be read\"}\n");

  out_.str("");
  std::vector<std::string> asked;
  // The reader stands for the opened image and records each path it is asked for. The lambda holds
  // asked by reference, so asked has to outlive the run.
  run_.open_disc = [&](const fs::path&) -> std::optional<DiscReader> {
    return DiscReader([&](const std::string& path) -> std::optional<Bytes> {
      asked.push_back(path);
      if (path.ends_with("DunGame.xxx")) return PackStored(testing::StandInGame().Script());
      if (path.ends_with("Engine.xxx")) return PackStored(testing::StandInGame().Engine());
      return std::nullopt;
    });
  };
  run_.tables = nullptr;
  EXPECT_EQ(RunPatchMaker(run_), 0);
  // Paths inside an image use backslashes and start at its root. Just the two packages are read,
  // the script package first.
  EXPECT_THAT(asked, ElementsAre("DunGame\\CookedXbox360\\DunGame.xxx", "DunGame\\CookedXbox360\\Engine.xxx"));
}

TEST_F(MakerTest, AnOutputFolderThatCannotBeMadeFails) {
  InstallAddOnGame();
  // A plain file where the output folder should be makes it impossible to create the folders below
  // it.
  WriteText(root_ / "blocker", "x");
  run_.output = root_ / "blocker";
  EXPECT_EQ(RunPatchMaker(run_), 1);
  // The path goes through JsonString because a temporary path may hold characters that need
  // escaping.
  EXPECT_EQ(Line(), "{\"ok\":false,\"error\":" + JsonString("cannot create " + (root_ / "blocker" / "DunGame" / "Patches").string()) + "}\n");
}

// The statements of a script with their jump targets left out, for
// comparing code that moved.
std::vector<Bytes> Shapes(const Bytes& code) {
  const bytecode::DiscCode disc(code);
  std::vector<Bytes> out;
  for (std::size_t n = 0; n < disc.size(); ++n) {
    Bytes b;
    // Jump targets are offsets, which change once a statement is inserted or resized. Keeping only
    // the raw parts lets an untouched statement compare equal before and after.
    for (const auto& part : disc.Statement(n).parts())
      if (part.kind == bytecode::Code::Part::kRaw) b.insert(b.end(), part.bytes.begin(), part.bytes.end());
    // One entry is added per statement, even an empty one, so an index in the result is the
    // statement number that the edits use.
    out.push_back(std::move(b));
  }
  return out;
}

// Walks the add-on's tables row by row and looks for each row's result in the patch read back, so
// a row the builder skips shows up by name.
TEST_F(MakerTest, TheAddOnPatchHoldsEveryTableRowAndFix) {
  InstallAddOnGame();
  ASSERT_EQ(RunPatchMaker(run_), 0) << Line();
  const std::string bin = ReadText(Patches() / "ScriptPatch_DunGame.bin");
  const auto unpacked = DecompressChunk(Bytes(bin.begin(), bin.end()));
  ASSERT_TRUE(unpacked);
  const ue3::Patch p = ue3::Patch::Read(*unpacked);
  const Package pkg(testing::StandInGame().Script());
  const Tables& t = AshenVeilTables();
  const auto exports = static_cast<std::int32_t>(pkg.exports().size());
  // Objects in the patch are numbered on from the game's exports: with 100 in the game, the
  // patch's first is 101. The outer must match too, since many classes have functions of the same
  // name. The result is 0 when nothing matches.
  auto ref_of = [&](const std::string& name, std::int32_t outer) {
    for (std::size_t k = 0; k < p.exports.size(); ++k)
      if (p.exports[k].name == name && p.exports[k].outer == outer) return exports + 1 + static_cast<std::int32_t>(k);
    return 0;
  };

  // A fixed count catches a row lost from the table itself, which the loop below would not notice.
  ASSERT_EQ(t.classes.size(), 18u);
  for (const ClassShape& c : t.classes) {
    const std::int32_t cls = ref_of(c.name, 0);
    ASSERT_NE(cls, 0) << c.name;
    EXPECT_NE(ref_of("Default__" + c.name, 0), 0) << c.name;
    for (const FunctionShape& f : c.functions) EXPECT_NE(ref_of(f.name, cls), 0) << c.name << "." << f.name;
    for (const auto& [state, script] : c.states) EXPECT_NE(ref_of(state, cls), 0) << c.name << "." << state;
    for (const Prop& prop : c.properties) EXPECT_NE(ref_of(prop.name, cls), 0) << c.name << "." << prop.name;
  }
  // These join classes the game already has, so the outer comes from the package and not from the
  // patch.
  for (const auto& [owner, prop] : t.members) EXPECT_NE(ref_of(prop.name, pkg.FindClass(owner)), 0) << prop.name;
  for (const FunctionShape& f : t.functions) EXPECT_NE(ref_of(f.name, pkg.FindClass(f.owner)), 0) << f.name;
  for (const StateShape& s : t.states) {
    const std::int32_t state = ref_of(s.name, pkg.FindClass(s.owner));
    ASSERT_NE(state, 0) << s.name;
    for (const FunctionShape& f : s.functions) EXPECT_NE(ref_of(f.name, state), 0) << f.name;
  }

  ASSERT_EQ(p.enums.size(), t.enums.size());
  for (std::size_t k = 0; k < t.enums.size(); ++k) {
    std::vector<std::string> want = Builder(pkg, pkg, "DunGame").DiscEnumValues(t.enums[k]);
    // The added values go before the last one, which marks the end of the enum.
    want.insert(want.end() - 1, t.enums[k].added.begin(), t.enums[k].added.end());
    EXPECT_EQ(p.enums[k].values, want) << t.enums[k].name;
  }

  ASSERT_EQ(p.scripts.size(), 34u);
  for (std::size_t k = 0; k < t.scripts.size(); ++k) {
    const ScriptShape& s = t.scripts[k];
    const std::string cls = s.path.substr(0, s.path.find('.'));
    // Only the first dot after the class becomes a colon. DunPC.ClientColorFade turns into
    // DunGame.DunPC:ClientColorFade, and a function inside a state keeps its later dot.
    EXPECT_EQ(p.scripts[k].path, "DunGame." + cls + ":" + s.path.substr(cls.size() + 1));
    const Bytes data = pkg.Data(pkg.Find(s.path));
    // The function's payload holds the script length at offset 28 and the script itself from
    // offset 32.
    const Bytes old(data.begin() + 32, data.begin() + 32 + LoadI32(data, 28));
    const Bytes& now = p.scripts[k].code;
    EXPECT_NE(now, old) << s.path;
    const std::vector<Bytes> after = Shapes(now);
    // Such a row replaces the script whole, so there are no kept statements to compare.
    if (s.script) continue;
    // Every statement no edit replaces is still there, in order, and each
    // swap changed its bytes and nothing else.
    const std::vector<Bytes> before = Shapes(old);
    // This position in the new code only moves forward. Inserted statements are passed over, and a
    // kept statement that has moved ahead of an earlier one counts as lost.
    std::size_t at = 0;
    for (std::size_t n = 0; n < before.size(); ++n) {
      auto edit = s.edits.find(n);
      if (edit != s.edits.end() && edit->second.kind == EditShape::kReplace) continue;
      Bytes want = before[n];
      if (edit != s.edits.end() && edit->second.kind == EditShape::kSwap) {
        // The swap is applied to a copy of the old statement in place, so the expected statement
        // keeps its length and differs only in those bytes.
        auto hit = std::search(want.begin(), want.end(), edit->second.old_bytes.begin(), edit->second.old_bytes.end());
        ASSERT_NE(hit, want.end());
        std::copy(edit->second.new_bytes.begin(), edit->second.new_bytes.end(), hit);
      }
      while (at < after.size() && after[at] != want) ++at;
      // After a loss the position is past the end, so the later kept statements of this script are
      // reported as well.
      EXPECT_LT(at, after.size()) << s.path << " lost statement " << n;
      ++at;
    }
    // Each insertion counts for at least one statement: 13 old statements and two insertions need
    // 15 or more.
    std::size_t inserted = 0;
    for (const auto& [n, e] : s.edits) inserted += e.kind == EditShape::kBefore;
    EXPECT_GE(after.size(), before.size() + inserted) << s.path;
  }

  ASSERT_EQ(p.defaults.size(), 2u);
  for (std::size_t k = 0; k < t.default_edits.size(); ++k) {
    const DefaultEdit& d = t.default_edits[k];
    EXPECT_EQ(p.defaults[k].first, "Default__" + d.owner);
    std::size_t found = 0;
    // Parsing starts at 4 because the payload opens with a four-byte number before its tags.
    for (const ue3::Tag& tag : ue3::ParseTags(pkg, p.defaults[k].second, 4, nullptr)) {
      for (const auto& [array, paths] : d.arrays) {
        if (tag.name != array) continue;
        ++found;
        // The value is a count followed by four-byte references. With 100 exports in the game,
        // reference 103 is entry 2 of the patch's exports, and at() throws if a reference points
        // outside them. The substr below drops the eight characters of "DunGame." from the table's
        // path.
        ASSERT_EQ(LoadI32(tag.value, 0), static_cast<std::int32_t>(paths.size()));
        for (std::size_t i = 0; i < paths.size(); ++i)
          EXPECT_EQ(p.exports.at(LoadI32(tag.value, 4 + 4 * i) - exports - 1).name, paths[i].substr(8));
      }
    }
    // An array absent from the defaults would never enter the checks above, so the number found is
    // compared as well.
    EXPECT_EQ(found, d.arrays.size());
  }
}

// The game here fits the full add-on patch, but no add-on finder is set and only profiles are
// installed. One character for each of the two enums is enough to extend both, without new classes
// or scripts.
TEST_F(MakerTest, TheAddOnsCharactersAloneGetTheCharactersPatch) {
  InstallAddOnGame();
  run_.save_root = root_ / "saves";
  InstallProfile("pack", "ProfileId=" + AddedOrvaneCharacters()[1] + " ProfileId=" + AddedGrellCharacters()[0]);
  ASSERT_EQ(RunPatchMaker(run_), 0) << Line();
  EXPECT_THAT(Line(), HasSubstr("\"kind\":\"characters\""));
  const std::string bin = ReadText(Patches() / "ScriptPatch_DunGame.bin");
  const ue3::Patch p = ue3::Patch::Read(*DecompressChunk(Bytes(bin.begin(), bin.end())));
  ASSERT_EQ(p.enums.size(), 2u);
  EXPECT_EQ(p.enums[0].name, "EVantorMPCharacter");
  EXPECT_EQ(p.enums[0].values.back(), kHumanCharacterMax);
  EXPECT_EQ(p.enums[1].values.back(), kEnemyCharacterMax);
  EXPECT_THAT(p.enums[0].values, ::testing::Contains(AddedOrvaneCharacters()[1]));
  EXPECT_TRUE(p.exports.empty());
  EXPECT_TRUE(p.scripts.empty());
}

// Each case spoils one thing the patch relies on, such as a statement count, a local field, a
// function or a default object. The maker must then refuse the whole patch and name the place that
// did not match.
TEST_F(MakerTest, AGameAFixDoesNotFitGetsNoPatch) {
  using testing::AddOnGame;
  struct Case {
    std::function<void(AddOnGame&)> change;
    std::string want;
  };
  const Case cases[] = {
      {[](AddOnGame& g) { g.SetStatements("DunAI_VANTORDun.GetDefaultCommand", 12); },
       "DunAI_VANTORDun.GetDefaultCommand has 12 statements, not 11"},
      {[](AddOnGame& g) { g.Remove("DSM_GrapplingHook_DynamicClimb.SetupPawnToClimb"); },
       "DSM_GrapplingHook_DynamicClimb.SetupPawnToClimb is not a function of DunGame"},
      {[](AddOnGame& g) { g.RemoveField("DunTutorialManager.StartTutorial", "TutIdx"); },
       "DunTutorialManager.StartTutorial: the code needs a field TutIdx"},
      {[](AddOnGame& g) { g.SetStatements("DunTutorial_Base.TutorialActivated", 14); },
       "DunTutorial_Base.TutorialActivated has 14 statements, not 13"},
      {[](AddOnGame& g) { g.RemoveField("UIScene_FieldLog.InitializePage_Collectibles_Page2", "Idx"); },
       "UIScene_FieldLog.InitializePage_Collectibles_Page2: the code needs a field Idx"},
      {[](AddOnGame& g) { g.Remove("DunPC.ClientColorFade"); }, "DunPC.ClientColorFade is not in DunGame"},
      {[](AddOnGame& g) { g.SetStatements("DunProj_ThrummRocketBase.SetupProjectile", 22); },
       "DunProj_ThrummRocketBase.SetupProjectile has 22 statements, not 23"},
      {[](AddOnGame& g) { g.PlainStatement("DunPC.AssignHitTargets", 27); },
       "DunPC.AssignHitTargets: statement 27 is not a conditional jump"},
      {[](AddOnGame& g) { g.Remove("DSM_BaseVariableFall.SpecialMoveStarted"); },
       "DSM_BaseVariableFall.SpecialMoveStarted is not in DunGame"},
      {[](AddOnGame& g) { g.PlainStatement("DunHUD_Base.DrawHUD", 83); },
       "DunHUD_Base.DrawHUD: statement 83 is not a conditional jump"},
      {[](AddOnGame& g) { g.PlainStatement("DunSpawner_EmergenceHoleBase.Deactivated", 2); },
       "DunSpawner_EmergenceHoleBase.Deactivated: statement 2 has no token to swap"},
      {[](AddOnGame& g) { g.RemoveField("DunSpawner_EmergenceHoleBase.OnOpenEmergenceHole", "Action"); },
       "DunSpawner_EmergenceHoleBase.OnOpenEmergenceHole: the code needs a field Action"},
      {[](AddOnGame& g) { g.PlainStatement("AICmd_Base_CoverAI_vsRavager.InCombat.ShouldMoveToRavager", 0); },
       "AICmd_Base_CoverAI_vsRavager.InCombat.ShouldMoveToRavager: statement 0 is not a conditional jump"},
      {[](AddOnGame& g) { g.Remove("Vehicle_Harrow_Base.TakeDamage"); },
       "Vehicle_Harrow_Base.TakeDamage is not a function of DunGame"},
      {[](AddOnGame& g) { g.Remove("Default__Checkpoint"); }, "no default object for Checkpoint"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_);
    out_.str("");
    // A new game is built for each case, so that one change is the only difference from a game
    // that works.
    AddOnGame game = testing::StandInGame();
    c.change(game);
    InstallAddOnGame(game);
    // The old patch is there to show that a refused run leaves it alone, unlike a run with nothing
    // to patch, which deletes it.
    WriteText(Patches() / "ScriptPatch_DunGame.bin", "old");
    WriteText(Patches() / "ScriptPatch_DunGame.bin_us", "old");
    EXPECT_EQ(RunPatchMaker(run_), 1) << c.want;
    EXPECT_EQ(Line(), "{\"ok\":false,\"error\":\"these game files do not have what the patch needs: " + c.want + "\"}\n");
    EXPECT_EQ(ReadText(Patches() / "ScriptPatch_DunGame.bin"), "old");
    // Exactly the two old files remain, so no partial or temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(Patches()), fs::directory_iterator()), 2);
  }
}

TEST(JsonString, EscapesQuotesBackslashesAndControlBytes) {
  struct Case {
    std::string in, want;
  };
  // Control bytes come out as four-digit escapes, tab and newline included, and valid UTF-8 passes
  // through as it is. Bytes that are not valid UTF-8 are replaced one by one: the last three-byte
  // case encodes a surrogate, which UTF-8 forbids, so it gives three replacement characters.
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
  // An empty path and a folder that does not exist both give an empty list and no error.
  EXPECT_TRUE(InstalledCharacterValues("").empty());
  EXPECT_TRUE(InstalledCharacterValues(root).empty());
  const fs::path content = root / "0000000000000000" / kTitleFolder / "00000002";
  // Other and the empty id are left out of the result, and the semicolon ends RUVA_X9_y, so "rest"
  // is not part of the name.
  WriteText(content / "a" / "Xbox360-DunGame.ini",
            "ProfileId=DAVI_Korv\nProfileId=Other\nProfileId=\nProfileId=RUVA_X9_y;rest");
  WriteText(content / "b" / "Xbox360-DunGame.ini", Utf16("ProfileId=DAVI_Korv ProfileId=RUVA_B"));
  // A profile under another file name is ignored, and so is the plain file below, which sits where
  // a package folder would be.
  WriteText(content / "c" / "other.ini", "ProfileId=RUVA_C");
  WriteText(content / "file", "ProfileId=RUVA_D");
  // The names come out sorted, and DAVI_Korv appears once although two packages have it.
  EXPECT_THAT(InstalledCharacterValues(root), ElementsAre("DAVI_Korv", "RUVA_B", "RUVA_X9_y"));
  fs::remove_all(root);
}

TEST(PatchRequest, FollowsTheFlag) {
  EXPECT_FALSE(DlcPatchRequested());
  ASSERT_TRUE(rex::cvar::SetFlagByName("make_dlc_patch", "patch-folder"));  // only read, never written here
  EXPECT_TRUE(DlcPatchRequested());
  // The flag belongs to the whole process, so it is put back for tests that run later.
  rex::cvar::ResetToDefault("make_dlc_patch");
  EXPECT_FALSE(DlcPatchRequested());
}

}  // namespace
}  // namespace tolva::dlc
