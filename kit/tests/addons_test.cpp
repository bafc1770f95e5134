// The add-on in the game program the launcher built: the engine routines the
// kit replaces for it, its achievements, and the maps a player lacks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_program.h"
#include "rex/testing/xdbf_builder.h"
#include "settings/folders.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// The engine's routines the kit replaces, reached from the game's own calls in
// the game program the launcher built: the engine's preload of a class gives
// the add-on's bool a free bit of its class's bools; a pawn-blocking volume
// lets the classes it allows through; an add-on class's call of a parent
// function the game lacks runs the nearest one up its classes; the new host of a match keeps its
// travel countdown, while the game's other progress changes go through.
TEST(ProjectKit, ReachesTheEngineRoutinesTheKitReplaces) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class PawnBlockingVolume Actor
property PawnBlockingVolume.AllowedClasses array
class Pawn_Ally Actor
class Pawn_Foe Actor
class DunPawn_GrellGeneralKorvBase Actor
property DunPawn_GrellGeneralKorvBase.bDown bool
property DunPawn_GrellGeneralKorvBase.bShieldDispersed bool
object wall PawnBlockingVolume
object ally Pawn_Ally
object foe Pawn_Foe
array wall.AllowedClasses 4 @Pawn_Ally
block migration 0x700
class Pawn_Base Actor
class AV_Pawn Pawn_Base
class AV_Elite AV_Pawn
function Pawn_Base.Tick DeltaTime:float
function AV_Elite.Tick DeltaTime:float
object elite AV_Elite
)");
  script += R"(run 0x822ED198 r4=@PawnBlockingVolume
run 0x8243CB08 r3=@wall r4=@ally
run 0x8243CB08 r3=@foe r4=@ally
run 0x822ED198 r4=@DunPawn_GrellGeneralKorvBase.bShieldDispersed
run 0x822ED198 r4=@DunPawn_GrellGeneralKorvBase
show DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x54
show DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x68
call elite none from AV_Elite.Tick DeltaTime=0.016
set migration+0x6C8 0x05000000
run 0x826E83B8 r3=@migration r4=2 lr=0x8257D358
show migration+0x6C8
run 0x826E83B8 r3=@migration r4=3 lr=0x8257D000
show migration+0x6C8
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "dlc.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\nkitobj059 = true\n");
  const std::vector<std::string> wanted = {
      "[Tolva DLC] PawnBlockingVolume lets its AllowedClasses through (+96)",
      "[Tolva fixture] 8243CB08 returns r3 = 0x00000001",  // the allowed class passes
      "[Tolva fixture] 822ED198 returns r3 = ",
      "[Tolva DLC] DunPawn_GrellGeneralKorvBase.bShieldDispersed placed at +96 bit 00000002, a word of "
      "DunPawn_GrellGeneralKorvBase's bools (bits used before: 00000001)",
      "[Tolva fixture] DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x54 = 0x00000060",
      "[Tolva fixture] DunPawn_GrellGeneralKorvBase.bShieldDispersed+0x68 = 0x00000002",
      // The add-on's class calls its parent's Tick, which only the base game's class further up has.
      "[Tolva DLC] AV_Elite.Tick calls a parent function the game lacks: runs Pawn_Base.Tick",
      "[Tolva fixture] The game's call of Pawn_Base.Tick runs",
      // Ready to travel, the tick's call would migrate again: dropped.
      "[Tolva online] Host migration: the new host keeps its travel countdown",
      "[Tolva fixture] migration+0x6C8 = 0x05000000",
      "[Tolva fixture] The game sets the migration progress to 3",
      "[Tolva fixture] migration+0x6C8 = 0x03000000",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  // Not a volume: the engine's own test answers (its stand-in leaves r3 as it was).
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& s) {
              return s.find("8243CB08 returns r3 = 0x00000001") != std::string::npos;
            }), 1);
  for (const auto& line : lines) EXPECT_EQ(line.find("[Tolva fixture] line"), std::string::npos) << line;
}

// The add-on's own achievements in the game program the launcher built, with
// Ashen Veil installed under the saves folder: its title data registers ten
// of them, and the script hooks' reports of the game's events unlock them,
// kills counted over two reports and the campaign's chapters once all five
// are done; the first unlock shows its toast.
TEST(ProjectKit, UnlocksTheAddOnsAchievementsFromTheGamesEvents) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path saves = l.root / "saves";
  auto paths = settings::settings_paths(l.where().env);
  ASSERT_TRUE(paths && paths->set_saves_folder(saves));
  const fs::path package = saves / "0000000000000000" / "4D5307E6" / "00000002" / "ashenveil";
  std::vector<rex::system::util::XdbfAchievementTableEntry> list;
  std::vector<std::pair<std::uint16_t, std::string>> texts;
  for (std::uint16_t id = 56; id <= 65; ++id) {
    list.push_back({.id = id, .label_id = id, .description_id = static_cast<std::uint16_t>(id + 100), .gamerscore = 10});
    texts.emplace_back(id, "Veil test " + std::to_string(id));
    texts.emplace_back(id + 100, "Made up for a test");
  }
  const auto spa = rex::testing::XdbfBuilder().Achievements(list).Strings(rex::system::XLanguage::kEnglish, texts).Build();
  runtime::testing::write(package / "spa.bin", std::string(spa.begin(), spa.end()));
  runtime::testing::write(package / "DunGame" / "CookedXbox360" / "SP_Bank_P.xxx", std::string(1, '\0'));

  std::string script = fixture_calls_with(R"(class DunProfileSettings Object
function DunProfileSettings.UpdateAchievementProgression Achievement:byte Count:int
function DunProfileSettings.CompleteChapterByDifficulty Chapter:int bWasArcade:bool bIsCheatCommand:bool
object profile DunProfileSettings
)");
  script += R"(body profile DunProfileSettings.UpdateAchievementProgression Achievement=61 Count=30
body profile DunProfileSettings.UpdateAchievementProgression Achievement=61 Count=25
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=31 bWasArcade=0 bIsCheatCommand=1
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=31 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=32 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=33 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=34 bWasArcade=0 bIsCheatCommand=0
body profile DunProfileSettings.CompleteChapterByDifficulty Chapter=35 bWasArcade=0 bIsCheatCommand=0
repeat 60 16 run 0x82000180
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "addon.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::vector<std::string> wanted = {
      "[Tolva achievements] Ashen Veil (package ashenveil): 10 achievements registered (56 to 65)",
      "[Tolva achievements] Ashen Veil achievement 61 unlocked",
      "[Tolva achievements] Ashen Veil chapter 31 completed (standard campaign)",
      "[Tolva achievements] Ashen Veil chapter 35 completed (standard campaign)",
      "[Tolva achievements] Ashen Veil achievement 56 unlocked",
      "[Tolva menu] Quit Game chosen",
  };
  ASSERT_TRUE(in_order(lines, wanted));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("[Tolva achievements] Ashen Veil chapter "), 5) << "a cheat's chapter does not count";
  EXPECT_EQ(count("[Tolva] Achievement toast: Veil test 61 (10 G)"), 1);
  EXPECT_EQ(count("[Tolva fixture] line"), 0);
}

// The host's map choice in the lobby of the game program the launcher built:
// while the game submits a map, its own check that a player lacks the map's
// add-on answers yes; when the submission it returns is refused, the host is
// told, and not when it is taken or when nobody lacks the map.
TEST(ProjectKit, TellsTheHostOfAMapAPlayerLacks) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  std::string script = fixture_calls_with(R"(class DunPreGameGRI Object
function DunPreGameGRI.SubmitMapSelectionByName
function DunPreGameGRI.PlayersLackRequiredDLC
object lobbygri DunPreGameGRI
)");
  script += R"(returns DunPreGameGRI.SubmitMapSelectionByName 1
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
returns DunPreGameGRI.SubmitMapSelectionByName 0
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
during DunPreGameGRI.SubmitMapSelectionByName body lobbygri DunPreGameGRI.PlayersLackRequiredDLC
returns DunPreGameGRI.PlayersLackRequiredDLC 1
returns DunPreGameGRI.SubmitMapSelectionByName 1
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
returns DunPreGameGRI.SubmitMapSelectionByName 0
body lobbygri DunPreGameGRI.SubmitMapSelectionByName
body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0
)";
  const auto calls = l.root / "maps.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\n");
  const std::string told = "[Tolva online] The host chose a map a player of the lobby lacks: telling the host";
  const std::string lacks = "[Tolva fixture] The game's body of DunPreGameGRI.PlayersLackRequiredDLC runs and returns its result";
  ASSERT_TRUE(in_order(lines, {lacks, lacks, told, "[Tolva menu] Quit Game chosen"}));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count(told), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(count(lacks), 2);
  EXPECT_EQ(count("skipped"), 0);
}

}  // namespace
}  // namespace tolva
