// What the player sets in the game's menus stays set: in the game program the
// launcher built, every value every PC option row offers is stored through the
// menus' own call into the real tolva.toml, the game is started again, and the
// row reads back as that value. A tolva.toml as last wave's build wrote it
// reads the same. Hand-edited values the game does not use as written are each
// said once, naming the file, the line and what is used instead.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "game_program.h"
#include "process/start.h"
#include "runtime_status/launch.h"
#include "testing/deadline.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// A row as the game's menus read it.
struct Row {
  std::string cvar;
  float value = 0;
  bool slider = false;
  std::vector<std::string> offered;  // the flag texts of its values; a slider's as "%.2f"
  std::string flag;
};

std::vector<std::string> OfferedValues(const std::string& text) {
  std::vector<std::string> values;
  float min = 0, max = 0, step = 0;
  if (std::sscanf(text.c_str(), "%f..%f by %f", &min, &max, &step) == 3) {
    const long count = std::lround((max - min) / step) + 1;
    for (long i = 0; i < count; ++i) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.2f", min + static_cast<float>(i) * step);
      values.emplace_back(buffer);
    }
    return values;
  }
  std::stringstream in(text);
  for (std::string value; std::getline(in, value, '|');) values.push_back(value);
  return values;
}

std::map<int, Row> ShownRows(const std::vector<std::string>& lines) {
  static const std::regex shown(R"(Menu row (\d+) (\S+) shows (\S+) of (.*) \(flag (.*)\)$)");
  std::map<int, Row> rows;
  for (const auto& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, shown))
      rows[std::stoi(m[1])] = {m[2], std::stof(m[3]), m[4].str().find(" by ") != std::string::npos,
                               OfferedValues(m[4]), m[5]};
  }
  return rows;
}

std::map<int, float> StoredRows(const std::vector<std::string>& lines) {
  static const std::regex stored(R"(Menu stored row (\d+) (\S+) = (\S+)$)");
  std::map<int, float> rows;
  for (const auto& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, stored)) rows[std::stoi(m[1])] = std::stof(m[3]);
  }
  return rows;
}

// The settings-file text last wave's menu writer gave a value: numbers and
// switches bare, other text quoted.
std::string OldFileText(const std::string& text) {
  const bool bare = text == "true" || text == "false" ||
                    (!text.empty() && text.find_first_not_of("0123456789.") == std::string::npos);
  return bare ? text : "\"" + text + "\"";
}

// A slider's menu value is its number; the others' the index of the value.
float MenuValueOf(const Row& row, std::size_t index) {
  return row.slider ? std::stof(row.offered[index]) : static_cast<float>(index);
}

class SettingsRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!toolchain::compiler()) GTEST_SKIP() << "no usable clang on PATH (make test installs clang-19)";
    install_menus_game(l_, std::make_shared<runtime::testing::FakeApp>());
  }

  // One start of the installed game through the launcher's own start path,
  // `statements` after the fixture edition's own calls; its output once it ended.
  std::vector<std::string> Start(const std::string& statements) {
    runtime::testing::write(calls_, fixture_calls_with("") + statements + kQuit);
    auto app = std::make_shared<runtime::testing::FakeApp>();
    if (!configured_) {
      configured_ = true;
      unsetenv("TOLVA_STANDIN_MODULE");
      return play(l_, app, "\nfixture_calls = \"" + calls_.string() + "\"\n");
    }
    runtime::GameProcess process;
    runtime::LaunchServices launch;
    launch.env = l_.where().env;
    launch.list_gpus = [](const fs::path&) -> std::expected<gpus::RuntimeGpuList, std::string> {
      return std::unexpected(std::string("no list in this test"));
    };
    auto started = runtime::commands::launch_game(app, process, "ROOM-CODE1", true, launch);
    EXPECT_TRUE(started) << started.error().dump();
    if (!started || !wait_for_game_exit(*app)) return {};
    return game_lines(*app);
  }

  fs::path Settings() const { return l_.runtime() / "tolva.toml"; }

  // The graphics scales the picture with each effect the image scaling row can offer.
  static constexpr const char* kShow = "effects bilinear cas fsr\noptions show\n";

  Launcher l_;
  fs::path calls_ = l_.root / "options.calls";
  bool configured_ = false;
};

TEST_F(SettingsRoundTrip, EveryValueTheMenusStoreReadsBackAtTheNextStart) {
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> lines = Start(std::string(kShow) + "options store 0\n");
  const std::map<int, Row> offered = ShownRows(lines);
  ASSERT_EQ(offered.size(), 19u) << "every row with a value, in\n" << ::testing::PrintToString(lines);
  // The preset's values come after those of the rows it decides.
  std::size_t most = 0, decided = 0, preset = 0;
  for (const auto& [number, row] : offered) {
    most = std::max(most, row.offered.size());
    if (row.cvar == "render_resolution" || row.cvar == "present_effect")
      decided = std::max(decided, row.offered.size());
    if (row.cvar == "upscaling_preset") preset = row.offered.size();
  }
  most = std::max(most, decided + preset);

  std::ostringstream table;
  table << "row  flag                          stored     read back  flag text    \n";
  int compared = 0, differ = 0;
  std::map<int, std::size_t> covered;
  for (std::size_t round = 0; round < most; ++round) {
    const std::map<int, float> stored = StoredRows(lines);
    const std::string next = round + 1 < most ? "options store " + std::to_string(round + 1) + "\n" : "";
    lines = Start(std::string(kShow) + next);
    const std::map<int, Row> shown = ShownRows(lines);
    ASSERT_EQ(shown.size(), offered.size()) << "round " << round << " read back in\n"
                                            << ::testing::PrintToString(lines);
    for (const auto& [number, value] : stored) {
      const Row& row = shown.at(number);
      const bool same = std::fabs(row.value - value) < 1e-4f;
      ++compared;
      ++covered[number];
      if (!same) ++differ;
      char line[160];
      std::snprintf(line, sizeof line, "%-4d %-29s %-10.2f %-10.2f %-12s %s\n", number, row.cvar.c_str(), value,
                    row.value, row.flag.c_str(), same ? "" : "DIFFERS");
      table << line;
    }
  }
  std::printf("%s%d of %d rows differ\n", table.str().c_str(), differ, compared);
  EXPECT_EQ(differ, 0) << table.str();
  for (const auto& [number, row] : offered)
    EXPECT_EQ(covered[number], row.offered.size()) << "every value of row " << number << " " << row.cvar;

  // A tolva.toml as last wave's build wrote it: each row's middle value, in
  // the old writer's form (anisotropic_override = 3 bare); the preset custom,
  // so that the file's own resolution and scaling hold.
  std::string text;
  std::stringstream before(runtime::testing::read(Settings()));
  for (std::string line; std::getline(before, line);) {
    const bool option =
        std::ranges::any_of(offered, [&](const auto& o) { return line.starts_with(o.second.cvar + " ="); });
    if (!option) text += line + "\n";
  }
  std::map<int, float> want;
  for (const auto& [number, row] : offered) {
    const std::size_t index = row.cvar == "upscaling_preset" ? 0 : (row.offered.size() - 1) / 2;
    text += row.cvar + " = " + OldFileText(row.offered[index]) + "\n";
    want[number] = MenuValueOf(row, index);
  }
  runtime::testing::write(Settings(), text);
  lines = Start(kShow);
  const std::map<int, Row> shown = ShownRows(lines);
  ASSERT_EQ(shown.size(), offered.size()) << ::testing::PrintToString(lines);
  int old_differ = 0;
  for (const auto& [number, value] : want) {
    if (std::fabs(shown.at(number).value - value) >= 1e-4f) {
      ++old_differ;
      ADD_FAILURE() << "row " << number << " " << shown.at(number).cvar << " of the old file reads "
                    << shown.at(number).value << ", not " << value;
    }
  }
  std::printf("last wave's tolva.toml: %d of %zu rows differ\n", old_differ, want.size());
  EXPECT_EQ(count_lines(lines, "it keeps its value"), 0) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// Values a player typed into tolva.toml that the game cannot use as written:
// each is said once, with the file, its line and the value the game goes on with.
TEST_F(SettingsRoundTrip, EachHandEditedValueNotUsedAsWrittenIsSaidOnceWithWhatIsUsed) {
  ASSERT_FALSE(HasFatalFailure());
  Start("");  // the launcher's first start writes the file
  const fs::path csv = l_.root / "no such folder" / "frames.csv";
  struct Case { std::string line, said; };
  const std::vector<Case> cases = {
      {"keybind_a = \"Space, Nope\"", "flag keybind_a names no key: \"Nope\"; it keeps its value \"Space\""},
      {"performance_overlay = \"full\"",
       "flag performance_overlay takes off, fps, detailed or advanced, not \"full\"; it keeps its value \"off\""},
      {"performance_overlay_position = \"middle\"",
       "flag performance_overlay_position takes top_left, top_right, bottom_left or bottom_right, not \"middle\"; "
       "it keeps its value \"top_right\""},
      {"controller_icons = \"gamecube\"",
       "flag controller_icons takes auto, xbox, playstation or pc, not \"gamecube\"; it keeps its value \"auto\""},
      {"perf_log_csv = \"" + csv.string() + "\"",
       "flag perf_log_csv takes a file the game can write, not \"" + csv.string() + "\"; it keeps its value \"\""},
      {"vastrel_room_hold = -5",
       "flag vastrel_room_hold takes a value from 1 to 3600, not \"-5\"; it keeps its value \"30\""},
      {"anisotropic_override = 4",
       "flag anisotropic_override takes one of \"0\", \"3\", \"5\", not \"4\"; it keeps its value \"0\""},
  };
  std::string text = runtime::testing::read(Settings());
  std::size_t line = std::ranges::count(text, '\n');
  std::vector<std::string> wanted;
  for (const auto& c : cases) {
    text += c.line + "\n";
    wanted.push_back("Config " + Settings().string() + " line " + std::to_string(++line) + ": " + c.said);
  }
  runtime::testing::write(Settings(), text);
  const std::vector<std::string> lines = Start("");
  for (const auto& said : wanted)
    EXPECT_EQ(count_lines(lines, said), 1) << said << " in\n" << ::testing::PrintToString(lines);
  EXPECT_FALSE(fs::exists(csv.parent_path()));
  EXPECT_EQ(runtime::testing::read(Settings()), text) << "the player's lines stay as they are";
}

// The game started from its desktop entry, with the tolva.toml beside it made
// a folder or a link to nothing by the player: the file is named as the player
// named it, and the game ends saying where to start it.
TEST_F(SettingsRoundTrip, ASettingsFileThatIsAFolderOrALinkToNothingIsNamedAsThePlayerNamedIt) {
  ASSERT_FALSE(HasFatalFailure());
  Start("");  // the launcher's first start writes the file
  const fs::path target = l_.root / "dotfiles" / "tolva.toml";
  struct Case { std::string what, said; };
  const Case cases[] = {
      {"folder", "Config " + Settings().string() + " is a folder, not a file; no option was applied"},
      {"link", "Config " + Settings().string() + " is a link to " + target.string() +
                   ", which does not exist; no option was applied"},
  };
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(tolva::testing::Scaled(std::chrono::seconds(60)));
  for (const auto& c : cases) {
    fs::remove_all(Settings());
    if (c.what == "folder")
      fs::create_directory(Settings());
    else
      fs::create_symlink(target, Settings());
    const fs::path log = l_.root / ("desktop start " + c.what + ".log");
    // `timeout` ends a game that hangs, on every path.
    const std::string command = "cd '" + l_.root.path().string() + "' && env -u TOLVA_LAUNCHER timeout " +
                                std::to_string(limit.count()) + " '" + (l_.runtime() / "tolva").string() +
                                "' >/dev/null 2>'" + log.string() + "'";
    const int status = std::system(command.c_str());
    const std::string said = runtime::testing::read(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": status " << status << "\n" << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.said << " in\n" << said;
    EXPECT_EQ(said.find(".tmp"), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::is_symlink(Settings())) << "the player's link stays";
  EXPECT_FALSE(fs::exists(target.parent_path()));
}

}  // namespace
}  // namespace tolva
