// The export run against fake game programs (shell scripts).
#include <gtest/gtest.h>

#include "achievements/achievements.h"
#include "process/tests/fake_game.h"
#include "settings/tests/fixture.h"

namespace tolva::achievements {
namespace {

using settings::testing::entries;
using settings::testing::read_file;
using settings::testing::TempDir;
using settings::testing::write_file;
using tolva::testing::write_program;

// The two raw literals are joined into one JSON text. Its only achievement has imageId 3, which
// matches the icons/3.png that the script writes. The title id must stay eight characters long and
// come first in the text, since writing_program finds and replaces it by that length.
constexpr std::string_view kDoc =
    R"({"titleId":"0012ABCD","languages":["en"],"achievements":[{"id":1,"gamerscore":5,"flags":8,"imageId":3,)"
    R"("label":{"en":"A"},"description":{"en":"B"},"unachieved":{"en":"C"}}]})";

// A program that writes kDoc (with `title`) and an icon into the folder it is
// given, and records its arguments, folder and environment beside itself.
std::string writing_program(std::string_view title = "0012ABCD") {
  std::string doc(kDoc);
  // An empty title turns "titleId":"0012ABCD" into "titleId":"". The script later prints the
  // document inside single quotes, so a title holding a single quote would break the shell code.
  doc.replace(doc.find("0012ABCD"), 8, title);
  return R"(out=""
for a in "$@"; do echo "$a" >> "$(dirname "$0")/args.txt"; case "$a" in --export_achievements=*) out="${a#--export_achievements=}";; esac; done
pwd > "$(dirname "$0")/cwd.txt"
echo "$SDL_MAC_BACKGROUND_APP" > "$(dirname "$0")/env.txt"
mkdir -p "$out/icons" && printf ab > "$out/icons/3.png"
printf '%s\n' ')" + doc + R"(' > "$out/achievements.json"
echo '{"achievements":1}')";
}

TEST(RunExport, MovesTheWrittenExportIntoTheCacheFolder) {
  TempDir dir;
  const auto runtime = dir / "runtime";
  write_program(runtime / "tolva", writing_program());
  write_file(dir / "ach" / "world" / "stale.txt", "old");
  write_file(dir / "ach" / "world.tmp" / "left-over.txt", "old");

  auto exported = run_export(runtime, dir / "game", dir / "ach" / "world", std::nullopt);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(exported->title_id, "0012ABCD");
  // The left-over world.tmp must be gone too, not just unused.
  EXPECT_EQ(entries(dir / "ach"), (std::vector<std::string>{"world"}));
  // Neither stale.txt nor left-over.txt may show up: the old cache folder is replaced, not merged
  // into, and the temporary folder is emptied before the program fills it.
  EXPECT_EQ(entries(dir / "ach" / "world"), (std::vector<std::string>{"achievements.json", "icons"}));
  EXPECT_EQ(read_file(dir / "ach" / "world" / "icons" / "3.png"), "ab");
  // The script appends one line per argument, so this comparison fixes their order and number, and
  // also that the program ran once. The scripts below that read the export folder from $2 depend
  // on this order.
  EXPECT_EQ(read_file(runtime / "args.txt"), "--game_data_root=" + (dir / "game").string() +
                                                 "\n--export_achievements=" + (dir / "ach" / "world.tmp").string() +
                                                 "\n");
  EXPECT_EQ(read_file(runtime / "cwd.txt"), runtime.string() + "\n");
  EXPECT_EQ(read_file(runtime / "env.txt"), "1\n");
}

TEST(RunExport, PassesAPacksFileAndAcceptsItsEmptyTitleId) {
  TempDir dir;
  const auto runtime = dir / "runtime";
  write_program(runtime / "tolva", writing_program(""));
  auto exported = run_export(runtime, dir / "game", dir / "world" / "ashenVeil", dir / "pack" / "spa.bin");
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(exported->title_id, "");
  // The script's case pattern needs "=" right after --export_achievements, so this longer option
  // does not overwrite the output folder it picked up.
  EXPECT_NE(read_file(runtime / "args.txt").find("--export_achievements_from=" + (dir / "pack" / "spa.bin").string()),
            std::string::npos);
  // The game's own export needs its title id.
  auto game = run_export(runtime, dir / "game", dir / "world", std::nullopt);
  ASSERT_FALSE(game);
  EXPECT_EQ(game.error(), "the runtime wrote no achievements");
}

TEST(RunExport, WordsEachFailure) {
  struct Case {
    std::string name;
    std::optional<std::string> program;  // none: not installed
    std::string want;
  };
  // In the exit 2 case the JSON line sits between other output and ends in blanks and a carriage
  // return; the message must hold that line alone, trimmed. With no such line the message ends in
  // a space, and a death by signal has no exit code, hence None.
  const Case cases[] = {
      {"not installed", std::nullopt, "the runtime is not installed"},
      {"exit 2", "echo 'log line'\nprintf '{\"error\":\"default.xex could not be loaded\"}  \r\n'\necho 'tail'\nexit 2",
       "the runtime could not export the achievements (exit Some(2)) {\"error\":\"default.xex could not be loaded\"}"},
      {"exit 3 without a line", "echo 'log'\nexit 3", "the runtime could not export the achievements (exit Some(3)) "},
      {"signal", "kill -9 $$", "the runtime could not export the achievements (exit None) "},
      {"nothing written", "exit 0", "the runtime wrote no achievements"},
      {"broken file", "mkdir -p \"${2#--export_achievements=}\" && echo '{' > \"${2#--export_achievements=}/achievements.json\"",
       "the runtime wrote no achievements"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.program) write_program(dir / "runtime" / "tolva", *c.program);
    write_file(dir / "ach" / "world" / "achievements.json", "kept");
    auto result = run_export(dir / "runtime", dir / "game", dir / "ach" / "world", std::nullopt);
    // Stops the whole test at the first case that succeeds, because error() may only be read from
    // a failed result.
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.want) << c.name;
    // A failed export leaves the cache folder as it was.
    EXPECT_EQ(read_file(dir / "ach" / "world" / "achievements.json"), "kept") << c.name;
  }
}

TEST(RunExport, KillsAProgramThatOutlivesTheLimit) {
  TempDir dir;
  // The mkdir gives the run a temporary folder to clear away. With exec, sleep takes over the
  // shell's process, so killing that process ends the sleep as well instead of leaving a child
  // behind for 30 seconds.
  write_program(dir / "runtime" / "tolva", "mkdir -p \"${2#--export_achievements=}\"\nexec sleep 30");
  auto result =
      run_export(dir / "runtime", dir / "game", dir / "ach" / "world", std::nullopt, std::chrono::milliseconds(100));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the runtime did not finish the export in 100 ms");
  EXPECT_FALSE(fs::exists(dir / "ach" / "world.tmp"));
}

}  // namespace
}  // namespace tolva::achievements
