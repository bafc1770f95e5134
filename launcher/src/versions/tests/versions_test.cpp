/*
 * Tests the registry of known editions: how its TOML text is read and refused, what the shipped
 * and bundled files hold, and whether a game folder is matched to its edition. The paths of the
 * files and of the fixture program come in as TOLVA_ macros set by the build. Parsing tests use
 * short texts written in place, while the last test builds a game folder and runs the real folder
 * check on it.
 */
#include "versions/versions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "disc_image/testing/temp_dir.h"
#include "game_folder/game_folder.h"

namespace tolva::versions {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts with a line break, so it can be appended straight after a [[versions]] header, and ends
// with one, so further keys can follow it.
constexpr const char* kEdition = R"(
id = "world"
name = "World"
media_id = "1A2B3C4D"
xex_sha256 = "ab"
manifest = "runtime/tolva_1A2B3C4D.toml"
)";

TEST(Registry, ParsesTheTitleAndVersionsInFileOrder) {
  // Unknown keys at the top, inside an edition and in a table of their own are passed over, so the
  // file can carry data for other readers.
  auto r = Registry::parse(std::string("title_id = \"4d5307e6\"\nextra = 1\n[[versions]]") + kEdition +
                           "note = \"ignored\"\n[[versions]]\nid = \"spain\"\nname = \"España\"\nmedia_id = \"2\"\n"
                           "xex_sha256 = \"cd\"\nmanifest = \"runtime/tolva_1A2B3C4D.toml\"\n[moltenvk]\nversion = \"1\"\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->title_id, "4d5307e6");
  ASSERT_EQ(r->versions.size(), 2u);
  EXPECT_EQ(r->versions[0], (KnownVersion{"world", "World", "1A2B3C4D", "ab", "runtime/tolva_1A2B3C4D.toml"}));
  EXPECT_EQ(r->versions[1].name, "España");

  // The list of editions may be missing altogether; title_id may not.
  auto bare = Registry::parse("title_id = \"4D5307E6\"\n");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->versions.empty());
}

TEST(Registry, RefusesMissingKeysWrongTypesAndRepeatedKeys) {
  // Two kinds of failure are mixed here: texts that are valid TOML but lack a key or give it the
  // wrong type, and texts the TOML reader itself rejects, such as a repeated key or an unclosed
  // string.
  const std::string bad[] = {
      "",
      "title_id = 1\n",
      "title_id = \"1\"\nversions = [\"world\"]\n",
      "title_id = \"1\"\nversions = 3\n",
      std::string("title_id = \"1\"\n[[versions]]") + kEdition + "id = \"again\"\n",
      "title_id = \"1\"\n[[versions]]\nid = \"world\"\nname = \"World\"\nmedia_id = \"1\"\nxex_sha256 = \"ab\"\n",
      "title_id = \"1\"\n[[versions]]\nid = \"world\"\nname = 3\nmedia_id = \"1\"\nxex_sha256 = \"ab\"\nmanifest = \"m\"\n",
      "title_id = \"1\"\ntitle_id = \"2\"\n",
      "title_id = \"1\n",
  };
  for (const auto& text : bad) {
    auto r = Registry::parse(text);
    EXPECT_FALSE(r) << text;
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
  // Keys are checked in a fixed order, so with only id present the first one reported is "name".
  EXPECT_NE(Registry::parse("title_id = \"1\"\n[[versions]]\nid = \"w\"\n").error().find("\"name\""), std::string::npos);
  EXPECT_NE(Registry::parse("title_id = \"1\n").error().find(" at line 1 column "), std::string::npos);
}

TEST(Registry, TheShippedEditionsShareTheWorldManifest) {
  auto r = Registry::parse(read_file(TOLVA_SHIPPED_VERSIONS));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->versions.size(), 3u);
  const char* ids[] = {"world", "spain", "latam"};
  const char* names[] = {"World", "España", "Latinoamérica"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r->versions[i].id, ids[i]);
    EXPECT_EQ(r->versions[i].name, names[i]);
    // Only the file names are compared, so the directories may differ.
    EXPECT_EQ(fs::path(r->versions[i].manifest).filename(), fs::path(r->versions[0].manifest).filename());
  }
  // The shared manifest is named after the first edition's media id: 1A2B3C4D would give
  // tolva_1A2B3C4D.toml.
  EXPECT_EQ(fs::path(r->versions[0].manifest).filename(), "tolva_" + r->versions[0].media_id + ".toml");
}

TEST(Registry, TheBundledTextIsTheConfiguredFile) {
  EXPECT_EQ(bundled_text(), read_file(TOLVA_BUNDLED_VERSIONS));
  // The parse result is dereferenced unchecked, but bundled() parses the same text and would
  // already have stopped the program on a failure.
  EXPECT_EQ(Registry::bundled(), *Registry::parse(bundled_text()));
  auto title = title_folder();
  EXPECT_EQ(title.size(), 8u);
  for (char c : title) EXPECT_FALSE(c >= 'a' && c <= 'z') << title;
}

TEST(Registry, TheFixtureRegistryRecognisesTheFixtureGame) {
  disc_image::fixture::TempDir dir;
  // The fixture program has to succeed first, as the folder it is given is what check_folder
  // examines below.
  ASSERT_EQ(std::system((std::string(TOLVA_FIXTURE_XEX) + " " + (dir / "game").string()).c_str()), 0);
  auto fixture = Registry::parse(read_file(TOLVA_FIXTURE_VERSIONS));
  ASSERT_TRUE(fixture) << fixture.error();
  auto check = game_folder::check_folder(dir / "game", *fixture);
  EXPECT_EQ(check.status, game_folder::FolderStatus::ok) << nlohmann::ordered_json(check).dump();
  EXPECT_EQ(check.version_id, "world");

  // Digests compare without regard to case; the first equal version wins.
  Registry upper = *fixture;
  // Only the first edition's digest changes case. The copy added next keeps the fixture's own
  // spelling, so a search that respected case or took the last match would answer "second".
  for (char& c : upper.versions[0].xex_sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper.versions.push_back(fixture->versions[0]);
  upper.versions.back().id = "second";
  EXPECT_EQ(game_folder::check_folder(dir / "game", upper).version_id, "world");
}

}  // namespace
}  // namespace tolva::versions
