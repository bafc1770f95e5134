#include "commands/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tolva::commands {
namespace {

namespace fs = std::filesystem;

// A command call of the pages: invoke("name") or invoke("name", { keys }).
struct PageCall {
  std::string file;
  std::string name;
  std::optional<std::set<std::string>> keys;
};

std::vector<PageCall> page_calls() {
  static const std::regex call(R"re(invoke\("([a-z_]+)"\s*(?:,\s*\{([^}]*)\})?\s*\))re");
  static const std::regex key(R"(^\s*([A-Za-z_]+))");
  std::vector<PageCall> calls;
  for (const auto& entry : fs::directory_iterator(TOLVA_FRONTEND)) {
    if (entry.path().extension() != ".js") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m) {
      PageCall c{entry.path().filename().string(), (*m)[1], std::nullopt};
      if ((*m)[2].matched) {
        c.keys.emplace();
        std::stringstream list((*m)[2].str());
        for (std::string part; std::getline(list, part, ',');) {
          std::smatch k;
          if (std::regex_search(part, k, key)) c.keys->insert(k[1]);
        }
      }
      calls.push_back(std::move(c));
    }
  }
  return calls;
}

// Both halves: each command the pages call is in the table with the
// arguments they send, each command of the table is called by a page, and
// each has its body in this build.
TEST(CommandTable, TakesEveryCallOfThePagesWithTheArgumentsTheySend) {
  const auto calls = page_calls();
  ASSERT_GT(calls.size(), 60u);
  std::set<std::string> called;
  for (const auto& c : calls) {
    SCOPED_TRACE(c.file + ": " + c.name);
    called.insert(c.name);
    const CommandRow* entry = find_command(c.name);
    ASSERT_NE(entry, nullptr) << "the pages call a command the table lacks";
    std::set<std::string> optional, required;
    for (const auto& a : entry->arguments()) {
      const bool maybe = a.type == ArgType::optional_text || a.type == ArgType::optional_boolean;
      (maybe ? optional : required).insert(std::string(a.key));
    }
    const std::set<std::string> sent = c.keys.value_or(std::set<std::string>{});
    for (const auto& k : required) EXPECT_TRUE(sent.contains(k)) << "the page leaves out " << k;
    for (const auto& k : sent) EXPECT_TRUE(required.contains(k) || optional.contains(k)) << "the table lacks " << k;
  }
  for (const auto& c : command_table()) {
    EXPECT_TRUE(called.contains(std::string(c.name))) << c.name << " is called by no page";
    EXPECT_NE(c.body, nullptr) << c.name << " has no body in this build";
  }
}

TEST(CommandTable, MatchesNamesWholeAndCaseSensitively) {
  for (const auto& c : command_table()) EXPECT_EQ(find_command(c.name), &c);
  for (const char* name : {"Load_settings", "load_settings ", " load_settings", "load_setting", "load_settingss",
                           "", "LOAD_SETTINGS", "open_vastrel_chat", "echo"})
    EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
}

}  // namespace
}  // namespace tolva::commands
