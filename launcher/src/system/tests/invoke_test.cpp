// get_system_info through tolva-invoke on this machine's own files.
#include <gtest/gtest.h>

#include <sstream>

#include "host_env/command.h"
#include "settings/tests/fixture.h"

namespace tolva::system {
namespace {

using json = nlohmann::ordered_json;

TEST(GetSystemInfo, DescribesThisMachine) {
  settings::testing::TempDir home;  // the launcher's data folder stays out of the real one
  auto out = os::Command(TOLVA_INVOKE)
                 .args(std::vector<std::string>{"get_system_info", "{}"})
                 .env("HOME", home.path().string())
                 .env("XDG_DATA_HOME", (home / "data").string())
                 .output();
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->status.code, 0) << out->err;
  std::istringstream lines(out->out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto answer = json::parse(line);
  ASSERT_EQ(answer["ok"], true) << line;
  const auto& info = answer["value"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"chip", "gpus", "memoryGb", "arch", "os"}));
  EXPECT_EQ(info["os"], "linux");
  EXPECT_EQ(info["arch"], "x86_64");
  EXPECT_TRUE(info["chip"].is_null() || (info["chip"].is_string() && !info["chip"].get<std::string>().empty()));
  EXPECT_TRUE(info["gpus"].is_array());
  for (const auto& name : info["gpus"]) EXPECT_TRUE(name.is_string() && !name.get<std::string>().empty()) << name;
  // Every Linux machine that runs the launcher has a /proc/meminfo.
  EXPECT_TRUE(info["memoryGb"].is_number_unsigned()) << info;
}

}  // namespace
}  // namespace tolva::system
