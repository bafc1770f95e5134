/*
 * Checks content_dir, installed_pack_achievements and pack_folder on small folder trees in a
 * temporary saves folder, without a runtime or a game.
 */
#include <gtest/gtest.h>

#include "dlc/dlc.h"
#include "settings/tests/fixture.h"
#include "versions/versions.h"

namespace tolva::dlc {
namespace {

using settings::testing::TempDir;
using settings::testing::write_file;

std::vector<std::string> pack_ids(const std::vector<PackAchievements>& packs) {
  std::vector<std::string> out;
  for (const auto& p : packs) out.push_back(p.id);
  return out;
}

TEST(InstalledPackAchievements, ListsPacksWithASpaFileInTableOrder) {
  TempDir saves;
  const auto content = content_dir(saves.path());
  EXPECT_EQ(content, saves / "0000000000000000" / versions::title_folder() / "00000002");
  EXPECT_TRUE(installed_pack_achievements(saves.path()).empty());  // no content folder

  // "zz-veil" sorts behind "iron-folder", and ashenVeil leads the list of known ids; the expected
  // order, ironBastion then ashenVeil, comes from neither alone but from the achievement table.
  write_file(content / "zz-veil" / std::string(kAshenVeilMarker), "");
  write_file(content / "zz-veil" / "spa.bin", "x");
  write_file(content / "iron-folder" / "spa.bin", "x");
  // Registered and present, but without a spa.bin, so emberCrown must not appear.
  write_file(content / "ember" / "readme.txt", "no spa.bin");
  write_file(content / "plain-file", "");
  write_file(saves / "dlc-packages.json", R"({"ironBastion":"iron-folder","emberCrown":"ember"})");

  const auto packs = installed_pack_achievements(saves.path());
  EXPECT_EQ(pack_ids(packs), (std::vector<std::string>{"ironBastion", "ashenVeil"}));
  EXPECT_EQ(packs[0].spa, content / "iron-folder" / "spa.bin");
  EXPECT_EQ(std::pair(packs[1].first, packs[1].last), std::pair(56u, 65u));
}

TEST(PackFolder, TakesOnlyOnePlainComponentFromTheRegistry) {
  struct Case {
    std::string value;
    bool found;
  };
  const Case cases[] = {{"iron", true}, {"iron/", true}, {"..", false}, {"a/iron", false}, {"/iron", false}, {"", false}};
  for (const auto& c : cases) {
    TempDir saves;
    write_file(content_dir(saves.path()) / "iron" / "spa.bin", "x");
    // This nested folder exists, so "a/iron" is refused for its shape and not because nothing is
    // there.
    write_file(content_dir(saves.path()) / "a" / "iron" / "spa.bin", "x");
    write_file(saves / "dlc-packages.json", nlohmann::json{{"ironBastion", c.value}}.dump());
    EXPECT_EQ(pack_folder(saves.path(), "ironBastion").has_value(), c.found) << c.value;
  }
}

TEST(PackFolder, FallsBackToTheContentIdPrefixOfTheFolderName) {
  TempDir saves;
  const std::string id(kMapPacks[0].content_id);
  std::string upper_id = id;
  for (auto& ch : upper_id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // "-b" is made before "-a", yet "-a" must win, because the folders are searched in name order.
  write_file(content_dir(saves.path()) / (upper_id + "-b") / "x", "");
  write_file(content_dir(saves.path()) / (upper_id + "-a") / "x", "");
  // An unreadable registry counts as empty and leaves the content id as the only way to the pack.
  write_file(saves / "dlc-packages.json", "not json");
  EXPECT_EQ(pack_folder(saves.path(), "ironBastion"), content_dir(saves.path()) / (upper_id + "-a"));
  // The campaign has no row in kMapPacks, so pack_folder cannot find it by content id.
  EXPECT_EQ(pack_folder(saves.path(), "ashenVeil"), std::nullopt);
}

}  // namespace
}  // namespace tolva::dlc
