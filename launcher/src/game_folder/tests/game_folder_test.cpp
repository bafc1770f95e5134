/*
 * Runs the folder check, the executable copier, the hasher and the small helpers against files
 * built on the fly in temporary directories. xex_of makes the executables, and registry() lists
 * two of them by their digests, so the expected editions follow from the generated bytes. The
 * check cases lay out files, return the picked path and state the whole expected FolderCheck,
 * which the struct's own equality compares field by field. Expected digests come from the
 * sha256sum command rather than from the hasher under test, so that command and a POSIX shell must
 * be present.
 */
#include "game_folder/game_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "disc_image/testing/image_writer.h"
#include "disc_image/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace tolva::game_folder;
using tolva::disc_image::ErrorKind;
using tolva::disc_image::fixture::FakeXex;
using tolva::disc_image::fixture::ImageWriter;
using tolva::disc_image::fixture::pattern_bytes;
using tolva::disc_image::fixture::TempDir;
using tolva::disc_image::fixture::xex_bytes;
using tolva::versions::Registry;
using S = FolderStatus;

// The same number as registry()'s "4d5307e6" and the "4D5307E6" in the expected results; the three
// must change together.
constexpr std::uint32_t kTitle = 0x4D5307E6;
// SHA-256 of no input, expected as the image digest when the image offset lies past the end of the
// file.
constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so it
// is flushed and closed when the statement ends and the next step sees the whole file.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads in binary so that comparisons are byte exact; a file that cannot be opened gives an empty
// string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The digest as the system's own tool computes it.
std::string sha256sum(const std::string& bytes) {
  TempDir dir;
  write_file(dir / "bytes", bytes);
  // The single quotes keep a temporary path with spaces in it as one shell argument.
  const std::string command = "sha256sum '" + (dir / "bytes").string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run sha256sum");
  // Holds 64 hex digits and a terminating zero, which lets the array be returned as a string.
  char digest[65] = {};
  // The tool prints the digest first and the file name after it, so the first 64 characters are
  // all that is needed.
  const std::size_t n = std::fread(digest, 1, 64, pipe);
  ::pclose(pipe);
  // popen succeeds once the shell starts, even if the command is not found; the short read is what
  // reveals that.
  if (n != 64) throw std::runtime_error("sha256sum gave no digest");
  return digest;
}

// The inner cast is needed because std::toupper is undefined for a negative char other than EOF,
// which bytes above 0x7F can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The image data starts at 0x1000, which is why the expected image digests are taken over
// substr(0x1000). The media id is also handed to pattern_bytes along with the size.
std::string xex_of(std::uint32_t title, std::uint32_t media, std::size_t image_size = 5000) {
  return xex_bytes({.title_id = title, .media_id = media, .image_offset = 0x1000, .image = pattern_bytes(media, image_size)});
}

// The first two are the registered editions. kUnknown has the right title but is not registered,
// and kOtherGame differs in the title id already.
const std::string kWorld = xex_of(kTitle, 0x11111111);
const std::string kSpain = xex_of(kTitle, 0x22222222);
const std::string kUnknown = xex_of(kTitle, 0x33333333);
const std::string kOtherGame = xex_of(0x41560001, 0x44444444);

// Lower-case title id and an upper-case digest: both compare ignoring case.
Registry registry() {
  // Every call runs sha256sum twice, so the tests build the registry once and share it among their
  // cases.
  return {.title_id = "4d5307e6",
          .versions = {{.id = "world", .name = "World", .media_id = "11111111", .xex_sha256 = upper(sha256sum(kWorld))},
                       {.id = "spain", .name = "España", .media_id = "22222222", .xex_sha256 = sha256sum(kSpain)}}};
}

// Leaves both digests empty on purpose: since whole structs are compared, a recognised edition has
// to come back without them.
FolderCheck ok(const fs::path& folder, const char* id, const char* name, std::uint32_t media,
               std::vector<std::string> languages = {}) {
  // Eight digits and the terminating zero; %08X pads, so a small id such as 7 would become
  // "00000007".
  char media_id[9];
  std::snprintf(media_id, sizeof media_id, "%08X", media);
  return {.status = S::ok, .folder = folder.string(), .title_id = "4D5307E6", .media_id = media_id,
          .version_id = id, .version_name = name, .languages = std::move(languages)};
}

// Expects every field but status and folder to be empty, so nothing learned before the failure may
// remain in the result.
FolderCheck only(S status, const fs::path& folder) { return {.status = status, .folder = folder.string()}; }

TEST(CheckFolder, GivesEachStatusForGeneratedFolders) {
  struct Case {
    const char* what;
    // Lays out the files under the folder given and returns the picked path and the answer.
    std::function<std::pair<fs::path, FolderCheck>(const fs::path&)> make;
  };
  const Case cases[] = {
      {"the game folder itself, even with a game below",
       [](const fs::path& d) {
         // Both the picked folder and a/ hold an executable. The answer must be "world" from the
         // folder itself, not "spain" from the subfolder.
         write_file(d / "default.xex", kWorld);
         // An empty bundle is enough, because the language is taken from the file's name.
         write_file(d / "DunGame/CookedXbox360/Coalesced_INT.bin", "");
         write_file(d / "a/default.xex", kSpain);
         return std::pair{d, ok(d, "world", "World", 0x11111111, {"INT"})};
       }},
      {"the first subfolder by name",
       [](const fs::path& d) {
         // b is created before a, so an answer in creation order would be World; going by name
         // gives a and therefore Spain.
         write_file(d / "b/default.xex", kWorld);
         write_file(d / "a/default.xex", kSpain);
         // Sorts before a but holds no executable, so the search has to move on instead of
         // stopping at the first subfolder.
         write_file(d / "0-no-game/readme.txt", "");
         return std::pair{d, ok(d / "a", "spain", "España", 0x22222222)};
       }},
      {"a subfolder reached through a link",
       [](const fs::path& d) {
         write_file(d / "real/default.xex", kWorld);
         fs::create_directories(d / "picked");
         // Only the link lies in the picked folder. The reported folder keeps the link's path and
         // is not resolved to real/.
         fs::create_directory_symlink(d / "real", d / "picked/game");
         return std::pair{d / "picked", ok(d / "picked/game", "world", "World", 0x11111111)};
       }},
      {"a folder name that is not UTF-8",
       [](const fs::path& d) {
         // A lone 0xE9 byte is not valid UTF-8, and the reported folder has U+FFFD in its place.
         // nlohmann's dump throws on invalid UTF-8 by default, so the raw byte could not be
         // written as JSON.
         write_file(d / "caf\xE9/default.xex", kWorld);
         return std::pair{d, ok(d.string() + "/caf\uFFFD", "world", "World", 0x11111111)};
       }},
      {"two levels down",
       [](const fs::path& d) {
         // The search goes one level down and no further; the folder reported is then the picked
         // one.
         write_file(d / "a/b/default.xex", kWorld);
         return std::pair{d, only(S::missing_xex, d)};
       }},
      {"a folder named default.xex",
       [](const fs::path& d) {
         // The name matches but it is a directory, which counts as no executable rather than an
         // invalid one.
         fs::create_directories(d / "default.xex");
         return std::pair{d, only(S::missing_xex, d)};
       }},
      {"a path that does not exist",
       [](const fs::path& d) { return std::pair{d / "missing", only(S::not_a_directory, d / "missing")}; }},
      {"a text file",
       [](const fs::path& d) {
         // An existing file is judged as a disc image, so the answer is not not_a_directory, which
         // the missing path above gets.
         write_file(d / "notes.txt", "not an image\n");
         return std::pair{d / "notes.txt", only(S::not_a_disc_image, d / "notes.txt")};
       }},
      {"an executable of 23 bytes",
       [](const fs::path& d) {
         // One byte less than the 24 that come before the entry table, so the entry count in bytes
         // 20 to 23 is cut.
         write_file(d / "default.xex", kWorld.substr(0, 23));
         return std::pair{d, only(S::invalid_xex, d)};
       }},
      {"an executable without the magic",
       [](const fs::path& d) {
         write_file(d / "default.xex", "XEX1" + kWorld.substr(4));
         return std::pair{d, only(S::invalid_xex, d)};
       }},
      {"execution information past the first MiB",
       [](const fs::path& d) {
         // The image data alone is 0x100000 bytes, so the offset is not simply beyond a small
         // file; the limit on how much is read as header makes it unusable.
         write_file(d / "default.xex", xex_bytes({.title_id = kTitle, .execution_info_offset = 0x100000,
                                                  .image = pattern_bytes(1, 0x100000)}));
         return std::pair{d, only(S::invalid_xex, d)};
       }},
      {"no execution information",
       [](const fs::path& d) {
         write_file(d / "default.xex", xex_bytes({.title_id = kTitle, .execution_info = false,
                                                  .other_entries = {{0x00010001, 0}}}));
         return std::pair{d, only(S::invalid_xex, d)};
       }},
      {"another game",
       [](const fs::path& d) {
         // The title id is reported because it names the other game, while the media id and the
         // digests stay empty.
         write_file(d / "default.xex", kOtherGame);
         return std::pair{d, FolderCheck{.status = S::wrong_game, .folder = d.string(), .title_id = "41560001"}};
       }},
      {"an unknown build",
       [](const fs::path& d) {
         // The title matches but no registered edition does, so the result carries the media id
         // and both digests to identify the build.
         write_file(d / "default.xex", kUnknown);
         return std::pair{d, FolderCheck{.status = S::unsupported_version, .folder = d.string(), .title_id = "4D5307E6",
                                         .media_id = "33333333", .xex_sha256 = sha256sum(kUnknown),
                                         .image_sha256 = sha256sum(kUnknown.substr(0x1000))}};
       }},
      {"an image offset past the end",
       [](const fs::path& d) {
         // Only the offset written in the header is absurd. The file still counts as a readable
         // executable of an unknown build, and with no bytes after the offset its image digest is
         // that of empty input.
         const std::string xex = xex_bytes({.title_id = kTitle, .media_id = 7, .header_image_offset = 0x7FFFFFFF});
         write_file(d / "default.xex", xex);
         return std::pair{d, FolderCheck{.status = S::unsupported_version, .folder = d.string(), .title_id = "4D5307E6",
                                         .media_id = "00000007", .xex_sha256 = sha256sum(xex),
                                         .image_sha256 = kEmptySha256}};
       }},
      {"an image with an upper-case executable name",
       [](const fs::path& d) {
         // Names inside an image match without regard to case. The codes come back upper-cased and
         // sorted, so "fra" is listed as FRA before INT, and the folder field holds the image's
         // own path.
         ImageWriter(0xFB20)
             .file("DEFAULT.XEX", kWorld)
             .file("DunGame/CookedXbox360/Coalesced_INT.bin", "")
             .file("DunGame/CookedXbox360/Coalesced_fra.bin", "")
             .write(d / "game.iso");
         return std::pair{d / "game.iso", ok(d / "game.iso", "world", "World", 0x11111111, {"FRA", "INT"})};
       }},
      {"an image reached through a link",
       [](const fs::path& d) {
         ImageWriter(0).file("default.xex", kSpain).write(d / "game.iso");
         fs::create_symlink(d / "game.iso", d / "link.iso");
         return std::pair{d / "link.iso", ok(d / "link.iso", "spain", "España", 0x22222222)};
       }},
      {"an image of an unknown build",
       [](const fs::path& d) {
         ImageWriter(0x20600).file("default.xex", kUnknown).write(d / "game.iso");
         return std::pair{d / "game.iso",
                          FolderCheck{.status = S::unsupported_version, .folder = (d / "game.iso").string(),
                                      .title_id = "4D5307E6", .media_id = "33333333",
                                      .xex_sha256 = sha256sum(kUnknown), .image_sha256 = sha256sum(kUnknown.substr(0x1000))}};
       }},
      {"an image whose executable is a folder",
       [](const fs::path& d) {
         ImageWriter(0).folder("default.xex").write(d / "game.iso");
         return std::pair{d / "game.iso", only(S::missing_xex_in_image, d / "game.iso")};
       }},
      {"an image without an executable",
       [](const fs::path& d) {
         // Unlike a picked folder, an image is searched in its root only, so an executable one
         // folder down counts as missing.
         ImageWriter(0).file("DunGame/default.xex", kWorld).write(d / "game.iso");
         return std::pair{d / "game.iso", only(S::missing_xex_in_image, d / "game.iso")};
       }},
      {"an image with a damaged root table",
       [](const fs::path& d) {
         // A root table that cannot be read makes the whole file not a disc image, instead of one
         // that lacks the executable.
         ImageWriter(0).raw_table("", std::vector<std::uint8_t>(13)).write(d / "game.iso");
         return std::pair{d / "game.iso", only(S::not_a_disc_image, d / "game.iso")};
       }},
      {"an image whose executable lies past its end",
       [](const fs::path& d) {
         // The entry is in the table but its data is not in the file, so the executable counts as
         // present and invalid, not as missing.
         ImageWriter(0).raw_entry("", "default.xex", 0x10000, 100, false).write(d / "game.iso");
         return std::pair{d / "game.iso", only(S::invalid_xex, d / "game.iso")};
       }},
      {"an image of another game",
       [](const fs::path& d) {
         ImageWriter(0).file("default.xex", kOtherGame).write(d / "game.iso");
         return std::pair{d / "game.iso", FolderCheck{.status = S::wrong_game, .folder = (d / "game.iso").string(),
                                                      .title_id = "41560001"}};
       }},
      {"an image with a short executable",
       [](const fs::path& d) {
         ImageWriter(0).file("default.xex", "XEX2").write(d / "game.iso");
         return std::pair{d / "game.iso", only(S::invalid_xex, d / "game.iso")};
       }},
  };
  const Registry known = registry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case keeps one case's files out of the next one's search.
    TempDir dir;
    const auto [picked, want] = c.make(dir.path());
    EXPECT_EQ(check_folder(picked, known), want);
  }
}

TEST(CheckFolder, FindsLanguagesInTheContentFolder) {
  // Only the first two names count: the prefix and the ".bin" suffix must match in case, while the
  // code between them may be in either case.
  const std::vector<std::string> files = {"Coalesced_INT.bin", "Coalesced_fra.bin", "coalesced_ESN.bin",
                                          "Coalesced_POL.BIN", "Startup_INT.xxx"};
  const Registry known = registry();
  {
    TempDir dir;
    write_file(dir / "default.xex", kWorld);
    for (const auto& f : files) write_file(dir / "DunGame/CookedXbox360" / f, "");
    write_file(dir / "DunGame/CookedXbox360/Coalesced_\xFF.bin", "");  // not UTF-8: skipped
    fs::create_directories(dir / "DunGame/CookedXbox360/Coalesced_deu.bin");  // folders count too
    EXPECT_EQ(check_folder(dir.path(), known).languages, (std::vector<std::string>{"DEU", "FRA", "INT"}));
  }
  {
    // The same names inside an image must give the same languages; DEU is absent because that
    // folder was made only on disk above.
    TempDir dir;
    ImageWriter writer(0);
    writer.file("default.xex", kWorld);
    for (const auto& f : files) writer.file("DunGame/CookedXbox360/" + f, "");
    writer.write(dir / "game.iso");
    EXPECT_EQ(check_folder(dir / "game.iso", known).languages, (std::vector<std::string>{"FRA", "INT"}));
  }
  {
    TempDir dir;  // a content folder that is a file gives no languages and changes nothing else
    ImageWriter(0).file("default.xex", kWorld).file("DunGame/CookedXbox360", "x").write(dir / "game.iso");
    EXPECT_EQ(check_folder(dir / "game.iso", known), ok(dir / "game.iso", "world", "World", 0x11111111));
  }
}

TEST(CheckFolder, DigestsALargeExecutableLikeSha256sum) {
  // Several MiB, so the header cap and many digest pieces come into play.
  const std::string xex = xex_bytes({.title_id = kTitle, .media_id = 9, .image_offset = 0x3000,
                                     .image = pattern_bytes(11, 3 * 1024 * 1024 + 123)});
  // The image offset is 0x3000 here, so the image digest covers everything from that byte on.
  const std::string whole = sha256sum(xex), image = sha256sum(xex.substr(0x3000));
  const Registry known = registry();
  TempDir dir;
  write_file(dir / "folder/default.xex", xex);
  ImageWriter(0x2080000).file("default.xex", xex).write(dir / "game.iso");
  // The same executable, loose and inside an image, must give the same two digests.
  for (const fs::path& picked : {dir / "folder", dir / "game.iso"}) {
    SCOPED_TRACE(picked.string());
    const FolderCheck check = check_folder(picked, known);
    // Media id 9 is not registered, and it is this status that makes the check report digests at
    // all.
    EXPECT_EQ(check.status, S::unsupported_version);
    EXPECT_EQ(check.xex_sha256, whole);
    EXPECT_EQ(check.image_sha256, image);
  }
}

TEST(XexHasher, SplitsAtTheImageOffsetWhateverThePieces) {
  const std::string bytes = pattern_bytes(4, 20'000);
  const std::string whole = sha256sum(bytes);
  // The offsets cover no skip, one byte, both sides of an 8192-byte piece border, one byte left,
  // nothing left and an offset far past the end. With skip 8191 and pieces of 8192, the first
  // piece gives just its last byte to the image digest.
  for (const std::uint64_t skip : {0ull, 1ull, 8191ull, 8192ull, 19'999ull, 20'000ull, 1ull << 40}) {
    // The test on the size is needed because substr throws when the start lies past the end, as it
    // does for 1 << 40.
    const std::string tail = skip < bytes.size() ? bytes.substr(skip) : "";
    const std::string image = sha256sum(tail);
    // Pieces of 8192 split the data into 8192, 8192 and 3616 bytes; 20,000 passes it in one call.
    for (const std::size_t piece : {1ul, 7ul, 8192ul, 20'000ul}) {
      SCOPED_TRACE(std::to_string(skip) + " in pieces of " + std::to_string(piece));
      XexHasher hasher(skip);
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        hasher.write({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
      }
      const auto [w, i] = hasher.finish();
      EXPECT_EQ(hex(w), whole);
      EXPECT_EQ(hex(i), image);
    }
  }
}

// The result keeps the input order and may hold an empty code, as "Coalesced_.bin" shows. Only
// ASCII letters are raised: in the accented name the t becomes T and the two-byte letters stay as
// they are.
TEST(LanguagesOf, TakesCodesOfCoalescedBundles) {
  const std::vector<std::string> names = {"Coalesced_int.bin", "Coalesced_.bin", "Coalesced_.bi", "Coalesced_INT.BIN",
                                          "coalesced_ESN.bin", "xCoalesced_DEU.bin", "Coalesced_ptB.bin",
                                          "Coalesced_\xC3\xA9t\xC3\xA9.bin", "Coalesced_INT.bin.bak"};
  EXPECT_EQ(languages_of(names), (std::vector<std::string>{"INT", "", "PTB", "\xC3\xA9T\xC3\xA9"}));
}

TEST(Hex, WritesTwoLowerCaseDigitsPerByte) {
  // 0x00 and 0x0F show that leading zeros are kept, without which the digits could not be split
  // back into bytes.
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(hex(bytes), "000fa5ff");
  EXPECT_EQ(hex({}), "");
}

TEST(FolderCheck, WritesTheFieldsOfItsStatusInOrder) {
  // Every field is filled, so whatever is absent from the output was left out because of the
  // status and not because it was empty.
  const FolderCheck full{.status = S::ok, .folder = "/g", .title_id = "4D5307E6", .media_id = "11111111",
                         .version_id = "world", .version_name = "World", .languages = {"FRA", "INT"},
                         .xex_sha256 = "aa", .image_sha256 = "bb"};
  const auto json = [](FolderCheck c, S status) {
    c.status = status;
    // ordered_json keeps insertion order, so comparing the text also fixes the order of the
    // fields.
    return nlohmann::ordered_json(c).dump();
  };
  EXPECT_EQ(json(full, S::ok),
            R"({"status":"ok","folder":"/g","titleId":"4D5307E6","mediaId":"11111111","versionId":"world",)"
            R"("versionName":"World","languages":["FRA","INT"]})");
  // Compared with ok, the version id and name give way to the two digests, while the languages
  // stay.
  EXPECT_EQ(json(full, S::unsupported_version),
            R"({"status":"unsupportedVersion","folder":"/g","titleId":"4D5307E6","mediaId":"11111111",)"
            R"("languages":["FRA","INT"],"xexSha256":"aa","imageSha256":"bb"})");
  EXPECT_EQ(json(full, S::wrong_game), R"({"status":"wrongGame","folder":"/g","titleId":"4D5307E6"})");
  // These statuses write the status and folder alone, even though the struct still holds ids,
  // languages and digests.
  const std::pair<S, const char*> plain[] = {{S::not_a_directory, "notADirectory"},
                                             {S::not_a_disc_image, "notADiscImage"},
                                             {S::missing_xex_in_image, "missingXexInImage"},
                                             {S::missing_xex, "missingXex"},
                                             {S::invalid_xex, "invalidXex"}};
  for (const auto& [status, text] : plain)
    EXPECT_EQ(json(full, status), std::string(R"({"status":")") + text + R"(","folder":"/g"})");
}

TEST(CopyXexFromImage, CopiesTheExecutableByteExact) {
  const std::string xex = xex_bytes({.title_id = kTitle, .image = pattern_bytes(5, 2 * 1024 * 1024 + 77)});
  TempDir dir;
  // The mixed-case name shows that the copier, too, finds the executable without regard to case.
  ImageWriter(0xFD90000).file("Default.Xex", xex).file("other.bin", "other").write(dir / "game.iso");
  write_file(dir / "out/default.xex", "an older copy");
  // With this mask a new file asked for with mode 0666 ends up as 0666 & ~027 = 0640, the value
  // checked below. The mask belongs to the whole process, so it is restored before the ASSERT,
  // which may leave the test early.
  const mode_t old_mask = ::umask(027);
  const auto copied = copy_xex_from_image(dir / "game.iso", dir / "out/default.xex");
  ::umask(old_mask);
  ASSERT_TRUE(copied) << copied.error().message;
  EXPECT_EQ(read_file(dir / "out/default.xex"), xex);
  EXPECT_EQ(fs::status(dir / "out/default.xex").permissions(), fs::perms(0640));
  // One entry means that the old copy was replaced and no temporary file stays beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST(CopyXexFromImage, FailuresLeaveTheDestinationAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& image)> make;
    ErrorKind kind;
    std::string message;  // empty: the system's text
  };
  // The kinds separate a failure of the system, a readable image without the executable, and data
  // that is not a valid image.
  const Case cases[] = {
      {"no image", [](const fs::path&) {}, ErrorKind::os, ""},
      {"not an image", [](const fs::path& p) { write_file(p, "text"); }, ErrorKind::invalid_data,
       "not an Xbox 360 disc image"},
      {"no executable", [](const fs::path& p) { ImageWriter(0).file("a.bin", "a").write(p); }, ErrorKind::not_found,
       "the disc image has no default.xex"},
      {"executable is a folder", [](const fs::path& p) { ImageWriter(0).folder("default.xex").write(p); },
       ErrorKind::not_found, "the disc image has no default.xex"},
      {"damaged table", [](const fs::path& p) { ImageWriter(0).raw_table("", {1, 2, 3}).write(p); },
       ErrorKind::invalid_data, "damaged disc image: an entry lies past its table"},
      {"executable past the end",
       [](const fs::path& p) { ImageWriter(0).raw_entry("", "default.xex", 0x100000, 10, false).write(p); },
       ErrorKind::invalid_data, "damaged disc image: default.xex lies past the end of the image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir / "game.iso");
    write_file(dir / "out/default.xex", "an older copy");
    const auto copied = copy_xex_from_image(dir / "game.iso", dir / "out/default.xex");
    // Has to end the test on an unexpected success, since the lines after it read the error.
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().kind, c.kind);
    // The system's wording differs between platforms, so for that case only the kind is checked.
    if (!c.message.empty()) {
      EXPECT_EQ(copied.error().message, c.message);
    }
    // The earlier content must survive every failure, including those found only after the image
    // was opened, and the next check allows no partial file next to it.
    EXPECT_EQ(read_file(dir / "out/default.xex"), "an older copy");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
  }

  TempDir dir;
  ImageWriter(0).file("default.xex", kWorld).write(dir / "game.iso");
  // The image is good here and the destination's folder is absent: the copier does not create it
  // and passes on the system's error code.
  const auto copied = copy_xex_from_image(dir / "game.iso", dir / "missing/default.xex");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
