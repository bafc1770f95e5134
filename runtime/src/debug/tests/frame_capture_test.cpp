/*
 * Tests the frame capture: the interval taken from text, the frame file names, the PPM writer, and
 * the capture call, which answers with a message that is empty on success. That call reads from
 * whichever presenter StartFrameCapture last received, so the pointer is state shared by the tests
 * and the fixture sets it back to null after each one. Files go to a folder of the test's own,
 * emptied before it and deleted after it.
 */
#include "debug/frame_capture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/file_size_limit.h"
#include "fake_presenter.h"

namespace tolva::hle_gfx {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FrameCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run in parallel out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("tolva_frame_capture_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The tests' presenters are locals of the test body, already destroyed here, so the pointer to
    // them must be dropped.
    StartFrameCapture(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FrameCaptureTest, IntervalFromTheEnvironmentText) {
  struct Case {
    const char* text;
    int seconds;
  };
  // Only an unset text gives 5; zero, negatives, words and the empty text all give 1.
  for (Case c : {Case{nullptr, 5}, Case{"0", 1}, Case{"-4", 1}, Case{"abc", 1}, Case{"", 1}, Case{"1", 1},
                 Case{"2", 2}, Case{"3", 3}, Case{"30", 30}}) {
    EXPECT_EQ(CaptureInterval(c.text), c.seconds) << (c.text ? c.text : "unset");
  }
}

TEST_F(FrameCaptureTest, FrameNamesHaveAtLeastFourDigits) {
  EXPECT_EQ(FrameFileName(3), "frame_0003.ppm");
  EXPECT_EQ(FrameFileName(5), "frame_0005.ppm");
  EXPECT_EQ(FrameFileName(9999), "frame_9999.ppm");
  EXPECT_EQ(FrameFileName(10000), "frame_10000.ppm");
}

TEST_F(FrameCaptureTest, WritesThePixelsWithoutTheFourthByteOrRowPadding) {
  ASSERT_TRUE(WritePpm(dir_ / "two.ppm", testing::TwoPixels()));
  std::string file = ReadFile(dir_ / "two.ppm");
  // The header takes 11 bytes and two pixels of three bytes take 6, which makes the 17 checked
  // next.
  EXPECT_EQ(file, std::string("P6\n2 1\n255\n") + std::string("\x0A\x14\x1E\x28\x32\x3C", 6));
  EXPECT_EQ(file.size(), 17u);
  // Nothing temporary is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FrameCaptureTest, AFailedWriteReportsFailureAndKeepsTheOldFile) {
  // A folder where the file's temporary would go cannot be opened as a file.
  EXPECT_FALSE(WritePpm(dir_ / "missing" / "x.ppm", testing::TwoPixels()));
  std::ofstream(dir_ / "old.ppm") << "old";
  {
    // The image needs 17 bytes, so a limit of 8 makes the write fail after the target already
    // exists.
    common::testing::FileSizeLimit limit(8);
    EXPECT_FALSE(WritePpm(dir_ / "old.ppm", testing::TwoPixels()));
  }
  EXPECT_EQ(ReadFile(dir_ / "old.ppm"), "old");
}

TEST_F(FrameCaptureTest, CaptureReportsWhatIsMissing) {
  StartFrameCapture(nullptr);
  EXPECT_EQ(CaptureGuestOutputTo((dir_ / "a.ppm").string()), "no presenter to capture from");
  testing::FakePresenter presenter;
  StartFrameCapture(&presenter);
  EXPECT_EQ(CaptureGuestOutputTo((dir_ / "a.ppm").string()), "the game has no output to capture yet");
  // An image without width is reported like a presenter that has no output at all.
  presenter.SetOutput({.width = 0, .height = 1, .stride = 0, .data = {}});
  EXPECT_EQ(CaptureGuestOutputTo((dir_ / "a.ppm").string()), "the game has no output to capture yet");
  // An image whose rows would run past its data is refused, not read.
  presenter.SetOutput({.width = 2, .height = 2, .stride = 8, .data = std::vector<std::uint8_t>(8)});
  // Two rows with a stride of 8 need 16 bytes, and the data holds 8.
  EXPECT_EQ(CaptureGuestOutputTo((dir_ / "a.ppm").string()), "the game has no output to capture yet");
  EXPECT_FALSE(fs::exists(dir_ / "a.ppm"));
}

TEST_F(FrameCaptureTest, CaptureMakesMissingFoldersAndNamesAnUnwritableFile) {
  testing::FakePresenter presenter;
  presenter.SetOutput(testing::TwoPixels());
  StartFrameCapture(&presenter);
  fs::path deep = dir_ / "a" / "b" / "shot.ppm";
  EXPECT_EQ(CaptureGuestOutputTo(deep.string()), "");
  EXPECT_EQ(ReadFile(deep).size(), 17u);
  // A folder already has the target's name, so the file cannot be put there even though its parent
  // exists.
  fs::create_directories(dir_ / "taken.ppm");
  EXPECT_EQ(CaptureGuestOutputTo((dir_ / "taken.ppm").string()), "cannot write " + (dir_ / "taken.ppm").string());
}

}  // namespace
}  // namespace tolva::hle_gfx
