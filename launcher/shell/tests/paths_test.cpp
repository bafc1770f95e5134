#include "shell/paths.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolva::shell
