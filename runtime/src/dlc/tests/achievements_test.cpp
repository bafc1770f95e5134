/*
 * Runs the DLC achievement code against a real runtime in a temporary folder. Packages are faked
 * as spa.bin files, RegisterDlcAchievements reads them into the runtime's achievement manager, and
 * chapter and kill events are then fed in. Results are read back from the manager's list and from
 * the progress text file. The functions under test take no handle, so their state is shared by the
 * tests and the fixture resets it around each one. Packages and saved progress have to be on disk
 * before registering, which is when they are read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dlc/achievements.h"
#include "dlc/dlc.h"
#include "rex/runtime.h"
#include "rex/system/kernel_state.h"
#include "rex/testing/xdbf_builder.h"
#include "xex_fixture.h"

namespace tolva::dlc {
namespace {

namespace fs = std::filesystem;
using rex::system::XLanguage;
using rex::system::util::XdbfAchievementTableEntry;
using rex::testing::XdbfBuilder;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Builds title data for the ids first to last, both included. In that range the first entry alone
// has a picture, image 0x900, so a test can check an icon file as well as an empty icon path. The
// optional entry with id 1 lies outside the packs' ranges and has to be left out on registering.
std::vector<std::uint8_t> PackData(std::uint32_t first, std::uint32_t last, bool with_base_game_entry = false) {
  std::vector<XdbfAchievementTableEntry> list;
  if (with_base_game_entry) list.push_back({.id = 1, .label_id = 1});
  for (std::uint32_t id = first; id <= last; ++id)
    list.push_back({.id = static_cast<std::uint16_t>(id), .label_id = 1, .description_id = 2,
                    .image_id = id == first ? 0x900u : 0u, .gamerscore = 10, .flags = 8});
  return XdbfBuilder()
      .Achievements(list)
      .Strings(XLanguage::kEnglish, {{1, "Name"}, {2, "Text"}})
      .Image(0x900, {0x89, 'P', 'N', 'G'})
      .Build();
}

// A loaded title 4D5307E6 whose user data folder holds the installed packages.
class DlcAchievements : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX inside the buffer it is given, so the pattern is a writable
  // string. The executable has to exist before LoadXexImage, and a failed assert here keeps the
  // test body from running without a title.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tolva-dlc-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    ResetDlcAchievements();
    rex::testing::WriteXex(dir / "game" / "default.xex", {});
    runtime = std::make_unique<rex::Runtime>(dir / "game", user());
    ASSERT_EQ(runtime->Setup(rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
    ASSERT_EQ(runtime->LoadXexImage("game:\\default.xex"), rex::X_STATUS_SUCCESS);
  }
  // The runtime is destroyed before the folders it was opened on are removed.
  void TearDown() override {
    ResetDlcAchievements();
    runtime.reset();
    fs::remove_all(dir);
  }
  fs::path user() const { return dir / "user"; }
  fs::path package(std::string_view name) const {
    return user() / "0000000000000000" / "4D5307E6" / "00000002" / name;
  }
  void InstallAshenVeil() {
    Write(package("veil") / "DunGame/CookedXbox360/SP_Bank_P.xxx", "");
    WriteBytes(package("veil") / "spa.bin", PackData(56, 65, true));
  }
  // Empty both for an id that is not registered and for one that is registered but locked, so a
  // failed lookup alone does not prove that the achievement exists.
  std::optional<std::uint64_t> UnlockedAt(std::uint32_t id) const {
    for (const auto& e : runtime->kernel_state()->achievement_manager()->List())
      if (e.info.id == id) return e.unlocked_at;
    return std::nullopt;
  }
  // Keeps the manager's order, so comparing with an ascending list checks the order too.
  std::vector<std::uint32_t> Registered() const {
    std::vector<std::uint32_t> ids;
    for (const auto& e : runtime->kernel_state()->achievement_manager()->List()) ids.push_back(e.info.id);
    return ids;
  }
  // Holds chapters and kills; the unlocks themselves are in 4D5307E6.toml in the same folder.
  fs::path progress_file() const { return user() / "achievements" / "4D5307E6-ashen-veil.txt"; }

  fs::path dir;
  std::unique_ptr<rex::Runtime> runtime;
};

// Ids 56 to 65 come from veil and 66 to 72 from iron, 17 in all. The incomplete pack, the file
// that is not title data and the folder without spa.bin add nothing and do not stop the others.
TEST_F(DlcAchievements, RegistersKnownPacksInsideTheirRanges) {
  InstallAshenVeil();
  WriteBytes(package("iron") / "spa.bin", PackData(66, 72));
  WriteBytes(package("short") / "spa.bin", PackData(56, 64));  // its last entry is missing
  Write(package("junk") / "spa.bin", "not title data");
  fs::create_directories(package("empty"));
  RegisterDlcAchievements(user(), dir / "cache");

  std::vector<std::uint32_t> want;
  for (std::uint32_t id = 56; id <= 72; ++id) want.push_back(id);
  EXPECT_EQ(Registered(), want);
  EXPECT_EQ(FindAshenVeilPackage(user()), package("veil"));
  const auto list = runtime->kernel_state()->achievement_manager()->List();
  EXPECT_EQ(list[0].info.label, "Name");
  // The image id names the file in decimal: 0x900 is 2304. Both packs use that id, so each has a
  // folder of its own, or one icon would overwrite the other.
  EXPECT_EQ(list[0].info.icon_path, (dir / "cache/achievement_icons/ashen-veil/2304.png").string());
  EXPECT_EQ(Read(list[0].info.icon_path), "\x89PNG");
  EXPECT_EQ(list[1].info.icon_path, "");  // no picture
  EXPECT_TRUE(fs::exists(dir / "cache/achievement_icons/iron-dawn/2304.png"));
}

TEST_F(DlcAchievements, FiveStandardChaptersUnlockWelcomeToVesk) {
  InstallAshenVeil();
  RegisterDlcAchievements(user(), dir / "cache");
  // 30 and 36 lie just outside the counted range of 31 to 35; such a chapter does not even create
  // the file.
  OnChapterCompleted(30, false);
  OnChapterCompleted(36, false);
  EXPECT_FALSE(fs::exists(progress_file()));
  // Five calls but four different chapters: 31 comes twice and 34 is left out, so counting calls
  // would unlock 56 too early.
  for (int chapter : {35, 31, 33, 31, 32}) OnChapterCompleted(chapter, false);
  for (int chapter : {31, 32, 33, 34, 35}) OnChapterCompleted(chapter, true);
  EXPECT_FALSE(UnlockedAt(56));  // arcade chapters never count for the standard campaign
  EXPECT_TRUE(UnlockedAt(57));
  OnChapterCompleted(34, false);
  EXPECT_TRUE(UnlockedAt(56));
  EXPECT_EQ(Read(progress_file()), "standard 31 32 33 34 35\narcade 31 32 33 34 35\ndeath_from_above 0\n");
}

TEST_F(DlcAchievements, KillsAddUpToDeathFromAbove) {
  InstallAshenVeil();
  RegisterDlcAchievements(user(), dir / "cache");
  // Amounts for 61 are summed, while zero and negative ones change nothing, and 62 must not add to
  // 61. 30 kills are too few; 30 + 25 = 55 are enough.
  OnAchievementProgress(61, 30);
  OnAchievementProgress(62, 30);
  OnAchievementProgress(61, 0);
  OnAchievementProgress(61, -5);
  EXPECT_FALSE(UnlockedAt(61));
  OnAchievementProgress(61, 25);
  EXPECT_TRUE(UnlockedAt(61));
  EXPECT_EQ(Read(progress_file()), "standard\narcade\ndeath_from_above 55\n");
  // 55 + 2147483647 does not fit in a 32-bit int; the total stops at the maximum instead of
  // turning negative.
  OnAchievementProgress(61, 2147483647);  // saturates
  EXPECT_EQ(Read(progress_file()), "standard\narcade\ndeath_from_above 2147483647\n");
}

TEST_F(DlcAchievements, NothingIsTrackedWithoutAshenVeil) {
  WriteBytes(package("iron") / "spa.bin", PackData(66, 72));
  RegisterDlcAchievements(user(), dir / "cache");
  // These chapters and kills would earn 56 and 61 with the add-on installed, so the absent file
  // shows that the events were ignored.
  for (int chapter = 31; chapter <= 35; ++chapter) OnChapterCompleted(chapter, false);
  OnAchievementProgress(61, 60);
  EXPECT_FALSE(fs::exists(progress_file()));
  EXPECT_TRUE(AshenVeilAchievementIcons().empty());
}

TEST_F(DlcAchievements, LoadsEarlierProgress) {
  InstallAshenVeil();
  // The repeated 33 and the unknown line are dropped, and of the two numbers after
  // death_from_above the last, 9, counts. One more kill makes 10 and rewrites the whole file, now
  // with an arcade line.
  Write(progress_file(), "standard 31 33 33\nbogus 1\ndeath_from_above 4 9\n");
  RegisterDlcAchievements(user(), dir / "cache");
  OnAchievementProgress(61, 1);
  EXPECT_EQ(Read(progress_file()), "standard 31 33\narcade\ndeath_from_above 10\n");
}

// A game ended between the progress write and the unlock's (a power cut) has
// its chapters and kills saved but not the achievements they earned.
TEST_F(DlcAchievements, UnlocksAtStartWhatTheSavedProgressEarned) {
  InstallAshenVeil();
  // The arcade line stops at 34, so 57 stays locked at start. Completing 35 later has to join the
  // four loaded chapters to unlock it.
  Write(progress_file(), "standard 31 32 33 34 35\narcade 31 32 33 34\ndeath_from_above 50\n");
  RegisterDlcAchievements(user(), dir / "cache");
  EXPECT_TRUE(UnlockedAt(56));
  EXPECT_FALSE(UnlockedAt(57));
  EXPECT_TRUE(UnlockedAt(61));
  OnChapterCompleted(35, true);
  EXPECT_TRUE(UnlockedAt(57));
  EXPECT_NE(Read(user() / "achievements" / "4D5307E6.toml").find("56 = "), std::string::npos);
}

TEST(Progress, ReadsLinesInAnyOrderAndSaturates) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Each text is parsed into a fresh Progress and written back. Words that are not numbers are
  // skipped (35 x 31 gives 31 35), missing lines come out empty or 0, and a number too large for
  // an int is clamped.
  const Case cases[] = {
      {"standard 31 33 33\nbogus 1\ndeath_from_above 4 9\n", "standard 31 33\narcade\ndeath_from_above 9\n"},
      {"death_from_above 3\narcade 35 x 31\nstandard\n", "standard\narcade 31 35\ndeath_from_above 3\n"},
      {"death_from_above 99999999999999999999\n", "standard\narcade\ndeath_from_above 2147483647\n"},
      {"", "standard\narcade\ndeath_from_above 0\n"},
  };
  for (const auto& c : cases) {
    Progress p;
    ParseProgress(c.text, p);
    EXPECT_EQ(FormatProgress(p), c.written) << c.text;
  }
}

TEST_F(DlcAchievements, IconEntriesNameAchievementsById) {
  InstallAshenVeil();
  // Of the six entries in the player achievements section two come through, in file order: the
  // name after AchievementId turns into its number and the rest, quotes included, is kept. The
  // blanks and carriage return after the section header must not hide it.
  Write(package("veil") / "Xbox360-DunGame.ini",
        "[Other]\n+AchievementIcons=(AchievementId=eDA_VESKTEAMGO,Icon=x)\n"
        "[DunGame.DunDataProvider_PlayerAchievements]   \r\n"
        "+AchievementIcons=(AchievementId=eDA_FORESHADOWING,IconName=\"Icon_64\")  \n"
        "+achievementicons=(AchievementId=eDA_VESKTEAMGO,Icon=y)\n"
        "+AchievementIcons=(AchievementId=eDA_UNKNOWN,Icon=z)\n"
        "+AchievementIcons=(AchievementId=eDA_VESKTEAMGO)\n"
        "+AchievementIcons=(Icon=w)\n"
        "+AchievementIcons=(AchievementId=eDA_WELCOMETOVESK,Icon=v)\n");
  RegisterDlcAchievements(user(), dir / "cache");
  EXPECT_EQ(AshenVeilAchievementIcons(),
            (std::vector<std::string>{"(AchievementId=64,IconName=\"Icon_64\")", "(AchievementId=56,Icon=v)"}));
}

}  // namespace
}  // namespace tolva::dlc
