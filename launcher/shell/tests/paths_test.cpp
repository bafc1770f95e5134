#include "shell/paths.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace tolva::shell {
namespace {

TEST(AppDataDir, PrefersAnAbsoluteXdgDataHomeThenTheHomeFolder) {
  struct Case {
    std::optional<std::string_view> xdg, home;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/data", "/home/p", "/data/com.example.app"},
      {"relative/data", "/home/p", "/home/p/.local/share/com.example.app"},
      {"", "/home/p", "/home/p/.local/share/com.example.app"},
      {std::nullopt, "/home/p", "/home/p/.local/share/com.example.app"},
      {std::nullopt, std::nullopt, std::nullopt},
      // A relative HOME is no home folder: the data would land beside the working folder.
      {std::nullopt, "relative/home", std::nullopt},
      {"relative", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = resolve_app_data_dir(c.xdg, c.home, "com.example.app");
    if (c.want) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->string(), *c.want);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

// The id a second start on the same data folder finds the first by: the
// player's usual folder keeps the plain id (the desktop's name for the
// launcher); any other folder gets one of its own, the same every time.
TEST(InstanceId, IsThePlainIdentifierOnlyForTheUsualDataFolder) {
  const std::optional<std::filesystem::path> usual = "/home/p/.local/share/com.example.app";
  EXPECT_EQ(instance_id("com.example.app", "/home/p/.local/share/com.example.app", usual), "com.example.app");
  EXPECT_EQ(instance_id("com.example.app", "/home/p/.local/share/./com.example.app/", usual), "com.example.app");

  const auto a = instance_id("com.example.app", "/tmp/one/com.example.app", usual);
  const auto b = instance_id("com.example.app", "/tmp/two/com.example.app", usual);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, instance_id("com.example.app", "/tmp/one/com.example.app", std::nullopt));
  for (const auto& id : {a, b}) {
    // A valid bus name: dot-separated elements of [A-Za-z0-9_-], none starting with a digit.
    ASSERT_TRUE(id.starts_with("com.example.app.d")) << id;
    EXPECT_EQ(id.size(), std::string("com.example.app.d").size() + 16) << id;
    EXPECT_EQ(id.find_first_not_of("abcdef0123456789", 17), std::string::npos) << id;
  }
  // A folder named in another script has an id in plain ASCII all the same.
  EXPECT_EQ(instance_id("com.example.app", "/tmp/\xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0 \"x\"", usual).size(),
            std::string("com.example.app.d").size() + 16);
}

// A data folder reached through a symbolic link is the folder it leads to:
// one launcher, whichever way XDG_DATA_HOME spells it.
TEST(InstanceId, ComesFromTheFolderItselfNotItsSpelling) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tolva-id-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  fs::create_directories(dir / "home/.local/share/com.example.app");
  fs::create_directories(dir / "other/com.example.app");
  fs::create_directory_symlink(dir / "home/.local/share", dir / "to-usual");
  fs::create_directory_symlink(dir / "other", dir / "to-other");
  const std::optional<fs::path> usual = dir / "home/.local/share/com.example.app";
  EXPECT_EQ(instance_id("com.example.app", dir / "to-usual/com.example.app", usual), "com.example.app");
  EXPECT_EQ(instance_id("com.example.app", dir / "to-other/com.example.app/", usual),
            instance_id("com.example.app", dir / "other/com.example.app", usual));
  // A folder not made yet below a link: the link still resolves.
  EXPECT_EQ(instance_id("com.example.app", dir / "to-other/new", usual),
            instance_id("com.example.app", dir / "other/new", usual));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tolva::shell
