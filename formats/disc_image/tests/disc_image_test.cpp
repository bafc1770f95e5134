/*
 * Checks the reader against images produced by ImageWriter in temporary folders, and parse_table()
 * against tables built by hand. The helpers throw when a step that should work fails, which ends
 * the test at that point, while expected failures are inspected as returned errors. Many cases sit
 * exactly on a limit or one byte beside it, so the sizes and sectors in them depend on the
 * writer's layout: root table at sector 33, other tables next, then file data. Error messages are
 * compared in full, so rewording one means changing it here too.
 */
#include "disc_image/disc_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "disc_image/testing/image_writer.h"
#include "disc_image/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace tolva::disc_image;
using fixture::ImageWriter;
using fixture::Layout;
using fixture::pattern_bytes;
using fixture::RawEntry;
using fixture::TableBuilder;
using fixture::TempDir;

constexpr std::uint8_t kDir = 0x10;

DiscImage open_image(const fs::path& path) {
  auto image = DiscImage::open(path);
  if (!image) throw std::runtime_error("open failed: " + image.error().message);
  if (!*image) throw std::runtime_error("not an image");
  return std::move(**image);
}

// Reads a whole file in odd-sized pieces so reads straddle sector borders.
std::string read_all(const DiscImage& image, const Entry& file, std::size_t piece = 1000) {
  auto reader = image.open_file(file);
  if (!reader) throw std::runtime_error("open_file failed: " + reader.error().message);
  std::string out;
  // `piece` must not be 0: an empty buffer makes read() return 0, which would pass for the end of
  // the file.
  std::vector<std::uint8_t> buf(piece);
  while (true) {
    auto n = reader->read(buf);
    if (!n) throw std::runtime_error("read failed: " + n.error().message);
    if (*n == 0) return out;
    out.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
}

std::string read_path(const DiscImage& image, std::string_view path) {
  auto entry = image.find(path);
  if (!entry || !*entry) throw std::runtime_error("not found: " + std::string(path));
  return read_all(image, **entry);
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Repeats the whole round trip for each base, so an offset that leaves out the base fails on every
// pass but the first.
TEST(DiscImage, ReadsFilesByteExactAtEveryBase) {
  // 300,000 bytes take 147 sectors, the last one partly filled. The content equals what
  // pattern_file() writes below, as both use seed 7.
  const std::string big = pattern_bytes(7, 300'000);  // spans many sectors
  for (const std::uint64_t base : kBaseOffsets) {
    SCOPED_TRACE(base);
    TempDir dir;
    ImageWriter(base)
        .file("default.xex", "XEX2 executable")
        .file("DunGame/CookedXbox360/Coalesced_INT.bin", "int texts")
        .file("DunGame/CookedXbox360/Coalesced_FRA.bin", "fra texts")
        .pattern_file("DunGame/Movies/intro.bik", big.size(), 7)
        .file("DunGame/empty.txt", "")
        .folder("DunGame/Empty")
        .write(dir / "game.iso");

    const DiscImage image = open_image(dir / "game.iso");
    EXPECT_EQ(image.base(), base);
    EXPECT_EQ(image.image_size(), fs::file_size(dir / "game.iso"));
    EXPECT_EQ(read_path(image, "default.xex"), "XEX2 executable");
    EXPECT_EQ(read_path(image, "DunGame/CookedXbox360/Coalesced_FRA.bin"), "fra texts");
    EXPECT_EQ(read_path(image, "DunGame/Movies/intro.bik"), big);
    // The empty file is laid out last and takes no sector, so its start equals the image size; the
    // bounds check must accept that equality.
    EXPECT_EQ(read_path(image, "DunGame/empty.txt"), "");

    auto root = image.list(image.root());
    ASSERT_TRUE(root);
    // Plain byte order would put "DunGame" first, since "D" sorts before "d"; the table order
    // ignores case.
    EXPECT_EQ(names(*root), (std::vector<std::string>{"default.xex", "DunGame"}));
    auto content = image.find("DunGame/CookedXbox360");
    ASSERT_TRUE(content && *content);
    auto languages = image.list(**content);
    ASSERT_TRUE(languages);
    // FRA was added after INT, so this order comes from the table and not from the order of the
    // calls.
    EXPECT_EQ(names(*languages), (std::vector<std::string>{"Coalesced_FRA.bin", "Coalesced_INT.bin"}));
    auto empty = image.find("DunGame/Empty");
    ASSERT_TRUE(empty && *empty);
    EXPECT_EQ((*empty)->size, 0u);
    // A size of 0 returns an empty list before any table is read; parse_table() itself rejects an
    // empty table.
    EXPECT_EQ(image.list(**empty).value(), std::vector<Entry>{});
  }
}

TEST(DiscImage, OpensOnlyFilesWithTheMagicAtABase) {
  TempDir dir;
  // Makes a zero-filled file with the magic at the given offset, or without it where it would not
  // fit.
  const auto image_of = [&](std::size_t size, std::size_t magic_at) {
    std::string bytes(size, '\0');
    if (magic_at + 20 <= size) std::memcpy(bytes.data() + magic_at, "MICROSOFT*XBOX*MEDIA", 20);
    const fs::path p = dir / ("image-" + std::to_string(size) + "-" + std::to_string(magic_at));
    write_bytes(p, bytes);
    return p;
  };
  struct Case {
    fs::path path;
    std::optional<std::uint64_t> base;  // nullopt: not an image
  };
  // The magic must sit at a base plus 0x10000: 0xFB20 gives 0x1FB20 and 0x20600 gives 0x30600. The
  // fourth file needs three probes, of which the first two read zeros. In the fifth the magic is
  // one byte off, and in the last it would start at the very end, so that file stays all zeros.
  const Case cases[] = {
      {image_of(65'563, 0x10000), std::nullopt},  // one byte short of a descriptor
      {image_of(65'564, 0x10000), 0},
      {image_of(0x20000, 0x1FB20), 0xFB20},
      {image_of(0x31000, 0x30600), 0x20600},
      {image_of(0x31000, 0x10001), std::nullopt},
      {image_of(0x20000, 0x20000), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    auto image = DiscImage::open(c.path);
    ASSERT_TRUE(image);
    // An assertion, because the base is read through the optional just below.
    ASSERT_EQ(image->has_value(), c.base.has_value());
    if (c.base) {
      EXPECT_EQ((*image)->base(), *c.base);
    }
  }

  write_bytes(dir / "notes.txt", "just some text\n");
  auto text = DiscImage::open(dir / "notes.txt");
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->has_value());

  // A file that can't be opened is an error, whereas a readable file without the magic is a
  // successful "no image".
  auto missing = DiscImage::open(dir / "missing.iso");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::os);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);

  // Opening a folder read-only succeeds. The expected answer relies on its reported size being
  // under 65,564 bytes, where probing stops before a read.
  auto folder = DiscImage::open(dir.path());
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->has_value());
}

TEST(DiscImage, FindsPathsIgnoringCaseAndSeparators) {
  TempDir dir;
  // The layout returned by the writer supplies the expected entries, so sector and size are
  // compared along with the name.
  const Layout layout = ImageWriter().file("default.xex", "x").file("DunGame/Config/a.ini", "a").write(dir / "i.iso");
  const DiscImage image = open_image(dir / "i.iso");
  const Entry xex = layout.entries.at("default.xex");
  // Separators before, between and after the parts yield empty parts, which are skipped, even
  // behind a file name.
  for (const char* path : {"default.xex", "/default.xex", "\\default.xex", "DEFAULT.XEX", "//Default.Xex//"}) {
    SCOPED_TRACE(path);
    auto found = image.find(path);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, xex);
  }
  EXPECT_EQ(image.find("dungame\\CONFIG/A.INI").value(), layout.entries.at("DunGame/Config/a.ini"));
  // Going through a file is "not found" and not an error. The names one letter short and one
  // letter long catch a comparison that accepts prefixes.
  for (const char* path : {"default.xex/x", "default.xe", "default.xexx", "DunGame/a.ini", "nothing"}) {
    SCOPED_TRACE(path);
    auto found = image.find(path);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_value());
  }
  // Paths without a single non-empty part give back the root entry itself.
  for (const char* path : {"", "/", "\\//"}) EXPECT_EQ(image.find(path).value(), image.root());
}

TEST(DiscImage, NamesThatAreNotUtf8AreListedWithReplacementCharacters) {
  TempDir dir;
  ImageWriter().raw_entry("", "bad\xFFname", 40, 0, false).write(dir / "i.iso");
  const DiscImage image = open_image(dir / "i.iso");
  EXPECT_EQ(names(image.list(image.root()).value()), std::vector<std::string>{"bad\uFFFDname"});
  // Lookup compares with the converted name, so the raw byte no longer matches, while the
  // replacement character does and the ASCII letters around it still ignore case.
  EXPECT_FALSE(image.find("bad\xFFname").value().has_value());
  EXPECT_TRUE(image.find("BAD\uFFFDNAME").value().has_value());
}

TEST(ParseTable, WalksTheTreeInOrder) {
  // Nodes stored out of order: root "m" at 0, left "c" at 20 with right "f" at 8,
  // right "x" at 12.
  const auto table = TableBuilder()
                         .at(0, {.left = 20, .right = 12, .sector = 1, .size = 2, .name = "m"})
                         .at(20, {.right = 8, .name = "c"})
                         .at(8, {.sector = 5, .size = 0x12345678, .attributes = kDir, .name = "f"})
                         .at(12, {.name = "x"})
                         .bytes();
  auto entries = parse_table(table);
  ASSERT_TRUE(entries) << entries.error().message;
  // The walk goes from m to its left child c and emits c, then c's right child f, then m, and
  // finally m's right child x.
  EXPECT_EQ(names(*entries), (std::vector<std::string>{"c", "f", "m", "x"}));
  EXPECT_EQ((*entries)[1], (Entry{"f", 5, 0x12345678, true}));
  EXPECT_EQ((*entries)[2], (Entry{"m", 1, 2, false}));
}

TEST(ParseTable, DamagedTablesGiveTheirReason) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> table;
    const char* message;
  };
  // The limits in numbers: an 11-byte name needs 14 + 11 = 25 bytes but the table has 20; right
  // link 4 is byte 16, where a 14-byte header would end at 30 of 20. The shared child is no loop,
  // yet it is refused with the same message, because a position may be reached once in the whole
  // walk, whichever parent leads to it.
  const Case cases[] = {
      {"empty", {}, "damaged disc image: an entry lies past its table"},
      {"13 bytes", std::vector<std::uint8_t>(13), "damaged disc image: an entry lies past its table"},
      {"name past the end", TableBuilder().at(0, {.name = "default.xex"}).resize(20).bytes(),
       "damaged disc image: a name lies past its table"},
      {"left link past the end", TableBuilder().at(0, {.left = 100, .name = "a"}).bytes(),
       "damaged disc image: an entry lies past its table"},
      {"right link into the last bytes", TableBuilder().at(0, {.right = 4, .name = "a"}).resize(20).bytes(),
       "damaged disc image: an entry lies past its table"},
      {"left link to itself",
       TableBuilder().at(0, {.left = 8, .name = "a"}).at(8, {.left = 8, .name = "b"}).bytes(),
       "damaged disc image: a directory table links back to itself"},
      {"right link to itself",
       TableBuilder().at(0, {.right = 8, .name = "a"}).at(8, {.right = 8, .name = "b"}).bytes(),
       "damaged disc image: a directory table links back to itself"},
      {"two parents share a child",
       TableBuilder()
           .at(0, {.left = 8, .right = 16, .name = "m"})
           .at(8, {.right = 24, .name = "c"})
           .at(16, {.left = 24, .name = "x"})
           .at(24, {.name = "f"})
           .bytes(),
       "damaged disc image: a directory table links back to itself"},
      {"a longer loop",
       TableBuilder().at(0, {.left = 8, .name = "a"}).at(8, {.right = 16, .name = "b"}).at(16, {.left = 8, .name = "c"}).bytes(),
       "damaged disc image: a directory table links back to itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto entries = parse_table(c.table);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().kind, ErrorKind::invalid_data);
    EXPECT_EQ(entries.error().message, c.message);
  }
}

// Each case damages a writer with `build`, and `run` performs the one operation that must fail and
// returns its error.
TEST(DiscImage, DamagedImagesGiveTheirReason) {
  struct Case {
    const char* what;
    std::function<void(ImageWriter&)> build;
    std::function<IoError(const DiscImage&)> run;
    const char* message;
  };
  const auto find_error = [](std::string path) {
    // Captures the path by value, since the returned function is called long after the helper's
    // parameter is gone.
    return [path](const DiscImage& image) {
      auto r = image.find(path);
      if (r) throw std::runtime_error("find succeeded: " + path);
      return r.error();
    };
  };
  const auto open_error = [](std::string path) {
    return [path](const DiscImage& image) {
      // value() throws if the lookup itself fails, so the error returned can only come from
      // open_file().
      auto entry = image.find(path).value().value();
      auto r = image.open_file(entry);
      if (r) throw std::runtime_error("open_file succeeded: " + path);
      return r.error();
    };
  };
  const auto list_error = [](std::string path) {
    return [path](const DiscImage& image) {
      // As above, the lookup has to succeed, which leaves list() as the source of the error.
      auto r = image.list(image.find(path).value().value());
      if (r) throw std::runtime_error("list succeeded: " + path);
      return r.error();
    };
  };
  // Sector 34 is the first after a one-sector root table and here also the end of the image, so
  // "long.bin" starts at the limit and runs past it. "big" is one byte over the 32 MiB cap, and
  // gets that message because the cap is tested before the image bounds. The root has no name,
  // hence the double space in two of the messages.
  const Case cases[] = {
      {"file past the end", [](ImageWriter& w) { w.raw_entry("", "far.bin", 0x100000, 16, false); },
       open_error("far.bin"), "damaged disc image: far.bin lies past the end of the image"},
      {"file running past the end", [](ImageWriter& w) { w.raw_entry("", "long.bin", 34, 0xFFFFFFFF, false); },
       open_error("long.bin"), "damaged disc image: long.bin lies past the end of the image"},
      {"folder past the end", [](ImageWriter& w) { w.raw_entry("", "far", 0xFFFFFFFF, 64, true); },
       find_error("far/default.xex"), "damaged disc image: far lies past the end of the image"},
      {"root past the end", [](ImageWriter& w) { w.descriptor_root(0x7FFFFFFF, 64); },
       find_error("default.xex"), "damaged disc image:  lies past the end of the image"},
      {"folder too large", [](ImageWriter& w) { w.raw_entry("", "big", 34, 0x2000001, true); },
       find_error("big/x"), "damaged disc image: a directory table is too large"},
      {"list a file", [](ImageWriter& w) { w.file("default.xex", "x"); }, list_error("default.xex"),
       "damaged disc image: default.xex is not a directory"},
      {"open a folder", [](ImageWriter& w) { w.folder("DunGame/Movies"); }, open_error("dungame"),
       "damaged disc image: DunGame is a directory"},
      {"open the root", [](ImageWriter& w) { w.file("a", "a"); }, open_error(""),
       "damaged disc image:  is a directory"},
      {"truncated table", [](ImageWriter& w) { w.raw_table("", std::vector<std::uint8_t>(13)); },
       find_error("default.xex"), "damaged disc image: an entry lies past its table"},
      {"looping table inside a folder",
       [](ImageWriter& w) {
         // The file only brings the folder into being; the raw table replaces its entries. Entry
         // "b" at position 4 links to itself, and the lookup fails although "b" exists, because a
         // table is parsed completely before it is searched.
         w.file("DunGame/x", "").raw_table("DunGame", TableBuilder().at(0, {.left = 4, .name = "a"}).at(4, {.left = 4, .name = "b"}).bytes());
       },
       find_error("DunGame/b"), "damaged disc image: a directory table links back to itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ImageWriter writer;
    c.build(writer);
    writer.write(dir / "i.iso");
    // Opening succeeds in all cases: it reads only the descriptor and doesn't check the root table
    // it names.
    const DiscImage image = open_image(dir / "i.iso");
    const IoError error = c.run(image);
    EXPECT_EQ(error.kind, ErrorKind::invalid_data);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(DiscImage, ListsAFolderOfExactlyTheLargestSize) {
  TempDir dir;
  // A zero-filled table of 32 MiB holds one entry with an empty name.
  ImageWriter().raw_entry("", "big", 40, 0x2000000, true).write(dir / "i.iso");
  // The raw entry reserves no space, so the file is extended to end exactly where the table does.
  // Size cap and image bounds are thus both met with equality.
  fs::resize_file(dir / "i.iso", 40 * 2048 + 0x2000000);
  const DiscImage image = open_image(dir / "i.iso");
  auto entries = image.list(image.find("big").value().value());
  ASSERT_TRUE(entries) << entries.error().message;
  // Both links of the zero entry are 0, so the walk stops after it and the remaining zeros are not
  // read as entries.
  EXPECT_EQ(*entries, (std::vector<Entry>{{"", 0, 0, false}}));
}

TEST(DiscImage, FolderLinkingToItsOwnTableEndsWithThePath) {
  TempDir dir;
  // The root's only entry is a folder whose table is the root table again.
  const auto table = TableBuilder().at(0, {.sector = ImageWriter::kRootSector, .size = 16, .attributes = kDir, .name = "a"}).resize(16).bytes();
  // The 15-byte entry is padded to 16, the size that the entry itself states, so it describes
  // precisely the root table at sector 33.
  ImageWriter().raw_table("", table).write(dir / "i.iso");
  const DiscImage image = open_image(dir / "i.iso");
  auto found = image.find("a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->value().name, "a");
  // The lookup goes round the loop three times and then finds no "b", so the result is an ordinary
  // miss.
  EXPECT_FALSE(image.find("a/a/a/b").value().has_value());
}

// The reader keeps the image size from opening, so its bounds checks still pass after the cut, and
// it is the reads themselves that meet the missing bytes.
TEST(DiscImage, ImageCutShortAfterOpeningEndsStreamsAndFailsTableReads) {
  TempDir dir;
  const std::string data = pattern_bytes(3, 10'000);
  ImageWriter().file("DunGame/data.bin", data).write(dir / "i.iso");
  const DiscImage image = open_image(dir / "i.iso");
  const Entry folder = image.find("DunGame").value().value();
  const Entry file = image.find("DunGame/data.bin").value().value();
  auto reader = image.open_file(file);
  ASSERT_TRUE(reader);

  // Leaves 5,000 of the file's 10,000 bytes: the reads return 4096, then 904, then 0.
  fs::resize_file(dir / "i.iso", image.base() + std::uint64_t{file.sector} * kSectorSize + 5000);
  std::string got;
  std::vector<std::uint8_t> buf(4096);
  for (auto n = reader->read(buf); n && *n > 0; n = reader->read(buf))
    got.append(reinterpret_cast<const char*>(buf.data()), *n);
  EXPECT_EQ(got, data.substr(0, 5000));

  // Leaves 4 of the 24 bytes of the folder's table. A short table is an error, unlike a short
  // file, because its entries can't be decoded from a part.
  fs::resize_file(dir / "i.iso", std::uint64_t{folder.sector} * kSectorSize + 4);
  auto entries = image.list(folder);
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().kind, ErrorKind::unexpected_eof);
}

// Both readers use the image's single descriptor, so reading in turns would mix up the contents if
// either relied on the file's own position.
TEST(DiscImage, StreamsShareNoPosition) {
  TempDir dir;
  ImageWriter().file("a", pattern_bytes(1, 5000)).file("b", pattern_bytes(2, 5000)).write(dir / "i.iso");
  const DiscImage image = open_image(dir / "i.iso");
  auto a = image.open_file(image.find("a").value().value()).value();
  auto b = image.open_file(image.find("b").value().value()).value();
  std::string got_a, got_b;
  // 5,000 is no multiple of 777: six full reads give 4,662 bytes and the seventh the last 338, so
  // remaining() has to reach 0 after a short read.
  std::vector<std::uint8_t> buf(777);
  while (a.remaining() > 0 || b.remaining() > 0) {
    for (auto [reader, out] : {std::pair{&a, &got_a}, std::pair{&b, &got_b}}) {
      const std::size_t n = reader->read(buf).value();
      out->append(reinterpret_cast<const char*>(buf.data()), n);
    }
  }
  EXPECT_EQ(got_a, pattern_bytes(1, 5000));
  EXPECT_EQ(got_b, pattern_bytes(2, 5000));
}

}  // namespace
