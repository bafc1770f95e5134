/*
 * Checks how an installation's identity is created, read back, refused and replaced, and what is
 * derived from it: the public key, challenge signatures and the machine hash. Most cases put a
 * chosen identity.toml into a fresh temporary folder, call load_or_create_identity and then
 * compare both the result and the files left behind. Loading twice is the usual proof that what
 * was returned is also what was stored. The base64 cases stand apart and need no folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/testing/file_size_limit.h"
#include "vastrel/tests/helpers.h"

namespace tolva::vastrel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// before the code under test opens it. Binary mode keeps deliberately odd bytes as given.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// fails when the file is missing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// These 64 hex digits are 32 bytes. The key test expects the public key belonging to exactly this
// seed, so the two must change together.
const std::string kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";  // RFC 8032, test 1

// Values go in unescaped, so a case can hold malformed ones. `extra` follows the three members at
// the top level: a repeated member there is a true duplicate, and a table header there cannot
// swallow the required members.
std::string file_with(std::string xuid, std::string machine, std::string seed, std::string extra = "") {
  return "xuid = \"" + xuid + "\"\nmachine_id = \"" + machine + "\"\nkey_seed = \"" + seed + "\"\n" + extra;
}

TEST(IdentityFile, IsCreatedOwnerOnlyWithItsCommentAndReadsBackTheSame) {
  TempDir d;
  auto made = load_or_create_identity(d / "saves" / "deep");
  ASSERT_TRUE(made) << made.error();
  const auto file = d / "saves" / "deep" / "identity.toml";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask leaves the nine permission bits, so 0600 means the owner reads and writes and nobody
  // else has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto text = read_file(file);
  EXPECT_TRUE(text.starts_with("# This installation's identity for playing with other people. Keep it with the "
                               "saves;\n# deleting it gives the next start a new one.\nxuid = \"E000"))
      << text;
  // Two comment lines and three members, each ended by a newline, make five.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_TRUE(valid(*made));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "nothing temporary is left beside it";
  auto again = load_or_create_identity(d / "saves" / "deep");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *made);
  EXPECT_EQ(read_file(file), text);
  // A second folder must get its own seed: the identity belongs to the folder, not to the process
  // or the computer.
  auto other = load_or_create_identity(d / "elsewhere");
  EXPECT_NE(other->key_seed, made->key_seed);
}

// Covers the edges of what is accepted. Leading zeros are harmless because the value still fits 64
// bits, FFFFFFFFFFFC is the highest low part, and a first byte of fe (binary 11111110) has the
// local bit set and the multicast bit clear. The file must keep its exact text, so loading may not
// rewrite it in a normal form.
TEST(IdentityFile, AcceptsEitherCaseAndExtraMembers) {
  const std::string cases[] = {
      file_with("e000123456789abc", "020000000001", kSeed),
      file_with("E000123456789ABC", "02AABBCCDDEE", "9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60"),
      file_with("+E000123456789ABC", "020000000001", kSeed),
      file_with("0000E000123456789ABC", "020000000001", kSeed),
      file_with("E000FFFFFFFFFFFC", "fe0000000001", kSeed, "name = \"mine\"\n[more]\nx = 1\n"),
  };
  for (const auto& text : cases) {
    TempDir d;
    write_file(d / "identity.toml", text);
    auto id = load_or_create_identity(d.path());
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(id->xuid >> 48, 0xE000u) << text;
    EXPECT_EQ(read_file(d / "identity.toml"), text);
    EXPECT_FALSE(fs::exists(d / "identity.toml.bad")) << text;
  }
}

// Each text breaks one rule, so a case fails by itself when that check is lost. FFFFFFFFFFFD is
// one past the highest low part. The seed ending in \xc3\xa9 is still 64 bytes long, so a length
// check alone would let it through. For the address, 03 has the multicast bit set and 00 lacks the
// local bit.
TEST(IdentityFile, SetsADamagedFileAsideAndMakesANewOne) {
  const std::string cases[] = {
      file_with("D000123456789ABC", "020000000001", kSeed),   // top bits
      file_with("E000FFFFFFFFFFFD", "020000000001", kSeed),   // low bits too high
      file_with("E000123456789ABC", "030000000001", kSeed),   // multicast address
      file_with("E000123456789ABC", "000000000001", kSeed),   // not locally administered
      file_with("E000123456789ABC", "020000000001", kSeed.substr(1)),
      file_with("E000123456789ABC", "020000000001", kSeed + "0"),
      file_with("E000123456789ABC", "020000000001", kSeed.substr(2) + "\xc3\xa9"),
      file_with("1E000123456789ABC", "020000000001", kSeed),  // more than 64 bits
      file_with("E000123456789ABC", "0200000000", kSeed),
      file_with("", "020000000001", kSeed),
      "xuid = \"E000123456789ABC\"\nmachine_id = \"020000000001\"\n",
      "xuid = 5\nmachine_id = \"020000000001\"\nkey_seed = \"" + kSeed + "\"\n",
      file_with("E000123456789ABC", "020000000001", kSeed, "xuid = \"E000123456789ABC\"\n"),  // given twice
      "not toml at all = = =",
  };
  for (const auto& text : cases) {
    TempDir d;
    // An older .bad file is already there, so setting the damaged one aside has to replace it
    // instead of failing.
    write_file(d / "identity.toml.bad", "an older one");
    write_file(d / "identity.toml", text);
    auto id = load_or_create_identity(d.path());
    ASSERT_TRUE(id) << text;
    EXPECT_TRUE(valid(*id));
    EXPECT_EQ(read_file(d / "identity.toml.bad"), text);
    EXPECT_NE(read_file(d / "identity.toml"), text);
    // Loading again must give the same identity, which shows that the replacement was stored and
    // is itself acceptable.
    EXPECT_EQ(*load_or_create_identity(d.path()), *id) << text;
  }
}

// The three members are valid and only the trailing comment holds bytes that are not UTF-8. This
// must count as unreadable, not damaged: replacing the file would throw away an identity that is
// still there.
TEST(IdentityFile, LeavesAFileItCannotReadAlone) {
  TempDir d;
  write_file(d / "identity.toml", file_with("E000123456789ABC", "020000000001", kSeed) + "# \xff\xfe\n");
  // The second round shows that the first failure changed nothing that would let a later start
  // succeed with a new identity.
  for (int i = 0; i < 2; ++i) {
    auto id = load_or_create_identity(d.path());
    ASSERT_FALSE(id);
    EXPECT_TRUE(id.error().starts_with("Cannot read " + (d / "identity.toml").string() + ": ")) << id.error();
  }
  EXPECT_FALSE(fs::exists(d / "identity.toml.bad"));

  TempDir e;
  fs::create_directories(e / "identity.toml");  // a folder in the way
  auto folder = load_or_create_identity(e.path());
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("Cannot read ")) << folder.error();
}

TEST(IdentityFile, ReportsAFailingRandomSourceAndAnUnwritableFolder) {
  TempDir d;
  auto none = load_or_create_identity(d.path(), [](std::span<std::uint8_t>) { return false; });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No random numbers from the system");
  EXPECT_FALSE(fs::exists(d / "identity.toml"));

  std::expected<Identity, std::string> blocked;
  {
    // The limit lasts only for this block, so the checks and file writes that follow run without
    // it.
    common::testing::FileSizeLimit full_disk(8);
    blocked = load_or_create_identity(d.path());
  }
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Cannot write " + (d / "identity.toml").string() + ": ")) << blocked.error();
  EXPECT_FALSE(fs::exists(d / "identity.toml"));

  // A damaged file that cannot be set aside stays in place.
  TempDir e;
  write_file(e / "identity.toml", "damaged");
  // A non-empty folder holds the .bad name, so a rename cannot put a file there and a plain remove
  // cannot clear it.
  fs::create_directories(e / "identity.toml.bad" / "full");
  auto kept = load_or_create_identity(e.path());
  ASSERT_FALSE(kept);
  // The error names identity.toml, the file that could not be replaced, not the .bad name that was
  // in the way.
  EXPECT_TRUE(kept.error().starts_with("Cannot write " + (e / "identity.toml").string() + ": ")) << kept.error();
  EXPECT_EQ(read_file(e / "identity.toml"), "damaged");
}

TEST(IdentityFile, DrawsAgainUntilThePlayerNumberFits) {
  // The first draw's low 48 bits are all ones, past the highest number.
  int draws = 0;
  auto random = [&](std::span<std::uint8_t> out) {
    // `draws` counts calls, not bytes: the first call fills its whole span with FF and later ones
    // with 11.
    std::fill(out.begin(), out.end(), draws++ == 0 ? 0xFF : 0x11);
    return true;
  };
  TempDir d;
  auto id = load_or_create_identity(d.path(), random);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->xuid, 0xE000111111111111ull);
  // The first byte shows the address bits being forced: 0x11 with the local bit 0x02 set and the
  // multicast bit 0x01 cleared is 0x12. The other five bytes stay as drawn.
  EXPECT_EQ(id->machine_id, (std::array<std::uint8_t, 6>{0x12, 0x11, 0x11, 0x11, 0x11, 0x11}));
  EXPECT_TRUE(read_file(d / "identity.toml").find("xuid = \"E000111111111111\"\nmachine_id = \"121111111111\"\n") !=
              std::string::npos);
}

// The link sits at the temporary name and points at another file. Writing through it would
// overwrite that file, and renaming the link into place would leave identity.toml a link, so both
// outcomes are checked.
TEST(IdentityFile, NeverWritesThroughAPlantedTemporaryLink) {
  TempDir d;
  write_file(d / "elsewhere", "keep me");
  fs::create_symlink(d / "elsewhere", d / "identity.toml.tmp");
  auto id = load_or_create_identity(d.path());
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(read_file(d / "elsewhere"), "keep me");
  EXPECT_FALSE(fs::is_symlink(d / "identity.toml"));
  EXPECT_EQ(*load_or_create_identity(d.path()), *id);
}

TEST(IdentityFile, GivesOneIdentityToCallersThatCreateItTogether) {
  TempDir d;
  // Sized before the threads start, so each one writes its own element without a lock and no
  // reallocation moves it. The results are compared only after the joins.
  std::vector<Identity> got(8);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&] { g = *load_or_create_identity(d.path()); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got.front());
}

TEST(IdentityKey, DerivesTheRfcPublicKeyAndSignsWithTheContextLabel) {
  TempDir d;
  write_file(d / "identity.toml", file_with("E000123456789ABC", "020000000001", kSeed));
  auto id = *load_or_create_identity(d.path());
  auto key = id.public_key();
  ASSERT_TRUE(key);
  std::vector<std::uint8_t> want{0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                                 0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                                 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
  EXPECT_EQ(*key, common::base64_encode(want));
  std::vector<std::uint8_t> challenge(32, 7);
  auto sig = id.sign_challenge(challenge);
  ASSERT_TRUE(sig);
  // An Ed25519 signature is 64 bytes, and base64 turns each started group of three into four
  // characters: 22 groups, 88 characters.
  EXPECT_EQ(sig->size(), 88u);
  EXPECT_TRUE(verify_signature(*key, common::base64_encode(challenge), *sig));
  EXPECT_EQ(*id.sign_challenge(challenge), *sig);  // deterministic
  // One changed byte must break the signature, which shows that it covers the challenge.
  challenge[0] = 8;
  EXPECT_FALSE(verify_signature(*key, common::base64_encode(challenge), *sig));
}

// Each byte string may have one spelling only. "Zg==" and "Zh==" both begin with the bits of 'f',
// but 'h' leaves 0001 in the four unused bits where 'g' leaves 0000, so only the first is
// accepted. Empty text is valid and gives no bytes, which differs from nullopt.
TEST(Base64, ReadsOnlyCanonicalPaddedText) {
  struct Case {
    std::string text;
    std::optional<std::vector<std::uint8_t>> want;
  };
  const Case cases[] = {
      {"", std::vector<std::uint8_t>{}},
      {"Zg==", std::vector<std::uint8_t>{'f'}},
      {"Zm8=", std::vector<std::uint8_t>{'f', 'o'}},
      {"Zm9v", std::vector<std::uint8_t>{'f', 'o', 'o'}},
      {"+/8=", std::vector<std::uint8_t>{0xfb, 0xff}},
      {"Zh==", std::nullopt},  // bits left over
      {"Zm9=", std::nullopt},
      {"Zg", std::nullopt},
      {"Zg=", std::nullopt},
      {"Z===", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"-_8=", std::nullopt},  // the URL alphabet
      {"Zm9v\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(common::base64_decode(c.text), c.want) << c.text;
  // Encoding runs only for the accepted texts and must give back the same spelling.
  for (const auto& c : cases) {
    if (!c.want) continue;
    EXPECT_EQ(common::base64_encode(*c.want), c.text);
  }
}

TEST(MachineHash, NamesTheComputerWithoutItsIdentifier) {
  TempDir d;
  write_file(d / "id" / "identity.toml", file_with("E000123456789ABC", "02a0b0c0d0e0", kSeed));
  auto id = *load_or_create_identity(d / "id");
  // Each call builds a new root that is gone when it returns, so equal results also show that the
  // root's path has no part in the hash.
  auto hash = [&](std::optional<std::string> etc, std::optional<std::string> dbus) {
    TempDir root;
    if (etc) write_file(root / "etc/machine-id", *etc);
    if (dbus) write_file(root / "var/lib/dbus/machine-id", *dbus);
    return machine_hash(id, root.path());
  };
  auto plain = hash("0123456789abcdef0123456789abcdef\n", std::nullopt);
  // 44 characters is the padded base64 length of 32 bytes.
  EXPECT_EQ(plain.size(), 44u);
  EXPECT_EQ(plain.find("0123456789abcdef"), std::string::npos);
  // Surrounding blanks and letter case must not change the hash, while the last digit going from f
  // to e below must.
  EXPECT_EQ(hash("  0123456789ABCDEF0123456789ABCDEF \t\n", std::nullopt), plain);
  EXPECT_EQ(hash(std::nullopt, "0123456789abcdef0123456789abcdef"), plain);
  EXPECT_NE(hash("0123456789abcdef0123456789abcdee", std::nullopt), plain);
  // An empty /etc/machine-id falls back to the identity, not to D-Bus's file.
  auto from_identity = hash(" \n", "0123456789abcdef0123456789abcdef");
  EXPECT_NE(from_identity, plain);
  EXPECT_EQ(from_identity, hash(std::nullopt, std::nullopt));
  // Pins down the fallback: it hashes "identity:" and the machine_id's hex digits just as if that
  // text had been the machine-id file.
  EXPECT_EQ(from_identity, hash("identity:02A0B0C0D0E0", std::nullopt));
}

}  // namespace
}  // namespace tolva::vastrel
