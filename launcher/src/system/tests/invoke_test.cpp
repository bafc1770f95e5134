// get_system_info through tolva-invoke on this machine's own files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host_env/command.h"
#include "settings/tests/fixture.h"

namespace tolva::system {
namespace {

using json = nlohmann::ordered_json;

// The first answer line of tolva-invoke with `args`, its data folders under `home`; null when none came.
json invoke(const settings::testing::TempDir& home, std::vector<std::string> args) {
  auto out = os::Command(TOLVA_INVOKE)
                 .args(std::move(args))
                 .env("HOME", home.path().string())
                 .env("XDG_DATA_HOME", (home / "data").string())
                 .output();
  if (!out) return json{{"run", out.error()}};
  std::istringstream lines(out->out);
  std::string line;
  if (out->status.code != 0 || !std::getline(lines, line)) return json{{"err", out->err}};
  return json::parse(line, nullptr, false);
}

TEST(GetSystemInfo, DescribesThisMachine) {
  settings::testing::TempDir home;  // the launcher's data folder stays out of the real one
  const auto answer = invoke(home, {"get_system_info", "{}"});
  ASSERT_EQ(answer["ok"], true) << answer;
  const auto& info = answer["value"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"chip", "gpus", "memoryGb", "arch", "os", "titleId"}));
  EXPECT_EQ(info["os"], "linux");
  EXPECT_EQ(info["arch"], "x86_64");
  EXPECT_TRUE(info["chip"].is_null() || (info["chip"].is_string() && !info["chip"].get<std::string>().empty()));
  EXPECT_TRUE(info["gpus"].is_array());
  for (const auto& name : info["gpus"]) EXPECT_TRUE(name.is_string() && !name.get<std::string>().empty()) << name;
  // Every Linux machine that runs the launcher has a /proc/meminfo.
  EXPECT_TRUE(info["memoryGb"].is_number_unsigned()) << info;
}


// The pages take the game's title id from this answer: it is the registry's, upper case, whatever the registry.
TEST(GetSystemInfo, NamesTheRegistrysTitleId) {
  settings::testing::TempDir home;
  const auto versions = home / "versions.toml";
  {
    std::ofstream out(versions);
    out << "title_id = \"5a10c0de\"\n";
  }
  const auto answer = invoke(home, {"--versions", versions.string(), "get_system_info", "{}"});
  ASSERT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(answer["value"]["titleId"], "5A10C0DE");
}

}  // namespace
}  // namespace tolva::system
