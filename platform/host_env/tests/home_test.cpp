/*
 * Checks data_home with a table of value pairs; both values are passed as arguments, so the real
 * environment plays no part.
 */
#include "host_env/home.h"

#include <gtest/gtest.h>

namespace tolva::os {
namespace {

namespace fs = std::filesystem;

TEST(DataHome, TakesOnlyAbsoluteFolders) {
  struct Case {
    std::optional<std::string_view> xdg, home;
    std::optional<fs::path> want;
  };
  // XDG_DATA_HOME is used as it stands, while HOME gets ".local/share" added. An unusable first
  // value must fall back to HOME, not end the search.
  const Case cases[] = {
      {"/data", "/home/p", "/data"},
      {"relative/data", "/home/p", "/home/p/.local/share"},
      {"", "/home/p", "/home/p/.local/share"},
      {std::nullopt, "/home/p", "/home/p/.local/share"},
      // A relative or missing HOME never puts the data beside the working folder.
      {std::nullopt, "home", std::nullopt},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"relative", "home", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(data_home(c.xdg, c.home), c.want) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
}

}  // namespace
}  // namespace tolva::os
