/*
 * Builds STFS packages with StfsBuilder, writes them to a folder of the test's own and reads them
 * back through StfsContainerDevice. The path is the same throughout: Initialize reads the package,
 * ResolvePath or AllEntries gives an Entry, Open gives a File, and Release ends its use. Whole
 * packages must read back byte for byte; damaged ones may be refused at Initialize or at Open, but
 * a read must never report more than the entry's size.
 */
#include "rex/filesystem/stfs_container_device.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "rex/testing/stfs_builder.h"

namespace {

namespace fs = std::filesystem;
using rex::filesystem::Entry;
using rex::filesystem::File;
using rex::filesystem::FileAccess;
using rex::filesystem::StfsContainerDevice;
using rex::testing::StfsBuilder;

class Stfs : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run side by side out of each other's
  // folder, which TearDown deletes whole.
  fs::path dir_ = fs::temp_directory_path() / ("tolva-stfs-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const StfsBuilder& b, const std::string& name = "pack") {
    b.Write(dir_ / name);
    return dir_ / name;
  }

  // The i / 4096 term makes blocks differ. 4096 * 7 is a multiple of 256, so without it every
  // block would hold the same bytes and a reader that mixed up blocks would still pass. With it,
  // block 1 starts at seed + 1, block 2 at seed + 2.
  static std::string Pattern(std::size_t size, char seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 4096);
    return s;
  }

  // Failures come back as marker texts, so a comparison with the expected content fails and shows
  // why. A null entry is accepted, which lets callers pass ResolvePath's result straight in. A
  // read shorter than the entry's size counts as failed.
  static std::string ReadAll(Entry* e) {
    File* f = nullptr;
    if (!e || e->Open(FileAccess::kFileReadData, &f) != 0) return "<cannot open>";
    std::string out(e->size(), '\0');
    std::size_t got = 0;
    const auto status = f->ReadSync(out.data(), out.size(), 0, &got);
    f->Release();
    return status == 0 && got == out.size() ? out : "<read failed>";
  }
};

TEST_F(Stfs, ReadsTheMetadataAndTheFileTree) {
  // Big enough to cross from one hash table's blocks into the next.
  const std::string big = Pattern(200 * 4096 + 123, 'a');
  const std::string chained = Pattern(3 * 4096 + 5, 'q');
  std::array<std::uint8_t, 20> id{};
  for (int i = 0; i < 20; ++i) id[i] = static_cast<std::uint8_t>(0xA0 + i);
  const auto path = Write(StfsBuilder()
                              .Magic("CON ")
                              .ContentType(2)
                              .TitleId(0x4D5307E6)
                              .ContentId(id)
                              .DisplayName(u"Dust \u00c9dition")
                              .File("spa.bin", "title data")
                              .File("DunGame/CookedXbox360/big.xxx", big)
                              .File("DunGame/CookedXbox360/chain.xxx", chained, true)
                              .File("DunGame/empty.txt", ""));
  StfsContainerDevice device("", path);
  ASSERT_TRUE(device.Initialize());
  const auto& meta = device.metadata();
  EXPECT_EQ(meta.content_type, 2u);
  EXPECT_EQ(meta.title_id, 0x4D5307E6u);
  // The last of the 20 bytes, 0xB3, so an id cut short would show.
  EXPECT_EQ(meta.content_id[19], 0xA0 + 19);
  EXPECT_EQ(meta.display_name(rex::system::XLanguage::kEnglish), u"Dust \u00c9dition");
  // A language with no name of its own gives an empty text, not the English one.
  EXPECT_EQ(meta.display_name(rex::system::XLanguage::kJapanese), u"");

  EXPECT_EQ(ReadAll(device.ResolvePath("spa.bin")), "title data");
  // The builder takes paths with slashes, the device with backslashes.
  EXPECT_EQ(ReadAll(device.ResolvePath("dungame\\COOKEDXBOX360\\big.xxx")), big) << "names match ignoring ASCII case";
  EXPECT_EQ(ReadAll(device.ResolvePath("DunGame\\CookedXbox360\\chain.xxx")), chained);
  EXPECT_EQ(ReadAll(device.ResolvePath("DunGame\\empty.txt")), "");
  EXPECT_EQ(device.ResolvePath("DunGame\\missing"), nullptr);
  ASSERT_NE(device.ResolvePath("DunGame"), nullptr);
  EXPECT_TRUE(device.ResolvePath("DunGame")->is_directory());

  std::vector<std::string> names;
  for (Entry* e : device.AllEntries()) names.push_back(e->name());
  // Folders are listed too, and the order goes level by level: both top entries, then what DunGame
  // holds, then the files in CookedXbox360.
  EXPECT_EQ(names, (std::vector<std::string>{"spa.bin", "DunGame", "CookedXbox360", "empty.txt", "big.xxx",
                                             "chain.xxx"}));

  // Reads at any offset, across block edges.
  File* f = nullptr;
  ASSERT_EQ(device.ResolvePath("DunGame\\CookedXbox360\\big.xxx")->Open(FileAccess::kFileReadData, &f), 0u);
  std::string part(10000, '\0');
  std::size_t got = 0;
  // Starts at byte 691320, which is 3192 bytes into block 168, and ends 904 bytes into block 171:
  // two part blocks with two whole ones between them.
  EXPECT_EQ(f->ReadSync(part.data(), part.size(), 170 * 4096 - 5000, &got), 0u);
  EXPECT_EQ(got, part.size());
  EXPECT_EQ(part, big.substr(170 * 4096 - 5000, 10000));
  // With 3 bytes left, a request for 10000 succeeds and reports 3; running into the end is no
  // error.
  EXPECT_EQ(f->ReadSync(part.data(), part.size(), big.size() - 3, &got), 0u);
  EXPECT_EQ(got, 3u);
  f->Release();
}

TEST_F(Stfs, RefusesWhatIsNoReadablePackage) {
  // Each case below but the empty one starts from this readable package and changes one thing, so
  // a refusal can be put down to that change.
  const auto good = StfsBuilder().TitleId(0x4D5307E6).File("a.bin", Pattern(9000, 'x')).Build();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut inside the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 0x500)});
  auto magic = good;
  magic[0] = 'X';
  cases.push_back({"another magic", magic});
  auto svod = good;
  svod[0x3A9 + 3] = 1;
  cases.push_back({"an SVOD package", svod});
  auto no_table = good;
  no_table[0x37C] = 0;
  cases.push_back({"no file table", no_table});
  auto far_table = good;
  far_table[0x37E + 2] = 0x7F;
  cases.push_back({"a file table past the end", far_table});
  auto cut = good;
  // Keeps 0xB000 bytes, so the header is whole but the file table it points to is gone.
  cut.resize(0xA000 + 0x1000);  // the level-0 table only
  cases.push_back({"cut before the file table", cut});
  for (const auto& c : cases) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // device opens the file. Each case overwrites the last one's.
    std::ofstream(dir_ / "bad", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    StfsContainerDevice device("", dir_ / "bad");
    EXPECT_FALSE(device.Initialize()) << c.what;
    EXPECT_EQ(device.ResolvePath("a.bin"), nullptr) << c.what;
  }
  EXPECT_FALSE(StfsContainerDevice("", dir_ / "absent").Initialize());
}

TEST_F(Stfs, AFileWhoseBlocksAreCutOffCannotBeOpened) {
  auto bytes = StfsBuilder().File("a.bin", Pattern(3 * 4096, 'x')).File("b.bin", "short").Build();
  bytes.resize(bytes.size() - 4096);  // a.bin's last block... and b.bin's
  std::ofstream(dir_ / "cut", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  StfsContainerDevice device("", dir_ / "cut");
  // The file table is intact, so the package itself is accepted; the lost block is noticed when
  // its file is opened.
  ASSERT_TRUE(device.Initialize());
  File* f = nullptr;
  EXPECT_NE(device.ResolvePath("b.bin")->Open(FileAccess::kFileReadData, &f), 0u);
  EXPECT_EQ(f, nullptr);
}

}  // namespace

namespace {

// Damaged packages (bytes of the header, hash tables and file table changed)
// are refused or read within the file, never past it.
TEST_F(Stfs, DamagedPackagesAreReadOnlyWithinTheFile) {
  const auto good = StfsBuilder()
                        .File("a/b/c.bin", std::string(5000, 'c'))
                        .File("chain.bin", std::string(9000, 'x'), true)
                        .File("d.bin", "d")
                        .Build();
  // A fixed seed makes a failing round come up again on the next run.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  // Where damage matters: the volume descriptor, the first hash table, the file table.
  const std::size_t spots[] = {0x340, 0x379, 0x37B, 0x37C, 0x37E, 0x395, 0xA000, 0xA015, 0xB000, 0xB028, 0xB029,
                               0xB02F, 0xB032, 0xB034, 0xB068, 0xB069, 0xB06F, 0xB072, 0xB074};
  for (int round = 0; round < 300; ++round) {
    auto bytes = good;
    for (int n = 0; n < 4; ++n) {
      const std::size_t at = spots[next() % std::size(spots)] + next() % 8;
      // The high bits are used because the low bits of such a generator repeat after few steps.
      if (at < bytes.size()) bytes[at] = static_cast<std::uint8_t>(next() >> 16);
    }
    // Every fifth round also loses up to 12287 bytes, just under three blocks, from its end.
    if (round % 5 == 0) bytes.resize(bytes.size() - next() % 0x3000);
    std::ofstream(dir_ / "damaged", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    StfsContainerDevice device("", dir_ / "damaged");
    if (!device.Initialize()) continue;
    for (Entry* e : device.AllEntries()) {
      File* f = nullptr;
      // Failing to open is a fair outcome for a damaged entry. Nothing was opened on this path, so
      // there is nothing to release.
      if (e->is_directory() || e->Open(FileAccess::kFileReadData, &f) != 0) continue;
      std::string part(1 << 16, '\0');
      std::size_t got = 0;
      f->ReadSync(part.data(), part.size(), 0, &got);
      // The read's status is left unchecked, since an error is allowed here; got starts at 0, so
      // the bound holds for a failed read that leaves it alone.
      EXPECT_LE(got, e->size());
      f->Release();
    }
  }
}

}  // namespace
