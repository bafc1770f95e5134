/*
 * Installs content packages built on the fly into a temporary saves folder and checks the returned
 * code, the one-line JSON report and what is left on disk. The fixture writes a default.xex with
 * the expected title id, which the installer loads to decide whether a package belongs to the
 * game.
 */
#include "dlc/content_install.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "rex/testing/stfs_builder.h"
#include "tolva/title.h"
#include "xex_fixture.h"

namespace {

namespace fs = std::filesystem;
using rex::testing::StfsBuilder;

class ContentInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tolva-install-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    rex::testing::WriteXex(dir / "game" / "default.xex", {.title_id = tolva::title::kId});
  }
  void TearDown() override { fs::remove_all(dir); }

  // The report is filled in on failure as well, so it is returned whatever the code; 0 stands for
  // success and 1 for an error.
  std::string Install(const fs::path& package, const fs::path& saves, int want_code) {
    std::string line;
    EXPECT_EQ(tolva::dlc::InstallContentPackage(package, dir / "game", saves, line), want_code) << line;
    return line;
  }
  fs::path Folder() const { return dir / "saves" / "0000000000000000" / tolva::title::kFolder / "00000002"; }

  fs::path dir;
};

TEST_F(ContentInstall, InstallsAPackageAndReportsItsNameAndFolder) {
  StfsBuilder()
      .TitleId(tolva::title::kId)
      .DisplayName(u"Dust \u00c9dition \"2\"")
      .File("spa.bin", "data")
      .Write(dir / "Pack\tA");
  const std::string line = Install(dir / "Pack\tA", dir / "saves", 0);
  EXPECT_EQ(line, "{\"ok\":true,\"display_name\":\"Dust ?dition \\\"2\\\"\",\"folder\":\"" +
                      (Folder() / "Pack").string() + "\\u0009A\"}");
  EXPECT_TRUE(fs::is_regular_file(Folder() / "Pack\tA" / "spa.bin"));
}

TEST_F(ContentInstall, EachFailureHasItsMessageAndInstallsNothing) {
  const auto game = tolva::title::kId;
  StfsBuilder().TitleId(game).File("spa.bin", "x").Write(dir / "good");
  StfsBuilder().TitleId(game).ContentType(0xB0000).File("a", "x").Write(dir / "update");
  StfsBuilder().TitleId(0x41560817).File("a", "x").Write(dir / "other");
  StfsBuilder().TitleId(game).File("../a", "x").Write(dir / "escape");
  std::ofstream(dir / "text") << "not a package";
  fs::create_directories(dir / "folder");
  struct Case {
    fs::path package;
    fs::path saves;
    std::string error;
  };
  // The absent package also has no saves folder, which fixes the order of the checks: the package
  // comes first.
  const Case cases[] = {
      {dir / "folder", dir / "saves", "the package is not a file"},
      {dir / "absent", fs::path(), "the package is not a file"},
      {dir / "good", fs::path(), "no saves folder (user_data_root)"},
      {dir / "text", dir / "saves", "the file is not an Xbox 360 content package"},
      {dir / "update", dir / "saves",
       "the package is not downloadable content (a title update or another kind of content)"},
      {dir / "other", dir / "saves", "the package is not content of Dunmere 3"},
      {dir / "escape", dir / "saves",
       "the package could not be extracted (error 13): the stored name \\\"..\\\" is not allowed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Install(c.package, c.saves, 1), "{\"ok\":false,\"error\":\"" + c.error + "\"}") << c.package;
  EXPECT_FALSE(fs::exists(Folder() / "escape"));
  // is_empty throws for a missing path, so the content folder must exist by now and hold no
  // remains of the refused packages.
  EXPECT_TRUE(fs::is_empty(Folder()));

  // Comes last because the cases above need the executable; the package itself is good.
  fs::remove(dir / "game" / "default.xex");
  EXPECT_EQ(Install(dir / "good", dir / "saves", 1), "{\"ok\":false,\"error\":\"default.xex could not be loaded\"}");
}

}  // namespace
