/*
 * Runs the command bodies by name through a test launcher and compares the JSON that comes back
 * with what the pages expect. A test lays files in the launcher's folders, queues dialog answers
 * in the order the commands will take them, invokes, and then looks at the answer and at what is
 * left on disk. State carries over between calls on one launcher, so the order of steps inside a
 * test matters. Clock, known versions and machine files are replaced through Services where a
 * fixed result is needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "commands/tests/harness.h"
#include "disc_image/testing/image_writer.h"
#include "dlc/dlc.h"
#include "game_folder/game_folder.h"
#include "process/supervisor.h"
#include "process/tests/fake_game.h"
#include "release_notes/release_notes.h"
#include "shell/tests/update_server.h"

namespace tolva::commands {
namespace {

using namespace testing;
using disc_image::fixture::ImageWriter;
using disc_image::fixture::pattern_bytes;
using disc_image::fixture::xex_bytes;
using ordered_json = nlohmann::ordered_json;

constexpr std::uint32_t kTitle = 0x4D5307E6;

// Creates missing parent folders and replaces a file that is already there. The stream is a
// temporary, so the bytes are flushed and the file closed before the function returns and a
// command can read them.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so tests that care whether it exists ask
// for that separately.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two programs with the same title id but different media ids and contents. The registry below
// lists just the first, which makes the second the right game in an unknown version.
const std::string kWorld = xex_bytes({.title_id = kTitle, .media_id = 0x11111111, .image = pattern_bytes(1, 5000)});
const std::string kOther = xex_bytes({.title_id = kTitle, .media_id = 0x22222222, .image = pattern_bytes(2, 5000)});

// A registry that knows kWorld; its digest comes from the check itself.
versions::Registry registry() {
  // The check reports the program's digest even when no version matches. A first pass with an
  // empty version list therefore supplies the digest that the real registry needs, and nothing has
  // to be written out by hand.
  TempDir d;
  write_file(d / "default.xex", kWorld);
  auto unknown = game_folder::check_folder(d.path(), {.title_id = "4D5307E6"});
  return {.title_id = "4D5307E6", .versions = {{.id = "world", .name = "World", .media_id = "11111111",
                                                .xex_sha256 = unknown.xex_sha256, .manifest = "tolva_11111111.toml"}}};
}

// The registry is built once, when the lambda is made; later calls get a copy of it.
Services with_registry() { return Services{.known_versions = [r = registry()] { return r; }}; }

TEST(GameFolderCommands, PassTheFolderChecksVerdictThroughUnchanged) {
  Launcher l(with_registry());
  const fs::path game = l.dir / "game", other = l.dir / "other", image = l.dir / "game.iso",
                 not_image = l.dir / "notes.iso";
  write_file(game / "default.xex", kWorld);
  // An empty file is enough for the folder check to list INT among the languages, as the full
  // comparison at the end of this test shows.
  write_file(game / "DunGame/CookedXbox360/Coalesced_INT.bin", "");
  write_file(other / "default.xex", kOther);
  ImageWriter().file("default.xex", kWorld).write(image);
  write_file(not_image, "not a disc image");
  struct Case {
    std::string path;
    std::string status;
  };
  // Folders and a single image file go through the same command. A file that is no image and a
  // path that does not exist must get different statuses, because the pages tell them apart.
  const Case cases[] = {
      {game.string(), "ok"},
      {other.string(), "unsupportedVersion"},
      {image.string(), "ok"},
      {not_image.string(), "notADiscImage"},
      {(l.dir / "missing").string(), "notADirectory"},
      {"", "notADirectory"},
  };
  for (const auto& c : cases) {
    auto a = l.invoke("check_game_folder", {{"path", c.path}});
    EXPECT_TRUE(a.ok) << c.path;
    EXPECT_EQ(a.value["status"], c.status) << c.path;
    EXPECT_EQ(a.value["folder"], c.path);
    // The verdict must equal a direct call of the folder check with the same registry. Converting
    // to plain json drops the key order, so just the keys and values count.
    EXPECT_EQ(a.value, json(ordered_json(game_folder::check_folder(c.path, registry())))) << c.path;
  }
  // Spells out one whole answer, so that a renamed or added key is noticed even if the folder
  // check and the command change together.
  auto ok = l.invoke("check_game_folder", {{"path", game.string()}});
  EXPECT_EQ(ok.value, json::parse(R"({"status":"ok","folder":")" + game.string() +
                                  R"(","titleId":"4D5307E6","mediaId":"11111111","versionId":"world",)"
                                  R"("versionName":"World","languages":["INT"]})"));
}

// A cancelled dialog, a remote address and a failed dialog all answer null as a success, so the
// page simply stays as it was. A local path goes on to the folder check.
TEST(GameFolderCommands, PickersAnswerNullUnlessTheyGetALocalPath) {
  Launcher l(with_registry());
  write_file(l.dir / "game/default.xex", kWorld);
  for (const char* command : {"pick_game_folder", "pick_game_image"}) {
    // The queued answers are taken one for each call, so these three serve the loop below.
    l.dialogs->answer(std::optional<shell::FileItem>());  // cancelled
    l.dialogs->answer(shell::FileItem::uri("sftp://host/game"));
    l.dialogs->answer(shell::fail("the portal is gone"));
    for (int i = 0; i < 3; ++i) {
      auto a = l.invoke(command);
      EXPECT_TRUE(a.ok) << command;
      EXPECT_EQ(a.value, nullptr) << command << " " << i;
    }
    l.dialogs->answer(shell::FileItem::path(l.dir / "game"));
    auto picked = l.invoke(command);
    EXPECT_EQ(picked.value["status"], "ok") << command;
    EXPECT_EQ(picked.value["versionId"], "world");
  }
  // Two commands with four dialogs each make eight. Index 0 is the first dialog of the folder
  // picker and index 4 the first of the image picker.
  ASSERT_EQ(l.dialogs->kinds.size(), 8u);
  EXPECT_EQ(l.dialogs->kinds[0], shell::DialogKind::pick_folder);
  EXPECT_EQ(l.dialogs->kinds[4], shell::DialogKind::pick_file);
  auto options = l.dialogs->options();
  EXPECT_TRUE(options[0].filters.empty());
  EXPECT_FALSE(options[0].title || options[0].start_dir || options[0].file_name);
  ASSERT_EQ(options[4].filters.size(), 1u);
  EXPECT_EQ(options[4].filters[0].name, "Xbox 360 disc image");
  EXPECT_EQ(options[4].filters[0].extensions, std::vector<std::string>{"iso"});
  EXPECT_FALSE(options[4].title || options[4].start_dir || options[4].file_name);
}

TEST(SettingsCommands, LoadDefaultsOnAFirstStartAndReadBackWhatWasSaved) {
  Launcher l;
  settings::Settings defaults;
  // The default saves folder depends on the home folder, so it is filled in here before the whole
  // record is compared.
  defaults.saves_folder = (l.home() / "Documents/Games Saves/Dunmere3-Tolva").string();
  auto first = l.invoke("load_settings");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.value, json(ordered_json(defaults)));

  // The page sends back the complete record, so the test starts from the loaded one and changes a
  // few fields of different types. Reading it back must give exactly that record, including the
  // fields left alone.
  json saved = first.value;
  saved["gameFolder"] = "/games/Dunmere 3";
  saved["userName"] = "Ash";
  saved["fullscreen"] = false;
  saved["uiLanguage"] = "de";
  saved["overlayKey"] = "F6";
  auto save = l.invoke("save_settings", {{"settings", saved}});
  EXPECT_TRUE(save.ok) << save.value;
  EXPECT_EQ(save.value, nullptr);
  EXPECT_EQ(l.invoke("load_settings").value, saved);
  // One save writes two files: the launcher's own settings and the runtime's configuration.
  EXPECT_TRUE(fs::exists(l.data() / "launcher.toml"));
  EXPECT_TRUE(fs::exists(l.data() / "runtime/tolva.toml"));
}

TEST(SettingsCommands, FailOnlyOnABrokenRuntimeFileAndLeaveFilesAloneOnABadRecord) {
  Launcher l;
  // The array is never closed, so the file does not parse.
  write_file(l.data() / "launcher.toml", "ui_language = [broken");
  auto loaded = l.invoke("load_settings");
  EXPECT_TRUE(loaded.ok);  // a broken launcher file reads as its defaults
  EXPECT_EQ(loaded.value["uiLanguage"], "auto");
  // and the page is told which file and where, to tell the player
  EXPECT_TRUE(loaded.value["launcherFileProblem"].get<std::string>().starts_with(
      (l.data() / "launcher.toml").string() + " line 1: "))
      << loaded.value;
  // Loading put defaults in place of the unreadable file. Saving those over it would wipe what the
  // player wrote, so the save is refused and the text stays.
  auto kept = l.invoke("save_settings", {{"settings", loaded.value}});
  EXPECT_FALSE(kept.ok);
  EXPECT_NE(kept.value.get<std::string>().find("the file was left as it is"), std::string::npos) << kept.value;

  // With one key gone the save must fail without touching the disk: the launcher file keeps its
  // text and no runtime file appears.
  json record = loaded.value;
  record.erase("fullscreen");
  auto rejected = l.invoke("save_settings", {{"settings", record}});
  EXPECT_FALSE(rejected.ok);
  EXPECT_EQ(read_file(l.data() / "launcher.toml"), "ui_language = [broken");
  EXPECT_FALSE(fs::exists(l.data() / "runtime/tolva.toml"));

  const fs::path runtime_file = l.data() / "runtime/tolva.toml";
  // The second equals sign breaks the TOML. Unlike the launcher file, a broken runtime file fails
  // the load itself, and a save must not overwrite it either.
  write_file(runtime_file, "fullscreen = = true\n");
  auto broken = l.invoke("load_settings");
  EXPECT_FALSE(broken.ok);
  EXPECT_TRUE(broken.value.get<std::string>().starts_with(runtime_file.string() + " is not valid TOML: "))
      << broken.value;
  auto not_saved = l.invoke("save_settings", {{"settings", loaded.value}});
  EXPECT_FALSE(not_saved.ok);
  EXPECT_EQ(read_file(runtime_file), "fullscreen = = true\n");
}

TEST(GameStartCommands, CheckTheJoinCodeAndNeedAnInstalledGameProgram) {
  Launcher l;
  struct Case {
    const char* command;
    json args;
    json want;
  };
  // No runtime is installed, so "runtimeMissing" means the arguments got past the room code check,
  // and "startFailed" shows that the code is checked first. Null counts as absent. ABCD-123 passes
  // with its dash, while the underscore in ABC_1234 and the seven letters of ABCDEFG are refused.
  const Case cases[] = {
      {"launch_game", json::object(), {{"kind", "runtimeMissing"}}},
      {"launch_game", {{"joinCode", nullptr}, {"offline", nullptr}}, {{"kind", "runtimeMissing"}}},
      {"launch_game", {{"joinCode", "ABCD-123"}, {"offline", true}}, {{"kind", "runtimeMissing"}}},
      {"launch_game", {{"joinCode", "ABC_1234"}}, {{"kind", "startFailed"}, {"detail", "not a room code: ABC_1234"}}},
      {"launch_game", {{"joinCode", "ABCDEFG"}}, {{"kind", "startFailed"}, {"detail", "not a room code: ABCDEFG"}}},
      {"prepare_shaders", json::object(), {{"kind", "runtimeMissing"}}},
  };
  for (const auto& c : cases) {
    auto a = l.invoke(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command << c.args;
    EXPECT_EQ(a.value, c.want) << c.command << c.args;
  }
  // None of the refused starts may leave a game marked as running.
  EXPECT_FALSE(l.shell->app().state<runtime::GameProcess>()->running());
}

TEST(MachineCommands, AnswerTheMachinesFactsTheCardsAndTheRunningVersionsNotes) {
  TempDir machine;  // a processor without a name and no memory figure or cards
  // The processor entry has no model name, and there is no memory file and no graphics card entry
  // under this root. The command must then answer null, null and an empty list and still succeed.
  write_file(machine / "proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\n");
  Launcher l(Services{.system_root = machine.path()});
  // The game's title id comes from the registry the build was given (its own test names it).
  json info = l.invoke("get_system_info").value;
  EXPECT_TRUE(info.value("titleId", json()).is_string()) << info;
  // The id is taken out after its type is checked, so that the rest can be compared as a whole.
  info.erase("titleId");
  EXPECT_EQ(info, json::parse(R"({"chip":null,"gpus":[],"memoryGb":null,"arch":"x86_64","os":"linux"})"));

  // The card list comes from the runtime program itself, so without one the command fails with a
  // plain text. The script written next stands where that program would be and prints one device.
  auto none = l.invoke("list_gpus");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value, "the runtime is not installed");
  tolva::testing::write_program(
      l.data() / "runtime/tolva",
      R"(echo '{"devices":[{"name":"llvmpipe","uuid":"cc","type":"cpu","vendorId":65541}],"automatic":"cc"}')");
  auto listed = l.invoke("list_gpus");
  EXPECT_TRUE(listed.ok) << listed.value;
  EXPECT_EQ(listed.value["devices"].size(), 1u) << listed.value;

  auto notes = l.invoke("get_release_notes");
  EXPECT_TRUE(notes.ok);
  ASSERT_TRUE(notes.value.is_object()) << notes.value;
  EXPECT_EQ(notes.value["version"], "0.6.14");
  // The items are compared with the release notes module, so new wording needs no change here; the
  // version number above does.
  EXPECT_EQ(notes.value["items"], json(release_notes::current("0.6.14")->items));
}

// Follows the packages from a first start through refused installs, an installed package and its
// removal. Each refusal is reached by meeting the condition before it.
TEST(ContentCommands, ReportInstallRemoveAndPickPackages) {
  Launcher l;
  auto none = l.invoke("dlc_state");
  ASSERT_TRUE(none.ok) << none.value;
  ASSERT_EQ(none.value["entries"].size(), 5u);
  EXPECT_EQ(none.value["entries"][0], json({{"id", "ashenVeil"}, {"status", "notInstalled"}}));
  EXPECT_EQ(none.value["otherPackages"], 0);
  EXPECT_EQ(none.value["ashenVeil"], false);
  // The package does not exist either, but the missing game folder is reported first.
  EXPECT_EQ(l.invoke("install_dlc", {{"package", "/nowhere.pkg"}}).value, "no game folder");

  // With a game folder set and a real package file, the next condition in line refuses: the
  // runtime.
  json saved = l.invoke("load_settings").value;
  saved["gameFolder"] = (l.dir / "game").string();
  ASSERT_TRUE(l.invoke("save_settings", {{"settings", saved}}).ok);
  const fs::path picked = l.dir / "picked.pkg";
  write_file(picked, "LIVE");
  auto refused = l.invoke("install_dlc", {{"package", picked.string()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "the runtime needs its update first (Play installs it)");

  // The add-on campaign installed: it needs the runtime first.
  const fs::path saves = l.home() / "Documents/Games Saves/Dunmere3-Tolva";
  // The marker file alone makes this folder count as the add-on. The folder's name, "campaign",
  // differs from the add-on's id, and removal by id still has to find and delete it.
  write_file(dlc::content_dir(saves) / "campaign" / dlc::kAshenVeilMarker, "");
  auto present = l.invoke("dlc_state");
  EXPECT_EQ(present.value["entries"][0]["status"], "needsRuntime");
  EXPECT_EQ(present.value["packages"], json::array({"campaign"}));
  EXPECT_EQ(present.value["ashenVeilPlayable"], false);
  EXPECT_EQ(l.invoke("remove_dlc", {{"id", "ironBastion"}}).value, "it is not installed");
  auto removed = l.invoke("remove_dlc", {{"id", "ashenVeil"}});
  EXPECT_TRUE(removed.ok) << removed.value;
  EXPECT_EQ(removed.value, nullptr);
  EXPECT_FALSE(fs::exists(dlc::content_dir(saves) / "campaign"));

  l.dialogs->answer(std::optional<shell::FileItem>());
  l.dialogs->answer(shell::FileItem::uri("sftp://host/a.pkg"));
  // The byte FF is not valid UTF-8 and could not be written as JSON. The answer carries the
  // replacement character, EF BF BD, in its place, so the call succeeds instead of being rejected
  // by the frame.
  l.dialogs->answer(shell::FileItem::path(l.dir / "a\xff.pkg"));
  EXPECT_EQ(l.invoke("pick_dlc_package").value, nullptr);
  EXPECT_EQ(l.invoke("pick_dlc_package").value, nullptr);
  EXPECT_EQ(l.invoke("pick_dlc_package").value, (l.dir / "a\xEF\xBF\xBD.pkg").string());
  ASSERT_EQ(l.dialogs->kinds.size(), 3u);
  EXPECT_EQ(l.dialogs->kinds[0], shell::DialogKind::pick_file);
  auto options = l.dialogs->options();
  EXPECT_TRUE(options[0].filters.empty());
  EXPECT_FALSE(options[0].title || options[0].start_dir || options[0].file_name);
}

TEST(RuntimeCommands, ReachTheRuntimeFolderOfTheLaunchersDataFolder) {
  Launcher l;
  auto status = l.invoke("get_runtime_status");
  EXPECT_TRUE(status.ok) << status.value;
  EXPECT_TRUE(status.value.is_object()) << status.value;
  // A launcher without a shader cache answers 0, not an error. The file written next holds five
  // bytes, and the answer becomes 5.
  EXPECT_EQ(l.invoke("shader_storage_bytes").value, 0);
  write_file(l.data() / "cache/shaders/shareable/a.xpso", "12345");
  EXPECT_EQ(l.invoke("shader_storage_bytes").value, 5);
  // The file exists and so does the build folder, so the refusal can come only from where the file
  // lies.
  const std::string outside = (l.dir / "build.log").string();
  write_file(outside, "");
  fs::create_directories(l.data() / "build");
  EXPECT_EQ(l.invoke("show_build_log", {{"path", outside}}).value, "not a build log: " + outside);
  // No kit and no runtime build anywhere this test looks.
  auto install = l.invoke("install_runtime");
  EXPECT_FALSE(install.ok);
  // The kind the pages tell apart, and nothing else: no detail goes with it.
  EXPECT_EQ(install.value, json({{"kind", "noKit"}})) << install.value;
  // Compares the written text as well, since the pages receive exactly this.
  EXPECT_EQ(install.value.dump(), R"({"kind":"noKit"})");
}

// Counts how often the compiler is really run. The judgement is kept for later calls in the same
// launcher, and an absent or false "fresh" must use it; true judges anew.
TEST(CompilerCommands, JudgeTheCompilerOnceARunUntilCheckAgain) {
  Launcher l;
  // A clang newer than any on the machine, so the search picks it; it counts
  // every run that is not a version question.
  const fs::path bin = l.dir / "bin", runs = l.dir / "runs";
  // Asked for its version, the script answers and leaves no trace. Otherwise it drains its input
  // and adds one line to the runs file.
  write_file(bin / "clang++-30", "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'clang version 30.0.1'; exit 0; }\n"
                                 "cat >/dev/null\necho run >>'" + runs.string() + "'\n");
  // A file written through a stream is not executable, and without this the search could not run
  // it.
  fs::permissions(bin / "clang++-30", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  // Gives the total number of runs so far, not those of this call, and checks that the answer
  // itself is the same each time.
  auto ask = [&](json args = json::object()) {
    auto a = l.invoke("get_compiler_status", std::move(args));
    EXPECT_TRUE(a.ok) << a.value;
    EXPECT_EQ(a.value, json({{"status", "ready"}, {"version", "clang 30.0.1"}}));
    return std::ranges::count(read_file(runs), '\n');
  };
  const auto first = ask();
  // How many runs one judgement takes is left open. If it takes two, the totals go 2, 2, 2, 4, 4:
  // just the "fresh" call adds to them.
  EXPECT_GE(first, 1);
  EXPECT_EQ(ask(), first);
  EXPECT_EQ(ask({{"fresh", false}}), first);
  EXPECT_EQ(ask({{"fresh", true}}), 2 * first);
  EXPECT_EQ(ask(), 2 * first);
  ::setenv("PATH", old_path.c_str(), 1);
}

TEST(SavesCommands, ReachTheSavesOfTheLaunchersSettings) {
  Launcher l;
  auto status = l.invoke("get_save_status");
  EXPECT_TRUE(status.ok) << status.value;
  EXPECT_EQ(status.value["status"], "empty");
  EXPECT_EQ(status.value["hasSaves"], false);
  // Bad input is turned down with an error record that has a kind and the text given: a relative
  // folder here, and a backup id that climbs out of its folder next.
  EXPECT_EQ(l.invoke("change_saves_folder", {{"folder", "relative"}, {"replace", false}}).value,
            json({{"kind", "io"}, {"detail", "not an absolute folder: relative"}}));
  EXPECT_EQ(l.invoke("restore_save_backup", {{"backupId", "../x"}}).value,
            json({{"kind", "backupMissing"}, {"detail", "../x"}}));
  l.dialogs->answer(shell::FileItem::path(l.dir / "saves"));
  EXPECT_EQ(l.invoke("pick_saves_folder").value, (l.dir / "saves").string());
  // The single queued answer was used by the call before, so this one gets null like a cancelled
  // dialog.
  EXPECT_EQ(l.invoke("pick_saves_folder").value, nullptr);

  const fs::path moved = l.dir / "moved";
  auto change = l.invoke("change_saves_folder", {{"folder", moved.string()}, {"replace", false}});
  EXPECT_TRUE(change.ok) << change.value;
  EXPECT_EQ(change.value, moved.string());
  // The move must also reach the settings, or the next start would look in the old folder.
  EXPECT_EQ(l.invoke("load_settings").value["savesFolder"], moved.string());
}

TEST(UpdateCommands, ReadAndEndTheUpdateUnderWay) {
  Launcher l;
  auto app = l.shell->app();
  EXPECT_EQ(l.invoke("update_state").value, nullptr);
  // With no update under way there is nothing to end, which is answered as false and not as an
  // error.
  EXPECT_EQ(l.invoke("end_update_check").value, false);

  auto state = app.state<updater::UpdateState>();
  // Puts the state in place directly, as if the launcher had started with an update check.
  state->set(updater::PendingUpdate{.from = "0.6.14", .to = "", .notes = {}, .phase = updater::UpdatePhase::check});
  EXPECT_EQ(l.invoke("update_state").value, json::parse(R"({"from":"0.6.14","to":"","notes":[],"phase":"check"})"));
  shell::WindowOptions update;
  update.label = "update";
  ASSERT_TRUE(app.create_window(update));
  // Ending the check does three things, tested one by one below: it clears the state, closes the
  // update window and shows the main one.
  EXPECT_EQ(l.invoke("end_update_check").value, true);
  EXPECT_EQ(state->get(), std::nullopt);
  EXPECT_FALSE(app.window("update"));
  auto main = app.window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->is_visible(), true);

  // A finished update is answered once and its record file goes.
  state->set(updater::PendingUpdate{.from = "0.6.13", .to = "0.6.14", .notes = {"Faster"}, .phase = updater::UpdatePhase::game});
  // In the "game" phase end_update_check must leave the update alone and answer false.
  // finish_update then gives it out once, deletes the record file and answers null from then on.
  write_file(l.data() / "update-pending.json", "{}");
  EXPECT_EQ(l.invoke("end_update_check").value, false);
  EXPECT_EQ(l.invoke("finish_update").value,
            json::parse(R"({"from":"0.6.13","to":"0.6.14","notes":["Faster"],"phase":"game"})"));
  EXPECT_FALSE(fs::exists(l.data() / "update-pending.json"));
  EXPECT_EQ(l.invoke("finish_update").value, nullptr);
}

TEST(UpdateCommands, CheckAndInstallThroughTheUpdaterFacility) {
  namespace fake = shell::fake_updates;
  fake::Server server;
  fake::KeyPair key;
  TempDir installed;
  write_file(installed / "tolva-launcher", "old program");
  std::vector<fs::path> restarted;
  // The hook points the updater at a file in a temporary folder and at the local server, with the
  // public half of the key that the offers are made with. The restart handler just notes the path,
  // so the test process goes on.
  Launcher l({}, command_table(), {}, nullptr, [&](shell::Builder& b, shell::Context& c) {
    b.updater().program(installed / "tolva-launcher");
    b.restart_handler([&](const fs::path& p, const std::vector<std::string>&) { restarted.push_back(p); });
    c.plugins["updater"] = {{"endpoints", {server.endpoint()}}, {"pubkey", key.public_text()}};
  });

  // Offering the version that is already running counts as no update, so the check answers null
  // and an install is refused.
  server.offer("0.6.14", fake::package({{"tolva-launcher", "same"}}), key, "- Same");
  EXPECT_EQ(l.invoke("check_for_update").value, nullptr);
  auto none = l.invoke("install_update");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value, "no update available");

  const auto bytes = fake::package({{"tolva-launcher", "new program"}});
  server.offer("0.6.15", bytes, key, "- Faster\n  builds\n- Quieter");
  auto found = l.invoke("check_for_update");
  ASSERT_TRUE(found.ok) << found.value;
  // The notes come back unchanged and also as list items. The indented second line belongs to the
  // first bullet, so "Faster" and "builds" join with a space and two items result.
  EXPECT_EQ(found.value,
            json::parse(R"({"version":"0.6.15","currentVersion":"0.6.14","notes":"- Faster\n  builds\n- Quieter","items":["Faster builds","Quieter"]})"));
  EXPECT_EQ(l.invoke("update_state").value, nullptr) << "a check touches no state";

  // A test's restart comes back, so the command answers null.
  auto done = l.invoke("install_update");
  EXPECT_TRUE(done.ok) << done.value;
  EXPECT_EQ(read_file(installed / "tolva-launcher"), "new program");
  EXPECT_EQ(restarted, std::vector<fs::path>{installed / "tolva-launcher"});
  // The record is written for the start after the restart. It already has the phase "game" and
  // carries the notes as items.
  EXPECT_EQ(read_file(l.data() / "update-pending.json"),
            R"({"from":"0.6.14","to":"0.6.15","notes":["Faster builds","Quieter"],"phase":"game"})");

  // This launcher has no updater configuration, and the check must say so instead of answering
  // null, which would read as up to date.
  Launcher without;
  auto refused = without.invoke("check_for_update");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "the updater is not set up in this application");
}

TEST(OnlineCommands, TakeTheServiceAddressOnlyWhenItKeepsTheSessionPrivate) {
  struct Case {
    std::optional<std::string> env;
    std::string want;
  };
  // Plain http is taken only for this machine: the two loopback addresses and localhost. A host
  // that merely begins with "localhost" is another machine, so the standard address is used, as it
  // is for any other plain http host here.
  const Case cases[] = {
      {std::nullopt, "https://vastrel.dunmere3tolva.com"},
      {"https://staging.example", "https://staging.example"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"http://localhost", "http://localhost"},
      {"http://[::1]:9/", "http://[::1]:9/"},
      {"http://localhost.example.com", "https://vastrel.dunmere3tolva.com"},
      {"http://vastrel.example", "https://vastrel.dunmere3tolva.com"},
      {"", "https://vastrel.dunmere3tolva.com"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.env) env["VASTREL_API_URL"] = *c.env;
    // The variable goes in through the launcher's own environment map, so the cases do not affect
    // one another or the test process.
    Launcher l({}, command_table(), env);
    auto a = l.invoke("vastrel_server");
    EXPECT_EQ(a.value, json::parse(R"({"dev":false,"choice":"production","url":")" + c.want + "\"}"))
        << c.env.value_or("(unset)");
  }
  Launcher l;
  auto events = l.shell->app().state<VastrelEvents>();
  EXPECT_EQ(l.invoke("vastrel_events_stop").value, nullptr);
  EXPECT_EQ(l.invoke("vastrel_events_stop").value, nullptr);
  // Each stop moves the generation on, even with no channel open, so two stops leave it at 2.
  EXPECT_EQ(events->generation.load(), 2u);
  auto set = l.invoke("vastrel_server_set", {{"choice", "local"}});
  EXPECT_FALSE(set.ok);
  EXPECT_EQ(set.value, "only the development launcher chooses its Vastrel server");
  // The refused choice must not have changed the address in use.
  EXPECT_EQ(l.invoke("vastrel_server").value["url"], "https://vastrel.dunmere3tolva.com");
}

}  // namespace
}  // namespace tolva::commands

namespace tolva::commands {
namespace {

using namespace testing;

// Fixes the clock and the compiler's name, so that suggested file names can be compared exactly
// and no real compiler has to be asked.
Services diagnostics_services(std::int64_t now_seconds = 1'700'000'000) {
  Services s;
  s.now = [now_seconds] { return std::chrono::system_clock::time_point(std::chrono::seconds(now_seconds)); };
  s.compiler_label = [] { return std::optional<std::string>("clang 19.1.7"); };
  return s;
}

std::vector<std::string> texts(const json& array) {
  std::vector<std::string> out;
  for (const auto& v : array) out.push_back(v.get<std::string>());
  return out;
}

TEST(DiagnosticCommands, PlanTheFilesOfABundle) {
  Launcher l(diagnostics_services());
  auto plan = l.invoke("diagnostic_plan");
  ASSERT_TRUE(plan.ok) << plan.value;
  EXPECT_EQ(plan.value, json::parse(R"([
    {"name":"summary.txt","kind":"summary","bytes":2048,"included":true},
    {"name":"system.txt","kind":"system","bytes":1024,"included":true},
    {"name":"launcher/game-output.txt","kind":"gameOutput","bytes":0,"included":true},
    {"name":"crash/coredumpctl-info.txt","kind":"crashReport","bytes":0,"included":false}])"));
  // The line is 28 bytes with its newline, which is the size the plan must show. The log takes
  // index 2, after the summary and system files and ahead of the game output.
  write_file(l.data() / "runtime/logs/tolva_7.log", "[1] [Tolva] Active gamertag\n");
  plan = l.invoke("diagnostic_plan");
  EXPECT_EQ(plan.value[2], json::parse(R"({"name":"logs/tolva_7.log","kind":"gameLog","bytes":28,"included":true})"));

}

TEST(DiagnosticCommands, SaveTheBundleWhereThePlayerChoseAndShowIt) {
  // The folder is static, so it stays until the test program ends and does not vanish when the
  // lambda returns.
  const fs::path bin = [] {
    static TempDir d;
    return d.path();
  }();
  write_file(bin / "record", "");
  // Stands in for the desktop's opener and writes down what it was asked to open. It is found
  // because its folder comes first on PATH.
  tolva::testing::write_program(bin / "xdg-open", "echo \"$1\" >> '" + (bin / "record").string() + "'");
  tolva::testing::ScopedEnv path("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

  Launcher l(diagnostics_services());
  EXPECT_EQ(l.invoke("show_diagnostic").value, "no diagnostic file written");
  const auto out = l.dir / "out";
  fs::create_directories(out);
  write_file(l.data() / "runtime/logs/tolva_run.log", "[1] [Tolva] Active gamertag\n[2] [info] in " +
                                                          l.home().string() + "/x\n");

  l.dialogs->answer(std::optional<shell::FileItem>());  // cancelled
  // Cancelling is a success with null, and it must not count as a written file: show_diagnostic
  // still has nothing to show afterwards.
  auto cancelled = l.invoke("create_diagnostic", {{"leftOut", json::array()}, {"gameOutput", json::array()}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.value, nullptr);
  ASSERT_EQ(l.dialogs->options().size(), 1u);
  const auto options = l.dialogs->options().front();
  // The number in the suggested name is the fixed clock's time in seconds.
  EXPECT_EQ(options.file_name, "tolva-diagnostic-1700000000.zip");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].name, "Zip");
  EXPECT_EQ(options.filters[0].extensions, std::vector<std::string>{"zip"});
  EXPECT_FALSE(options.title);
  EXPECT_FALSE(options.start_dir);
  EXPECT_EQ(l.dialogs->kinds.back(), shell::DialogKind::save_file);
  EXPECT_EQ(l.invoke("show_diagnostic").value, "no diagnostic file written");

  // The chosen extension is not zip, so the bundle goes to notes.zip and nothing is created under
  // the name notes.txt. The file list lacks system.txt, which was left out, and has the game
  // output, which was given one line.
  l.dialogs->answer(shell::FileItem::path(out / "notes.txt"));
  auto created = l.invoke("create_diagnostic", {{"leftOut", {"system.txt"}}, {"gameOutput", {"a line"}}});
  ASSERT_TRUE(created.ok) << created.value;
  EXPECT_EQ(created.value["path"], (out / "notes.zip").string());
  EXPECT_EQ(created.value["bytes"], fs::file_size(out / "notes.zip"));
  EXPECT_EQ(texts(created.value["files"]),
            (std::vector<std::string>{"summary.txt", "logs/tolva_run.log", "launcher/game-output.txt"}));
  EXPECT_FALSE(fs::exists(out / "notes.txt"));

  auto shown = l.invoke("show_diagnostic");
  EXPECT_TRUE(shown.ok) << shown.value;
  EXPECT_EQ(shown.value, nullptr);
  // The opener gets the folder that holds the bundle, not the bundle itself.
  EXPECT_EQ(read_file(bin / "record"), out.string() + "\n");

  // A name whose extension is zip in capitals is used as it is; the newest bundle is the one shown.
  fs::create_directories(out / "second");
  l.dialogs->answer(shell::FileItem::path(out / "second/Bundle.ZIP"));
  created = l.invoke("create_diagnostic", {{"leftOut", json::array()}, {"gameOutput", json::array()}});
  ASSERT_TRUE(created.ok) << created.value;
  EXPECT_EQ(created.value["path"], (out / "second/Bundle.ZIP").string());
  // A later cancelled dialog must not forget the last bundle, so showing it opens the second
  // folder.
  l.dialogs->answer(std::optional<shell::FileItem>());
  EXPECT_EQ(l.invoke("create_diagnostic", {{"leftOut", json::array()}, {"gameOutput", json::array()}}).value, nullptr);
  EXPECT_TRUE(l.invoke("show_diagnostic").ok);
  EXPECT_EQ(read_file(bin / "record"), out.string() + "\n" + (out / "second").string() + "\n");

  // A name without an extension gains one.
  l.dialogs->answer(shell::FileItem::path(out / "plain"));
  created = l.invoke("create_diagnostic", {{"leftOut", json::array()}, {"gameOutput", json::array()}});
  ASSERT_TRUE(created.ok) << created.value;
  EXPECT_EQ(created.value["path"], (out / "plain.zip").string());
  EXPECT_TRUE(fs::is_regular_file(out / "plain.zip"));

  // The path is still remembered but the file is gone, and that is answered as if no bundle had
  // been written.
  fs::remove(out / "plain.zip");
  EXPECT_EQ(l.invoke("show_diagnostic").value, "no diagnostic file written");
}

TEST(DiagnosticCommands, AnswerEveryFailureWithADiagnosticError) {
  // Five seconds before 1970 would put a minus sign into the suggested file name; the check
  // further down expects 0 instead.
  Launcher l(diagnostics_services(-5));
  const auto out = l.dir / "out";
  fs::create_directories(out);
  json everything = json::array();
  // Collects every name in the plan, so leaving all of them out leaves nothing to write.
  for (const auto& e : l.invoke("diagnostic_plan").value) everything.push_back(e["name"]);
  // The answer has to be queued before the call, since the command opens its dialog while it runs.
  auto ask = [&](shell::DialogAnswer answer, json left_out = json::array()) {
    l.dialogs->answer(std::move(answer));
    return l.invoke("create_diagnostic", {{"leftOut", left_out}, {"gameOutput", json::array()}});
  };
  auto nothing = ask(shell::FileItem::path(out / "all.zip"), everything);
  EXPECT_EQ(l.dialogs->options().size(), 1u);  // asked where, then found nothing to write
  EXPECT_FALSE(nothing.ok);
  EXPECT_EQ(nothing.value, json::parse(R"({"kind":"nothingChosen"})"));
  EXPECT_EQ(l.dialogs->options().back().file_name, "tolva-diagnostic-0.zip");  // a clock before 1970

  EXPECT_EQ(ask(shell::FileItem::uri("sftp://host/x.zip")).value,
            json::parse(R"({"kind":"unwritable","detail":"not a local path"})"));
  EXPECT_EQ(ask(shell::fail("the portal is gone")).value,
            json::parse(R"({"kind":"io","detail":"the portal is gone"})"));

  // The dialog confirmed replacing notes.tar, not the notes.zip that stands beside it.
  write_file(out / "notes.zip", "the player's own file");
  // Turning notes.tar into notes.zip would hit a file the player was never asked about, so the
  // command refuses and the file keeps its contents.
  EXPECT_EQ(ask(shell::FileItem::path(out / "notes.tar")).value,
            json({{"kind", "unwritable"}, {"detail", "a file named " + (out / "notes.zip").string() + " is already there"}}));
  EXPECT_EQ(read_file(out / "notes.zip"), "the player's own file");

  // Here the frame's argument check fails before the body runs, so the error is a plain text and
  // not a record with a kind.
  auto missing = l.invoke("create_diagnostic", {{"leftOut", json::array()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `gameOutput` for command `create_diagnostic`: command create_diagnostic missing required key "
            "gameOutput");
  // None of the failures above may be remembered as a written bundle.
  EXPECT_EQ(l.invoke("show_diagnostic").value, "no diagnostic file written");
}

TEST(AchievementsCommand, ReadsTheCachedExportAndTheGamesUnlocks) {
  Launcher l(with_registry());
  const fs::path game = l.dir / "game";
  write_file(game / "default.xex", kWorld);
  // Without a usable game folder the answer is a status the page can show, not a failed call. A
  // null folder and a missing one get the same status.
  EXPECT_EQ(l.invoke("get_achievements", {{"gameFolder", nullptr}, {"uiLocale", "en"}}).value,
            json({{"status", "noGame"}}));
  EXPECT_EQ(l.invoke("get_achievements", {{"gameFolder", (l.dir / "missing").string()}, {"uiLocale", "en"}}).value,
            json({{"status", "noGame"}}));
  // No export yet and no game program to write one.
  EXPECT_EQ(l.invoke("get_achievements", {{"gameFolder", game.string()}, {"uiLocale", "en"}}).value,
            json({{"status", "noRuntime"}}));

  // The export lies under the version's id, "world", which the command learns by checking the game
  // folder. The unlocks in the next file lie in the saves folder under the title id.
  write_file(l.data() / "achievements/world/achievements.json",
             R"({"titleId":"4D5307E6","languages":["en","fr"],"achievements":[)"
             R"({"id":1,"gamerscore":20,"flags":8,"imageId":0,"label":{"en":"One","fr":"Un"},)"
             R"("description":{"en":"Done"},"unachieved":{"en":"Do"}},)"
             R"({"id":2,"gamerscore":30,"flags":0,"imageId":0,"label":{"en":"Two"},"description":{},"unachieved":{}}]})");
  // A filetime counts steps of 100 nanoseconds. This one lies 10,000 steps, or one millisecond,
  // after the start of 1970, and so comes back as unlockedAt 1.
  write_file(l.home() / "Documents/Games Saves/Dunmere3-Tolva/achievements/4D5307E6.toml",
             "[unlocked]\n1 = { filetime = 116444736000010000 }\n");
  auto a = l.invoke("get_achievements", {{"gameFolder", game.string()}, {"gameLanguage", "FRA"}, {"uiLocale", "en"}});
  EXPECT_TRUE(a.ok) << a.value;
  // FRA selects the French name "Un"; the description has no French text and falls back to the
  // English "Done". The second achievement is locked and hidden, so its name, description and
  // score are null, yet its 30 still counts in the total of 50. One of two is unlocked, so
  // completedAt stays null.
  EXPECT_EQ(a.value, json::parse(R"({"status":"ok","achievements":[)"
                                 R"({"id":1,"name":"Un","description":"Done","gamerscore":20,"hidden":false,)"
                                 R"("unlocked":true,"unlockedAt":1,"icon":null},)"
                                 R"({"id":2,"name":null,"description":null,"gamerscore":null,"hidden":true,)"
                                 R"("unlocked":false,"unlockedAt":null,"icon":null}],)"
                                 R"("unlockedCount":1,"earnedGamerscore":20,"totalGamerscore":50,"completedAt":null})"));
}

}  // namespace
}  // namespace tolva::commands
