#include "commands/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tolva::commands {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A command call: invoke("name") or invoke("name", { keys }).
struct Invoke {
  std::string name;
  std::optional<std::set<std::string>> keys;
};

std::vector<Invoke> invokes(const std::string& source) {
  static const std::regex call(R"re(invoke\("([a-z_]+)"\s*(?:,\s*\{([^}]*)\})?\s*\))re");
  static const std::regex key(R"(^\s*([A-Za-z_]+))");
  std::vector<Invoke> found;
  for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m) {
    Invoke c{(*m)[1], std::nullopt};
    if ((*m)[2].matched) {
      c.keys.emplace();
      std::stringstream list((*m)[2].str());
      for (std::string part; std::getline(list, part, ',');) {
        std::smatch k;
        if (std::regex_search(part, k, key)) c.keys->insert(k[1]);
      }
    }
    found.push_back(std::move(c));
  }
  return found;
}

// The pages' bridge: each exported function and the commands its body invokes.
std::map<std::string, std::vector<Invoke>> bridge_functions() {
  static const std::regex head(R"(\nexport (?:async )?function ([A-Za-z_]+)\()");
  const std::string source = read_text(fs::path(TOLVA_FRONTEND) / "platform.js");
  std::vector<std::pair<std::string, std::size_t>> heads;
  for (std::sregex_iterator m(source.begin(), source.end(), head), end; m != end; ++m)
    heads.emplace_back((*m)[1], static_cast<std::size_t>(m->position()));
  std::map<std::string, std::vector<Invoke>> functions;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const std::size_t stop = i + 1 < heads.size() ? heads[i + 1].second : source.size();
    functions[heads[i].first] = invokes(source.substr(heads[i].second, stop - heads[i].second));
  }
  return functions;
}

// The page modules' own code: without comments, imports and the destructuring
// that only names what a module takes from the bridge.
std::string module_code(const std::string& source) {
  static const std::regex comment(R"(/\*[\s\S]*?\*/|(^|[^:])//[^\n]*)");
  static const std::regex import(R"(import\s[^;]*?from\s*"[^"]*";?)");
  static const std::regex destructure(R"((const|let)\s*\{[^}]*\}\s*=)");
  std::string code = std::regex_replace(source, comment, "$1");
  code = std::regex_replace(code, import, "");
  return std::regex_replace(code, destructure, "");
}

// What the page modules reach, by file: a bridge function used by name (called,
// or handed on to be called: as an import, a member of the bridge or one taken
// out of it) or a command invoked directly. The bridge itself does not count.
struct PageModule {
  std::string file;
  std::set<std::string> functions;
  std::vector<Invoke> invoked;
};

std::vector<PageModule> page_modules(const std::map<std::string, std::vector<Invoke>>& bridge) {
  std::vector<PageModule> modules;
  for (const auto& entry : fs::directory_iterator(TOLVA_FRONTEND)) {
    if (entry.path().extension() != ".js" || entry.path().filename() == "platform.js") continue;
    const std::string source = read_text(entry.path());
    const std::string code = module_code(source);
    PageModule module{entry.path().filename().string(), {}, invokes(source)};
    for (const auto& [name, _] : bridge) {
      const std::regex used("(^|[^A-Za-z0-9_$])" + name + "(?![A-Za-z0-9_$]|\\s*:)");
      for (std::sregex_iterator m(code.begin(), code.end(), used), end; m != end; ++m) {
        const std::size_t at = static_cast<std::size_t>(m->position()) + (*m)[1].length();
        if (at >= 9 && code.compare(at - 9, 9, "function ") == 0) continue;
        module.functions.insert(name);
        break;
      }
    }
    modules.push_back(std::move(module));
  }
  return modules;
}

// Both halves: each command the bridge invokes is in the table with the
// arguments it sends, each command of the table is called from a page module
// (through the bridge or directly), and each has its body in this build.
TEST(CommandTable, TakesEveryCallOfThePagesWithTheArgumentsTheySend) {
  const auto bridge = bridge_functions();
  ASSERT_GT(bridge.size(), 60u);
  std::vector<std::pair<std::string, Invoke>> calls;
  for (const auto& [function, invoked] : bridge)
    for (const auto& c : invoked) calls.emplace_back("platform.js " + function, c);
  std::map<std::string, std::string> reached;  // command -> the page module and function that reach it
  for (const auto& module : page_modules(bridge)) {
    for (const auto& function : module.functions)
      for (const auto& c : bridge.at(function)) reached.emplace(c.name, module.file + " " + function);
    for (const auto& c : module.invoked) {
      calls.emplace_back(module.file, c);
      reached.emplace(c.name, module.file);
    }
  }
  ASSERT_GT(calls.size(), 60u);
  for (const auto& [where, c] : calls) {
    SCOPED_TRACE(where + ": " + c.name);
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
    EXPECT_TRUE(reached.contains(std::string(c.name))) << c.name << " is called by no page module";
    EXPECT_NE(c.body, nullptr) << c.name << " has no body in this build";
  }
}

// The check above reads the page modules' sources: it must tell a bridge
// function that a page calls from one that only the bridge defines.
TEST(CommandTable, CountsOnlyCallsFromPageModules) {
  const auto bridge = bridge_functions();
  ASSERT_TRUE(bridge.contains("openVastrelSite"));
  ASSERT_EQ(bridge.at("openVastrelSite").size(), 1u);
  EXPECT_EQ(bridge.at("openVastrelSite")[0].name, "open_vastrel_site");
  std::map<std::string, std::set<std::string>> callers;
  for (const auto& module : page_modules(bridge))
    for (const auto& function : module.functions) callers[function].insert(module.file);
  EXPECT_TRUE(callers["openVastrelSite"].contains("account.js"));
  EXPECT_TRUE(callers["vastrelFriends"].contains("friendsPanel.js"));   // as a member of the bridge
  EXPECT_TRUE(callers["pickGameFolder"].contains("installView.js"));    // taken out of the bridge, handed on
  EXPECT_TRUE(callers["repairSaves"].contains("savesView.js"));         // imported, handed on
  EXPECT_FALSE(callers.contains("simulateGameOutput"));                 // defined by the bridge, used by none

  const std::string code = module_code(
      "import { a, openVastrelSite } from \"./platform.js\";\n"
      "const { pickGameFolder, removeDlc } = ctx.bridge ?? platform;\n"
      "// openVastrelBlog() once\n"
      "const link = \"https://x.example\"; removeDlc(id);\n");
  EXPECT_EQ(code.find("openVastrelSite"), std::string::npos);
  EXPECT_EQ(code.find("pickGameFolder"), std::string::npos);
  EXPECT_EQ(code.find("openVastrelBlog"), std::string::npos);
  EXPECT_NE(code.find("https://x.example"), std::string::npos);
  EXPECT_NE(code.find("removeDlc(id)"), std::string::npos);
}

TEST(CommandTable, MatchesNamesWholeAndCaseSensitively) {
  for (const auto& c : command_table()) EXPECT_EQ(find_command(c.name), &c);
  for (const char* name : {"Load_settings", "load_settings ", " load_settings", "load_setting", "load_settingss",
                           "", "LOAD_SETTINGS", "open_vastrel_chat", "echo"})
    EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
}

}  // namespace
}  // namespace tolva::commands
