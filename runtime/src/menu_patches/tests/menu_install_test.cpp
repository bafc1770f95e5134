/*
 * Runs InstallMenuPatches on throwaway game folders and checks what the guest then reads, which
 * copies land in the overlay folder, the option indexes and the exact log lines. A test writes
 * bundles with Put, builds a runtime over the folder, installs, and reads back through the guest
 * path. Flags and menu record are shared by the process, so the base fixture resets them around
 * each test.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "menu_patch_fixture.h"
#include "rex/runtime.h"

namespace tolva::menu {
namespace {

namespace fs = std::filesystem;
using testing::Row;
using testing::Screen;
using testing::Section;
using Strings = std::vector<std::string>;

constexpr const char* kCookedPath = "\\Device\\Harddisk0\\Partition1\\DunGame\\CookedXbox360";

// The row count makes the expected Quit index recognisable: rows R0 onwards come first, then
// Options, then Quit at rows + 1, so 1 row gives 2 and 5 rows give 6. Without the main menu the
// same keys sit in another section, so the bundle still parses but offers nothing to patch.
std::vector<std::uint8_t> BundleBytes(bool with_main_menu, int rows = 1) {
  std::vector<std::u16string> entries;
  for (int i = 0; i < rows; ++i) entries.push_back(Row("R" + std::to_string(i)));
  Coalesced bundle;
  bundle.files.push_back(
      {testing::A("..\\DunGame\\Config\\Xbox360-DunUI.ini"),
       {Section(with_main_menu ? "DunGame.UIWidget_MainMenu" : "DunGame.Other",
                {{"AllOptions", Screen("MAINMENUOP_MainMenu", entries)},
                 {"MutatorClassArray", u"DunGame.DunMut_BigExplosions"}})}});
  return SerializeCoalesced(bundle);
}

class MenuInstall : public testing::MenuPatchTest {
 protected:
  MenuInstall() {
    // Process id and test name keep parallel runs apart, and anything left under the same name is
    // deleted before the folders are made.
    dir_ = fs::temp_directory_path() /
           ("tolva_menu_install_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(cooked());
  }
  // The runtimes are locals of the test bodies, so they are gone before their folder is removed.
  ~MenuInstall() override { fs::remove_all(dir_); }

  fs::path cooked() const { return dir_ / "game" / "DunGame" / "CookedXbox360"; }
  fs::path cache() const { return dir_ / "cache"; }
  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(cooked() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // An empty cache path stands for a runtime without a cache root.
  std::unique_ptr<rex::Runtime> MakeRuntime(bool with_cache = true) {
    return std::make_unique<rex::Runtime>(dir_ / "game", dir_ / "user", fs::path(),
                                          with_cache ? cache() : fs::path());
  }
  // Reads through the guest's file system, so the result shows whichever file is linked at that
  // path. A missing or unopenable file gives an empty vector, the same as an empty file.
  static std::vector<std::uint8_t> ReadGuest(rex::Runtime& runtime, const std::string& name) {
    rex::filesystem::Entry* entry = runtime.file_system()->ResolvePath(std::string(kCookedPath) + "\\" + name);
    if (!entry) return {};
    rex::filesystem::File* file = nullptr;
    if (entry->Open(rex::filesystem::FileAccess::kFileReadData, &file) != 0 || !file) return {};
    std::vector<std::uint8_t> bytes(entry->size());
    std::size_t read = 0;
    file->ReadSync(bytes.data(), bytes.size(), 0, &read);
    file->Release();
    return bytes;
  }
  // Returns 0 when stat fails, which is why the caller rules out 0 before comparing.
  static ino_t Inode(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path dir_;
};

// Covers the choice of files: the name matches in any letter case, a .bak suffix does not, and an
// empty bundle or one without a main menu stays the game's own.
TEST_F(MenuInstall, RewritesMatchingBundlesAndLinksThemOverTheGamesFiles) {
  Put("COALESCED_INT.BIN", BundleBytes(true, 2));
  Put("Coalesced_INT.bin.bak", BundleBytes(true));
  Put("coalesced_empty.bin", {});
  Put("coalesced_nomenu.bin", BundleBytes(false));
  Put("coalesced_xyz.bin", BundleBytes(true, 5));
  auto runtime = MakeRuntime();
  InstallMenuPatches(runtime.get());

  EXPECT_TRUE(fs::exists(cache() / "menu_overlay" / "COALESCED_INT.BIN"));
  EXPECT_FALSE(fs::exists(cache() / "menu_overlay" / "Coalesced_INT.bin.bak"));
  EXPECT_FALSE(fs::exists(cache() / "menu_overlay" / "coalesced_nomenu.bin"));
  auto patched = ParseCoalesced(ReadGuest(*runtime, "COALESCED_INT.BIN"));
  ASSERT_TRUE(patched.has_value());
  EXPECT_EQ(testing::Labels(patched->files[0].sections[0].keys[0].value.text),
            Strings({"R0", "R1", "Options", "TolvaQuit"}));
  EXPECT_EQ(ReadGuest(*runtime, "coalesced_nomenu.bin"), BundleBytes(false));  // the game's own
  // The bundle with five rows has R0 to R4, Options at 5 and Quit at 6; the two-row bundle alone
  // would have given 3.
  EXPECT_EQ(MainMenuQuitOption(), 6);  // the last linked file's
  // The whole log is compared, so this also proves that the .bak file is passed over without a
  // message.
  const Strings want = {
      "[Tolva menu] coalesced_empty.bin is not a coalesced file the menu patch understands; left as is",
      "[Tolva menu] coalesced_nomenu.bin has no main menu definition; left as is",
      "[Tolva menu] Menu changes applied to 2 file(s); Quit Game is main menu option 6",
  };
  EXPECT_EQ(log_.texts(), want);
}

TEST_F(MenuInstall, ASecondStartWritesNothingAndLinksAgain) {
  Put("coalesced_int.bin", BundleBytes(true));
  auto first = MakeRuntime();
  InstallMenuPatches(first.get());
  const fs::path copy = cache() / "menu_overlay" / "coalesced_int.bin";
  // The inode identifies the copy on disk; if the second start put a new file in its place, the
  // number would normally differ.
  const ino_t inode = Inode(copy);
  ASSERT_NE(inode, 0u);
  // Clears the indexes and the captured log, so the index 2 checked below has to come from the
  // second install. The first runtime stays alive because its view of the file is compared too.
  Reset();
  log_.sink().clear();
  auto second = MakeRuntime();
  InstallMenuPatches(second.get());
  EXPECT_EQ(Inode(copy), inode);
  EXPECT_EQ(ReadGuest(*second, "coalesced_int.bin"), ReadGuest(*first, "coalesced_int.bin"));
  EXPECT_EQ(log_.texts(), Strings{"[Tolva menu] Menu changes applied to 1 file(s); Quit Game is main menu option 2"});
}

// The overlay folder is created even when no bundle qualifies, but no device is mounted for it and
// the Quit index stays -1.
TEST_F(MenuInstall, NothingToPatchMountsNothing) {
  Put("coalesced_nomenu.bin", BundleBytes(false));
  auto runtime = MakeRuntime(false);
  InstallMenuPatches(runtime.get());
  EXPECT_TRUE(fs::is_directory(dir_ / "user" / "menu_overlay"));  // no cache root: the user data root
  EXPECT_EQ(runtime->file_system()->ResolvePath("\\Device\\TolvaOverlay"), nullptr);
  EXPECT_EQ(MainMenuQuitOption(), -1);
  EXPECT_EQ(log_.texts().back(), "[Tolva menu] No menu changes applied");
}

// Two failures in turn, each ending with a single log line: first the game lacks the cooked
// folder, then it exists but the overlay folder cannot be made.
TEST_F(MenuInstall, ReportsAMissingCookedFolderOrOverlayFolder) {
  fs::remove_all(dir_ / "game" / "DunGame");
  fs::create_directories(dir_ / "game");
  auto runtime = MakeRuntime();
  InstallMenuPatches(runtime.get());
  EXPECT_EQ(log_.texts(), Strings{"[Tolva menu] The game has no DunGame\\CookedXbox360; no menu changes applied"});

  fs::create_directories(cooked());
  Put("coalesced_int.bin", BundleBytes(true));
  // A regular file at the cache path makes creating a folder beneath it fail.
  std::ofstream(cache()) << "a file where the folder should be";
  log_.sink().clear();
  auto blocked = MakeRuntime();
  InstallMenuPatches(blocked.get());
  ASSERT_EQ(log_.texts().size(), 1u);
  // Only the start is compared, since the rest is an error text that can vary by system.
  EXPECT_TRUE(log_.texts()[0].starts_with("[Tolva menu] Cannot create " + (cache() / "menu_overlay").string() + ": "));
  EXPECT_EQ(MainMenuQuitOption(), -1);
}

TEST_F(MenuInstall, AnUnwritableOverlayCopyIsNotLinked) {
  Put("coalesced_int.bin", BundleBytes(true));
  // A directory cannot be opened for writing as a file, so storing the copy fails and the guest
  // must go on reading the game's original.
  fs::create_directories(cache() / "menu_overlay" / "coalesced_int.bin");  // a folder in the copy's place
  auto runtime = MakeRuntime();
  InstallMenuPatches(runtime.get());
  EXPECT_EQ(ReadGuest(*runtime, "coalesced_int.bin"), BundleBytes(true));
  EXPECT_EQ(MainMenuQuitOption(), -1);
  EXPECT_TRUE(log_.Contains("[Tolva menu] coalesced_int.bin could not be written"));
  EXPECT_EQ(log_.texts().back(), "[Tolva menu] No menu changes applied");
}

TEST_F(MenuInstall, AFailedMountLinksNothingButKeepsThePatchedIndexes) {
  Put("coalesced_int.bin", BundleBytes(true));
  auto runtime = MakeRuntime();
  // Occupies the device name beforehand, so the overlay's own mount is refused after the copies
  // are written.
  fs::create_directories(dir_ / "taken");
  ASSERT_TRUE(runtime->file_system()->RegisterDevice(
      std::make_unique<rex::filesystem::HostPathDevice>("\\Device\\TolvaOverlay", dir_ / "taken", true, false)));
  InstallMenuPatches(runtime.get());
  EXPECT_EQ(log_.texts().back(), "[Tolva menu] Cannot mount " + (cache() / "menu_overlay").string());
  EXPECT_TRUE(fs::exists(cache() / "menu_overlay" / "coalesced_int.bin"));
  EXPECT_EQ(ReadGuest(*runtime, "coalesced_int.bin"), BundleBytes(true));
  // Patching stores the Options index as it edits, here 1 behind the single row R0, but only
  // returns the Quit index. A failed mount therefore leaves Options set and Quit at -1.
  EXPECT_EQ(MainMenuQuitOption(), -1);
  EXPECT_EQ(MainMenuOptionsOption(), 1);
}

TEST_F(MenuInstall, TheOptionsStartAsDocumented) {
  struct Case {
    const char* name;
    const char* category;
    const char* value;
  };
  const Case cases[] = {{"menu_remove_unused", "Tolva/Menu", "true"},
                        {"menu_coming_soon", "Tolva/Menu", "true"},
                        {"dlc_campaign", "Tolva/DLC", "false"}};
  for (const Case& c : cases) {
    const rex::cvar::FlagEntry* info = rex::cvar::GetFlagInfo(c.name);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(info->category, c.category);
    EXPECT_EQ(info->lifecycle, rex::cvar::Lifecycle::kHotReload);
    // Checks the value by name first; the accessors below are what PatchMenuStructure reads, so
    // both routes have to agree on the defaults.
    EXPECT_EQ(rex::cvar::GetFlagByName(c.name), c.value);
  }
  EXPECT_TRUE(FLAGS_menu_remove_unused_storage_());
  EXPECT_TRUE(FLAGS_menu_coming_soon_storage_());
  EXPECT_FALSE(FLAGS_dlc_campaign_storage_());
}

}  // namespace
}  // namespace tolva::menu
