/*
 * Packs a fixture executable and one text file into a disc image, gives that image to a Runtime as
 * its game root, and reads both back through guest paths. The same image is then truncated and
 * given to a second Runtime to see how the failure surfaces.
 */
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "disc_image/testing/image_writer.h"
#include "rex/runtime.h"
#include "rex/system/kernel_state.h"
#include "xex_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(RuntimeGameRoot, ADiscImageServesTheImageAndTheGamesFiles) {
  // The process id keeps two test processes that run at once from writing the same image.
  const fs::path dir = fs::temp_directory_path() / ("tolva-runtime-disc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto xex = rex::testing::MakeXex({.title_id = 0x4D5307E6});
  tolva::disc_image::fixture::ImageWriter()
      .file("default.xex", std::string(xex.begin(), xex.end()))
      .file("DunGame/CookedXbox360/Coalesced_INT.bin", "texts")
      .write(dir / "game.iso");

  rex::Runtime runtime(dir / "game.iso", dir / "saves");
  ASSERT_EQ(runtime.Setup(rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
  ASSERT_EQ(runtime.LoadXexImage("game:\\default.xex"), rex::X_STATUS_SUCCESS);
  EXPECT_EQ(runtime.kernel_state()->title_id(), 0x4D5307E6u);
  // Three spellings of one file: two drive names and the full device path. The second is all lower
  // case, so the lookup has to ignore case.
  for (const char* path : {"game:\\DunGame\\CookedXbox360\\Coalesced_INT.bin",
                           "d:\\dungame\\cookedxbox360\\coalesced_int.bin",
                           "\\Device\\Harddisk0\\Partition1\\DunGame\\CookedXbox360\\Coalesced_INT.bin"}) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(runtime.ReadGuestFile(path, bytes)) << path;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "texts") << path;
  }
  EXPECT_EQ(runtime.LoadXexImage("game:\\missing.xex"), rex::X_STATUS_NO_SUCH_FILE);

  // A cut image is no game root: nothing is mounted and nothing loads.
  fs::resize_file(dir / "game.iso", 1000);
  rex::Runtime cut(dir / "game.iso", dir / "saves");
  // Setup succeeds even over an unusable image; the caller learns of it when the load finds no
  // file.
  ASSERT_EQ(cut.Setup(rex::RuntimeConfig{}), rex::X_STATUS_SUCCESS);
  EXPECT_EQ(cut.LoadXexImage("game:\\default.xex"), rex::X_STATUS_NO_SUCH_FILE);
  fs::remove_all(dir);
}

}  // namespace
