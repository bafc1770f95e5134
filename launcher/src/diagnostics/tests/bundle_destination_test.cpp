// Where a bundle is written: any name the file system takes, and two bundles
// to one place at once, each with its own part file and its own answer.
#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/bundle.h"
#include "diagnostics/tests/bundle_fixture.h"
#include "testing/deadline.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

TEST(CreateBundle, TakesEveryDestinationNameTheFileSystemTakes) {
  std::vector<std::string> names;
  for (std::size_t bytes = 250; bytes <= 255; ++bytes) names.push_back(std::string(bytes - 4, 'b') + ".zip");
  // Two-byte characters up to the limit: the part file's shorter name ends on a whole one.
  std::string accents;
  while (accents.size() + 2 <= 251) accents += "é";
  names.push_back(accents + ".zip");
  names.push_back("a.zip");
  for (const auto& name : names) {
    Installation in;
    fs::create_directories(in.out().parent_path());
    in.log("tolva_a.log", noise(100'000, 3));
    auto created = create(in.sources, in.out(name), {}, {"x"}, services());
    ASSERT_TRUE(created) << name.size() << ": " << nlohmann::ordered_json(created.error()).dump();
    EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{name}) << name.size();
    EXPECT_EQ(created->bytes, fs::file_size(in.out(name))) << name.size();
    EXPECT_EQ(names_of(unzip(in.out(name))), created->files) << name.size();
  }
}

TEST(PartPath, KeepsTheNameWithinWhatAFileNameHoldsAndEndsOnAWholeCharacter) {
  const fs::path folder = "/tmp/x";
  EXPECT_EQ(part_path(folder / "bundle.zip", 42, 7), folder / "bundle.42-7.zip.part");
  std::string euros(120, 'b');
  while (euros.size() < 251) euros += "\xE2\x82\xAC";
  const std::string tag = ".4194304-4000000000.zip.part";
  for (const std::string& stem : {std::string(251, 'b'), euros}) {
    const auto part = part_path(folder / (stem + ".zip"), 4'194'304, 4'000'000'000u).filename().string();
    EXPECT_LE(part.size(), 255u);
    ASSERT_TRUE(part.ends_with(tag)) << part;
    const auto kept = part.substr(0, part.size() - tag.size());
    EXPECT_TRUE(stem.starts_with(kept));
    EXPECT_NE(static_cast<unsigned char>(stem[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
  }
}

// Two bundles to one path, their writing interleaved: each answer is its own
// archive, byte for byte as it wrote it, and the file left there is one of
// the two whole.
TEST(CreateBundle, GivesTwoBundlesToOnePathEachItsOwnArchive) {
  Installation in;
  fs::create_directories(in.out().parent_path());
  in.log("tolva_a.log", noise(3'000'000, 5));
  struct Writer {
    std::vector<std::string> left_out, output;
    std::map<int, std::string> by_file;  // what went to each file it opened
    int last_fd = -1;
    std::expected<Created, DiagnosticError> created = std::unexpected(DiagnosticError::io("not run"));
  };
  Writer writers[2] = {{{}, {"first"}}, {{"system.txt"}, {"second", "lines"}}};
  std::latch both_writing(2);
  std::mutex mutex;
  auto run = [&](Writer& w) {
    auto s = services();
    bool waited = false;
    s.write = [&](int fd, std::span<const char> bytes) -> std::error_code {
      if (!waited) {
        waited = true;
        both_writing.count_down();
        // Each waits until the other writes too, so their files are open at once.
        EXPECT_TRUE(tolva::testing::WaitUntil([&] { return both_writing.try_wait(); }, std::chrono::seconds(20)))
            << "waited for the other bundle to start writing";
      }
      {
        std::lock_guard lock(mutex);
        if (fd != w.last_fd) w.by_file[fd].clear();
        w.last_fd = fd;
        w.by_file[fd].append(bytes.data(), bytes.size());
      }
      while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) return {errno, std::generic_category()};
        bytes = bytes.subspan(static_cast<std::size_t>(n));
      }
      return {};
    };
    w.created = create(in.sources, in.out(), w.left_out, w.output, s);
  };
  std::thread a(run, std::ref(writers[0])), b(run, std::ref(writers[1]));
  a.join();
  b.join();

  const std::string on_disk = read_file(in.out());
  int matching = 0;
  for (const auto& w : writers) {
    ASSERT_TRUE(w.created) << nlohmann::ordered_json(w.created.error()).dump();
    const std::string& archive = w.by_file.at(w.last_fd);
    EXPECT_EQ(w.created->bytes, archive.size());
    const auto own = in.dir / fmt::format("own-{}.zip", w.output.size());
    write_file(own, archive);
    EXPECT_EQ(names_of(unzip(own)), w.created->files);
    matching += archive == on_disk;
  }
  EXPECT_NE(writers[0].created->files, writers[1].created->files);
  EXPECT_EQ(matching, 1) << "the file there is neither bundle whole";
  EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"});
  EXPECT_EQ(folder_names(in.data), std::vector<std::string>{"runtime"}) << "a part file's record stayed";
}

}  // namespace
}  // namespace tolva::diagnostics
