/*
 * Checks how VirtualFileSystem resolves guest paths, using real folders on the host. The fixture
 * builds a small tree for each test, mounts its game folder as \Device\Game and deletes the tree
 * afterwards. Tests mostly compare the text that Read returns, where a marker stands for a path
 * that does not resolve or open. The game and over folders each hold a b.bin with different text,
 * which shows where a link really led.
 */
#include "rex/filesystem/virtual_file_system.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace rex::filesystem {
namespace {

namespace fs = std::filesystem;

class VirtualFileSystemTest : public ::testing::Test {
 protected:
  VirtualFileSystemTest() {
    // Process id and test name keep tests that run at the same time in separate folders.
    dir_ = fs::temp_directory_path() / ("rex_vfs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder of this name, and its files would spoil the
    // listing.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game" / "Sub");
    fs::create_directories(dir_ / "over");
    // Written before a.bin, so the sorted listing checked later is not simply the order of
    // creation.
    std::ofstream(dir_ / "game" / "Sub" / "b.bin") << "game";
    std::ofstream(dir_ / "game" / "Sub" / "a.bin") << "a";
    std::ofstream(dir_ / "over" / "b.bin") << "overlay";
    auto game = std::make_unique<HostPathDevice>("\\Device\\Game", dir_ / "game", true, false);
    EXPECT_TRUE(game->Initialize());
    EXPECT_TRUE(vfs_.RegisterDevice(std::move(game)));
  }
  ~VirtualFileSystemTest() override { fs::remove_all(dir_); }

  std::string Read(std::string_view path) {
    Entry* entry = vfs_.ResolvePath(path);
    if (!entry) return "<none>";
    File* file = nullptr;
    // Any status from 0x40000000 up counts as a failure, and so does a lower one that yields no
    // file.
    if (entry->Open(FileAccess::kFileReadData, &file) >= 0x40000000 || !file) return "<closed>";
    std::string text(entry->size(), '\0');
    std::size_t read = 0;
    file->ReadSync(text.data(), text.size(), 0, &read);
    file->Release();
    // Cut to the bytes really read, so a short read shows up as shorter text and not as trailing
    // zeros.
    return text.substr(0, read);
  }

  fs::path dir_;
  VirtualFileSystem vfs_;
};

TEST_F(VirtualFileSystemTest, ResolvesDevicePathsAndListsFolders) {
  EXPECT_EQ(Read("\\Device\\Game\\Sub\\b.bin"), "game");
  EXPECT_EQ(Read("\\DEVICE\\game\\Sub\\b.bin"), "game");
  // None of these is repaired: not "..", not a doubled or forward slash. "\Device\Gamer" begins
  // with the text of a mounted name but must not match it, as names are compared by whole parts.
  for (const char* path : {"\\Device\\Game\\Sub\\..\\Sub\\b.bin", "\\Device\\Game\\Sub\\\\b.bin",
                           "\\Device\\Gamer\\Sub\\b.bin", "\\Device\\Game\\Sub\\c.bin", "\\Device\\Game\\Sub/b.bin"}) {
    EXPECT_EQ(vfs_.ResolvePath(path), nullptr) << path;
  }
  Entry* sub = vfs_.ResolvePath("\\Device\\Game\\Sub");
  ASSERT_NE(sub, nullptr);
  std::vector<std::string> names;
  for (Entry* e : sub->children()) names.push_back(e->name());
  EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin"}));
  // Differs from the mounted name only in case, so it counts as taken.
  EXPECT_FALSE(vfs_.RegisterDevice(std::make_unique<HostPathDevice>("\\device\\game", dir_ / "over", true, false)));
  EXPECT_FALSE(vfs_.RegisterDevice(nullptr));
  EXPECT_FALSE(HostPathDevice("\\Device\\None", dir_ / "missing", true, false).Initialize());
  std::ofstream(dir_ / "game" / "Sub" / "a.bin") << "longer";  // seen anew at each resolution
  EXPECT_EQ(Read("\\Device\\Game\\Sub\\a.bin"), "longer");
  fs::remove(dir_ / "game" / "Sub" / "a.bin");
  EXPECT_EQ(vfs_.ResolvePath("\\Device\\Game\\Sub\\a.bin"), nullptr);
}

TEST_F(VirtualFileSystemTest, LinksLeadToTheirTargets) {
  auto over = std::make_unique<HostPathDevice>("\\Device\\Over", dir_ / "over", true, false);
  ASSERT_TRUE(over->Initialize());
  ASSERT_TRUE(vfs_.RegisterDevice(std::move(over)));
  // The link names a single file; its neighbour a.bin still comes from the game folder.
  vfs_.RegisterSymbolicLink("\\Device\\Game\\Sub\\b.bin", "\\Device\\Over\\b.bin");
  EXPECT_EQ(Read("\\Device\\Game\\Sub\\b.bin"), "overlay");
  EXPECT_EQ(Read("\\Device\\Game\\Sub\\a.bin"), "a");
  vfs_.RegisterSymbolicLink("game:", "\\Device\\Game");
  EXPECT_EQ(Read("game:\\Sub\\a.bin"), "a");
  EXPECT_EQ(Read("game:\\Sub\\b.bin"), "overlay");  // links chain
  // The target begins with the link itself, so each replacement only lengthens the path:
  // \Device\Loop, \Device\Loop\x, \Device\Loop\x\x. Resolving has to give up instead of following
  // it for ever.
  vfs_.RegisterSymbolicLink("\\Device\\Loop", "\\Device\\Loop\\x");
  EXPECT_EQ(vfs_.ResolvePath("\\Device\\Loop"), nullptr);
}

}  // namespace
}  // namespace rex::filesystem
