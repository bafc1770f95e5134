#include "commands/table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tolva::commands {
namespace {

// Class and arguments of every command, in registration order. Arguments as
// "key:type" with types t (text), t? (optional text), b, b?, [t] (list of
// texts), j (any JSON value) and s (the settings record).
struct Row {
  const char* name;
  const char* runs;  // "immediate", "task", "task dialog", "blocking", "blocking dialog"
  const char* args;
};

constexpr Row kWant[] = {
    {"pick_game_folder", "task dialog", ""},
    {"pick_game_image", "task dialog", ""},
    {"check_game_folder", "task", "path:t"},
    {"load_settings", "task", ""},
    {"save_settings", "task", "settings:s"},
    {"get_system_info", "task", ""},
    {"get_release_notes", "task", ""},
    {"list_gpus", "task", ""},
    {"dlc_state", "task", ""},
    {"install_dlc", "task", "package:t"},
    {"remove_dlc", "task", "id:t"},
    {"pick_dlc_package", "task dialog", ""},
    {"get_runtime_status", "task", ""},
    {"install_runtime", "blocking", ""},
    {"launch_game", "task", "joinCode:t? offline:b?"},
    {"prepare_shaders", "task", ""},
    {"shader_storage_bytes", "task", ""},
    {"pick_saves_folder", "task dialog", ""},
    {"change_saves_folder", "task", "folder:t replace:b"},
    {"check_for_update", "task", ""},
    {"install_update", "task", ""},
    {"update_state", "immediate", ""},
    {"finish_update", "immediate", ""},
    {"end_update_check", "immediate", ""},
    {"get_save_status", "task", ""},
    {"repair_saves", "task", ""},
    {"reset_saves", "task", ""},
    {"create_save_backup", "task", ""},
    {"restore_save_backup", "task", "backupId:t"},
    {"open_saves_folder", "task", ""},
    {"get_achievements", "task", "gameFolder:t? gameLanguage:t? uiLocale:t"},
    {"get_compiler_status", "task", ""},
    {"install_compiler", "task", ""},
    {"show_build_log", "task", "path:t"},
    {"diagnostic_plan", "blocking", ""},
    {"create_diagnostic", "blocking dialog", "leftOut:[t] gameOutput:[t]"},
    {"show_diagnostic", "task", ""},
    {"vastrel_sign_in", "task", "gamertag:t"},
    {"vastrel_request_code", "task", "purpose:t email:t gamertag:t? language:t"},
    {"vastrel_verify", "task", "purpose:t email:t code:t? gamertag:t? language:t?"},
    {"vastrel_status", "task", "titleId:t?"},
    {"vastrel_verify_email_code", "task", "language:t"},
    {"vastrel_verify_email", "task", "code:t"},
    {"vastrel_account", "task", ""},
    {"vastrel_remove_device", "task", "publicKey:t"},
    {"vastrel_email_code", "task", "email:t language:t"},
    {"vastrel_change_email", "task", "email:t code:t"},
    {"vastrel_export", "task dialog", ""},
    {"vastrel_delete_code", "task", "language:t"},
    {"vastrel_web_link", "task", "code:t language:t"},
    {"vastrel_web_link_answer", "task", "code:t allow:b"},
    {"vastrel_delete", "task", "code:t?"},
    {"open_vastrel_site", "immediate", ""},
    {"open_vastrel_blog", "immediate", "language:t"},
    {"open_vastrel_discord", "immediate", ""},
    {"open_notice_link", "immediate", "url:t"},
    {"join_room", "task", "code:t"},
    {"vastrel_friends", "task", "path:t body:j"},
    {"vastrel_events_start", "immediate", ""},
    {"vastrel_events_stop", "immediate", ""},
    {"vastrel_server", "immediate", ""},
    {"vastrel_server_set", "immediate", "choice:t"},
};

std::string runs_text(const CommandSpec& c) {
  std::string text = c.runs == Runs::immediate ? "immediate" : c.runs == Runs::task ? "task" : "blocking";
  return c.dialog ? text + " dialog" : text;
}

std::string args_text(const CommandSpec& c) {
  static constexpr const char* kTypes[] = {"t", "t?", "b", "b?", "[t]", "j", "s"};
  std::string text;
  for (const auto& a : c.arguments()) {
    if (!text.empty()) text += ' ';
    text += std::string(a.key) + ":" + kTypes[int(a.type)];
  }
  return text;
}

TEST(CommandTable, HoldsTheSixtyTwoCommandsWithTheirClassAndArguments) {
  auto table = command_table();
  ASSERT_EQ(table.size(), std::size(kWant));
  int immediate = 0, task = 0, blocking = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kWant[i].name);
    EXPECT_EQ(table[i].name, kWant[i].name) << "at " << i;
    EXPECT_EQ(runs_text(table[i]), kWant[i].runs);
    EXPECT_EQ(args_text(table[i]), kWant[i].args);
    immediate += table[i].runs == Runs::immediate;
    task += table[i].runs == Runs::task;
    blocking += table[i].runs == Runs::blocking;
  }
  EXPECT_EQ(immediate, 11);
  EXPECT_EQ(task, 48);
  EXPECT_EQ(blocking, 3);
}

TEST(CommandTable, MatchesNamesWholeAndCaseSensitively) {
  for (const auto& c : command_table()) EXPECT_EQ(find_command(c.name), &c);
  for (const char* name : {"Load_settings", "load_settings ", " load_settings", "load_setting", "load_settingss",
                           "", "LOAD_SETTINGS", "open_vastrel_chat", "echo"})
    EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
}

}  // namespace
}  // namespace tolva::commands

namespace tolva::commands {
namespace {

// The README lists every command that is not in this build, and no other.
TEST(CommandTable, ListsTheCommandsNotInThisBuildInTheReadme) {
  std::ifstream in(TOLVA_README);
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  auto start = readme.find("## Not yet in this build");
  ASSERT_NE(start, std::string::npos);
  auto end = readme.find("\n\n", readme.find("\n\n", start) + 2);
  const std::string note = readme.substr(start, end - start);
  std::set<std::string> listed;
  for (std::size_t at = note.find('`'); at != std::string::npos; at = note.find('`', at)) {
    auto close = note.find('`', at + 1);
    listed.insert(note.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  std::set<std::string> missing;
  for (const auto& c : command_table())
    if (!c.body) missing.insert(std::string(c.name));
  EXPECT_EQ(listed, missing);
}

}  // namespace
}  // namespace tolva::commands
