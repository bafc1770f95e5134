/*
 * Writes small disc images into a temporary folder, opens them with DiscImageDevice and compares
 * what the entries serve with what was written. An image has to be on disk before the device is
 * initialized, and paths are resolved after that. Files are read through one helper that turns a
 * failure into a marker string.
 */
#include "rex/filesystem/disc_image_device.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "disc_image/testing/image_writer.h"

namespace {

namespace fs = std::filesystem;
using rex::filesystem::DiscImageDevice;
using rex::filesystem::Entry;
using rex::filesystem::File;
using rex::filesystem::FileAccess;
using tolva::disc_image::fixture::ImageWriter;

class DiscDevice : public ::testing::Test {
 protected:
  // The process id and test name keep tests run in parallel processes from removing each other's
  // folder.
  fs::path dir_ = fs::temp_directory_path() / ("tolva-disc-dev-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  // The offset must lie within the entry, because the buffer takes size minus offset: "coalesced"
  // has 9 bytes, so offset 4 leaves the 5 of "esced". A short read counts as a failure even when
  // the status is 0.
  static std::string Read(Entry* e, std::uint64_t offset = 0) {
    File* f = nullptr;
    if (!e || e->Open(FileAccess::kFileReadData, &f) != 0) return "<cannot open>";
    std::string out(e->size() - offset, '\0');
    std::size_t got = 0;
    const auto status = f->ReadSync(out.data(), out.size(), offset, &got);
    f->Release();
    return status == 0 && got == out.size() ? out : "<read failed>";
  }
};

TEST_F(DiscDevice, ServesTheImagesFilesAtAnyPartitionBase) {
  // The device is not told the base, so it has to find the partition itself in both rounds.
  for (std::uint64_t base : {std::uint64_t{0}, std::uint64_t{0xFD90000}}) {
    ImageWriter(base)
        .file("default.xex", "XEX2 bytes")
        .file("DunGame/CookedXbox360/Coalesced_INT.bin", "coalesced")
        .raw_entry("DunGame", "a/b", 40, 4, false)
        .write(dir_ / "game.iso");
    DiscImageDevice device("\\Device\\Harddisk0\\Partition1", dir_ / "game.iso");
    ASSERT_TRUE(device.Initialize()) << base;
    EXPECT_EQ(Read(device.ResolvePath("default.xex")), "XEX2 bytes");
    EXPECT_EQ(Read(device.ResolvePath("dungame\\cookedxbox360\\COALESCED_int.bin"), 4), "esced");
    EXPECT_EQ(device.ResolvePath("DunGame\\missing"), nullptr);
    std::vector<std::string> names;
    for (Entry* e : device.ResolvePath("DunGame")->children()) names.push_back(e->name());
    EXPECT_EQ(names, std::vector<std::string>{"CookedXbox360"}) << "a name with a separator is left out";
  }
}

TEST_F(DiscDevice, AnythingButADiscImageIsRefused) {
  std::ofstream(dir_ / "text") << "not an image";
  EXPECT_FALSE(DiscImageDevice("", dir_ / "text").Initialize());
  EXPECT_FALSE(DiscImageDevice("", dir_ / "absent").Initialize());
  // Cut short: the tables are there, the file's bytes are not.
  const auto layout = ImageWriter().pattern_file("big.bin", 1 << 20, 7).write(dir_ / "cut.iso");
  fs::resize_file(dir_ / "cut.iso", layout.size - 4096);
  DiscImageDevice cut("", dir_ / "cut.iso");
  // Refusing the cut image at once or failing at Open are both accepted; handing out a File is
  // not.
  if (cut.Initialize()) {
    File* f = nullptr;
    EXPECT_NE(cut.ResolvePath("big.bin")->Open(FileAccess::kFileReadData, &f), 0u);
    EXPECT_EQ(f, nullptr);
  }
}

}  // namespace
