// tolva-invoke, run as a developer runs it, against fixture folders.
#include <gtest/gtest.h>

#include <fstream>

#include "disc_image/testing/image_writer.h"
#include "disc_image/testing/temp_dir.h"
#include "game_folder/game_folder.h"
#include "host_env/command.h"

namespace tolva::app {
namespace {

namespace fs = std::filesystem;
using disc_image::fixture::pattern_bytes;
using disc_image::fixture::TempDir;
using disc_image::fixture::xex_bytes;
using json = nlohmann::json;

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// program started next reads it whole. Binary mode and the string's own length keep zero bytes
// intact.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Ran {
  int status = -1;
  std::vector<std::string> lines;
};

// One temporary folder serves all runs within a test. Each run is a new process, so what one run
// saves reaches the next only through the files in that folder.
class Invoke : public ::testing::Test {
 protected:
  Ran invoke(std::vector<std::string> args) {
    auto out = os::Command(TOLVA_INVOKE)
                   .args(args)
                   .env("XDG_DATA_HOME", (dir_ / "data").string())
                   .env("HOME", home().string())
                   .env_remove("VASTREL_API_URL")
                   .output();
    EXPECT_TRUE(out) << out.error();
    if (!out) return {};
    // A command that fails still reports on standard output as JSON, so standard error must stay
    // empty here. Usage errors do write to it, and their test runs the program without this
    // helper.
    EXPECT_EQ(out->err, "");
    Ran run{out->status.code.value_or(-1), {}};
    std::istringstream lines(out->out);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    return run;
  }
  fs::path home() const { return dir_ / "home"; }
  TempDir dir_;
};

TEST_F(Invoke, LoadsTheDefaultsAndReadsBackSavedSettings) {
  const std::string saves = home().string() + "/Documents/Games Saves/Dunmere3-Tolva";
  auto first = invoke({"load_settings", "{}"});
  EXPECT_EQ(first.status, 0);
  const std::vector<std::string> defaults = {
      R"({"ok":true,"value":{"gameFolder":null,"userName":null,"fullscreen":true,)"
      R"("graphics":{"renderResolution":null},"uiLanguage":"auto","gameLanguage":null,"gameLanguageChosen":false,)"
      R"("achievementsView":"list","seenReleaseNotes":null,"gpu":null,"savesFolder":")" +
      saves + R"(","minimizeWhilePlaying":true,"account":null,"overlayKey":"F1"}})"};
  // The whole line is compared as text, so the order of the fields counts as well as their values.
  EXPECT_EQ(first.lines, defaults);

  // The saved record starts from the loaded defaults because save_settings refuses one that lacks
  // a required field, as the last case of this test shows.
  json record = json::parse(first.lines.at(0))["value"];
  record["gameFolder"] = "/games/Dunmere 3";
  record["gameLanguage"] = "DEU";
  record["graphics"]["renderResolution"] = "1920x1080";
  auto saved = invoke({"save_settings", json{{"settings", record}}.dump()});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.lines, std::vector<std::string>{R"({"ok":true,"value":null})"});
  auto again = invoke({"load_settings"});
  ASSERT_EQ(again.lines.size(), 1u);
  EXPECT_EQ(json::parse(again.lines[0])["value"], record);
  EXPECT_TRUE(fs::exists(dir_ / "data/com.dunmere3tolva.launcher/runtime/tolva.toml"));

  // This record lacks userName as well, which comes before fullscreen in the defaults, yet the
  // error names fullscreen: a missing nullable field is not what gets reported.
  auto bad = invoke({"save_settings", R"({"settings":{"gameFolder":null}})"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.lines, std::vector<std::string>{
                           R"({"ok":false,"value":"invalid args `settings` for command `save_settings`: )"
                           R"(missing field `fullscreen`"})"});
}

TEST_F(Invoke, ChecksAndPicksFixtureGameFolders) {
  const fs::path game = dir_ / "Dunmere 3";
  const std::string xex = xex_bytes({.title_id = 0x4D5307E6, .media_id = 0x11111111, .image = pattern_bytes(7, 4096)});
  write_file(game / "default.xex", xex);
  // An empty file is enough: the language DEU in the expected verdict comes from the file's name
  // and not from its content.
  write_file(game / "DunGame/CookedXbox360/Coalesced_DEU.bin", "");
  // The digest comes from a first check against a registry that holds just the title. It then goes
  // into the versions file, so media id and digest there both match this very executable, and the
  // later checks can answer "world".
  const std::string digest = game_folder::check_folder(game, {.title_id = "4D5307E6"}).xex_sha256;
  const fs::path versions = dir_ / "versions.toml";
  write_file(versions, "title_id = \"4D5307E6\"\n\n[[versions]]\nid = \"world\"\nname = \"World\"\n"
                       "media_id = \"11111111\"\nxex_sha256 = \"" + digest + "\"\nmanifest = \"tolva_11111111.toml\"\n");
  // The folder is put into the JSON text unescaped, which holds as long as the temporary path has
  // no quotes, backslashes or control characters.
  const std::string ok = R"({"ok":true,"value":{"status":"ok","folder":")" + game.string() +
                         R"(","titleId":"4D5307E6","mediaId":"11111111","versionId":"world","versionName":"World",)"
                         R"("languages":["DEU"]}})";

  auto checked = invoke({"--versions", versions.string(), "check_game_folder", json{{"path", game.string()}}.dump()});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.lines, std::vector<std::string>{ok});

  // A folder that fails the check is still a successful command: "ok" stays true and the reason is
  // in the value's status.
  auto empty = invoke({"check_game_folder", R"({"path":""})"});
  EXPECT_EQ(empty.lines, std::vector<std::string>{R"({"ok":true,"value":{"status":"notADirectory","folder":""}})"});

  const std::string folder_dialog = R"({"dialog":"pick_folder","filters":[]})";
  // The --dialog option answers the dialog in advance. The program prints the dialog's request as
  // one line before the result, so both the request and the verdict can be checked.
  auto picked = invoke({"--versions", versions.string(), "--dialog", "path:" + game.string(), "pick_game_folder"});
  EXPECT_EQ(picked.status, 0);
  EXPECT_EQ(picked.lines, (std::vector<std::string>{folder_dialog, ok}));

  auto cancelled = invoke({"--dialog", "cancel", "pick_game_folder", "{}"});
  EXPECT_EQ(cancelled.lines, (std::vector<std::string>{folder_dialog, R"({"ok":true,"value":null})"}));

  // The answer given here is an existing file without the iso extension. The filter is just part
  // of the printed request, so the file still reaches the image check, which turns it down.
  auto image = invoke({"--dialog", "path:" + versions.string(), "pick_game_image"});
  EXPECT_EQ(image.lines,
            (std::vector<std::string>{R"({"dialog":"pick_file","filters":[{"name":"Xbox 360 disc image","extensions":["iso"]}]})",
                                      R"({"ok":true,"value":{"status":"notADiscImage","folder":")" + versions.string() +
                                          R"("}})"}));
}

TEST_F(Invoke, RecognisesTheFixtureGameWithTheBuiltInRegistry) {
  const fs::path game = dir_ / "game";
  ASSERT_EQ(os::Command(TOLVA_FIXTURE_XEX).arg(game.string()).output()->status.code, 0);
  auto checked = invoke({"check_game_folder", json{{"path", game.string()}}.dump()});
  ASSERT_EQ(checked.lines.size(), 1u);
  const json verdict = json::parse(checked.lines[0])["value"];
  // The verdict is serialised with ordered keys and then converted to plain json, which sorts
  // them. Both sides thus compare by value, whatever order the program printed.
  EXPECT_EQ(verdict, json(nlohmann::ordered_json(game_folder::check_folder(game, versions::Registry::bundled()))));
  // Without this check the comparison above would also pass if both sides agreed on the same
  // failure.
  EXPECT_EQ(verdict["status"], "ok") << verdict;  // the builds here carry the fixture registry
}

// Two kinds of failure are kept apart: an unknown command gives status 1 and a JSON line on
// standard output, bad arguments give status 2 and a message on standard error. Command names are
// case-sensitive, so Load_settings is unknown.
TEST_F(Invoke, ReportsUnknownNamesAndBadUsage) {
  auto unknown = invoke({"Load_settings"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.lines, std::vector<std::string>{R"({"ok":false,"value":"Command Load_settings not found"})"});
  auto out = os::Command(TOLVA_INVOKE).arg("load_settings").arg("{not json").output();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status.code, 2);
  EXPECT_TRUE(out->err.starts_with("tolva-invoke: the arguments are not JSON")) << out->err;
}

}  // namespace
}  // namespace tolva::app
