/*
 * Tests the content functions from package header to removal, against real files in temporary
 * folders. Tests that install, patch or remove build a World, whose runtime is a shell script: it
 * logs its arguments, makes the folders a real run would leave and prints the answer the test has
 * chosen. The tests then compare returned texts, the files left on disk and the number of logged
 * runs, which shows whether the program was started or an earlier result was used. The tests of
 * the parsers and of run_tool do without a World.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <fstream>
#include <limits>
#include <memory>

#include "disc_image/testing/temp_dir.h"
#include "dlc/dlc.h"
#include "process/tests/fake_game.h"
#include "testing/deadline.h"

namespace tolva::dlc {
namespace {

using disc_image::fixture::TempDir;
using nlohmann::ordered_json;

// Makes the missing parent folders too, so that a test can lay out a deep tree with one call per
// file. An existing file is replaced.
void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string. World::runs depends on that before the first run, when
// there is no log yet.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_be32(std::string& bytes, std::size_t at, std::uint32_t v) {
  // The shift goes 24, 16, 8, 0, so the highest byte comes first: 2 is stored as 00 00 00 02, the
  // form identify reads.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The defaults make a valid package of this game whose content id belongs to no map pack. A test
// names only the fields it wants different.
struct Header {
  std::string magic = "LIVE";
  std::string content_id = "00112233445566778899aabbccddeeff00112233";
  std::uint32_t type = 2;
  std::uint32_t title = title_id();
  std::size_t size = kHeaderSize + 64;
  std::string tail{};  // bytes after the header
};

std::string package_bytes(const Header& h) {
  // Never shorter than the magic, so the replace below overwrites bytes and does not change the
  // length.
  std::string bytes(std::max(h.size, h.magic.size()), '\0');
  bytes.replace(0, h.magic.size(), h.magic);
  // The fields lie deep in the header. A package meant to be cut short has no room for them and
  // keeps only its magic.
  if (bytes.size() >= kHeaderSize) {
    // Two hex digits make one byte: for i = 1 the default id gives "11", stored as 0x11. It is the
    // reverse of what identify does to compare ids.
    for (std::size_t i = 0; i < 20; ++i)
      bytes[0x32C + i] = static_cast<char>(std::stoul(h.content_id.substr(2 * i, 2), nullptr, 16));
    put_be32(bytes, 0x344, h.type);
    put_be32(bytes, 0x360, h.title);
  }
  return bytes + h.tail;
}

// The id must be one of kMapPacks, since the search result is used as it is. The tail lands behind
// the header, where the script's search for "ASHEN" can find it.
std::string pack_header(std::string_view id, std::string tail = {}) {
  auto pack = std::ranges::find(kMapPacks, id, &MapPack::id);
  return package_bytes({.content_id = std::string(pack->content_id), .tail = std::move(tail)});
}

struct ZipEntry {
  std::string name;
  std::string bytes{};
  bool folder = false;
};

// Returns nothing because the ASSERT macros leave the function they stand in with a plain return.
// A failure here ends the helper, not the calling test.
void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  std::unique_ptr<struct archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  ASSERT_EQ(archive_write_set_format_zip(a.get()), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(a.get(), path.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_filetype(entry.get(), e.folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size belongs to the entry's header, so it is set before the header is written and the
    // data follows.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.bytes.size()));
    ASSERT_EQ(archive_write_header(a.get(), entry.get()), ARCHIVE_OK);
    if (!e.bytes.empty()) archive_write_data(a.get(), e.bytes.data(), e.bytes.size());
  }
  // Closing writes the zip's directory at the end of the file. It is done by hand to check the
  // result, which the deleter would drop.
  ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
}

// A saves folder, a game folder, a runtime folder, and a stand-in game
// program that installs packages by copying them and makes a patch.
struct World {
  // Members are set up in the order they are declared: dir has to stay first, and saves ahead of
  // content, because the later paths are built from them.
  TempDir dir;
  fs::path saves = dir / "saves";
  fs::path game = dir / "game";
  fs::path runtime = dir / "runtime";
  fs::path content = content_dir(saves);

  World() {
    fs::create_directories(saves);
    // The patch needs this file: without it prepare_patch reports that the game files cannot be
    // read.
    write_file(game / "DunGame/CookedXbox360/DunGame.xxx", "game files");
    program();
  }

  // `patch_answer` is what patch mode prints; a package holding "ASHEN" is
  // the add-on campaign.
  void program(std::string_view install_answer = R"({"ok":true,"display_name":"Pack","folder":"x"})",
               std::string_view patch_answer = R"({"ok":true,"kind":"ashen_veil"})") {
    // One script serves both modes, picked by the argument it finds. The log gets one line per
    // run, with all the arguments. The line "a log line" comes before the answer, so each run also
    // checks that the reader skips ordinary output. The answers stand in single quotes in the
    // script and therefore must not contain one.
    std::string body = R"sh(
for a in "$@"; do case "$a" in --install_content=*) pkg="${a#*=}";; --make_dlc_patch=*) patch="${a#*=}";; esac; done
echo "$@" >> ")sh" + (dir / "runs.log").string() + R"sh("
echo 'a log line'
if [ -n "$pkg" ]; then
  d=")sh" + content.string() + R"sh(/"$(basename "$pkg")
  mkdir -p "$d"
  if grep -q ASHEN "$pkg"; then mkdir -p "$d/DunGame/CookedXbox360"; : > "$d/DunGame/CookedXbox360/SP_Bank_P.xxx"; fi
  echo ')sh" + std::string(install_answer) + R"sh('
fi
if [ -n "$patch" ]; then
  mkdir -p "$patch/DunGame/Patches"; : > "$patch/DunGame/Patches/ScriptPatch_DunGame.bin"
  echo ')sh" + std::string(patch_answer) + R"sh('
fi)sh";
    // Replaces the earlier script, so a test can change the answers halfway through.
    testing::write_program(runtime / "tolva", body);
  }

  // Each run appends one line, so the line breaks are the count; no log file means 0.
  int runs() {
    auto log = read_file(dir / "runs.log");
    return static_cast<int>(std::ranges::count(log, '\n'));
  }
  // Stores the file outside the saves folder, as something a player might pick, and returns its
  // path.
  fs::path package(const std::string& name, const std::string& bytes) {
    write_file(dir / "picked" / name, bytes);
    return dir / "picked" / name;
  }
  // Puts a package folder in place directly, with no run of the program and no registry entry.
  // With `campaign` it also gets the marker file by which ashen_veil finds it.
  void installed(const std::string& name, bool campaign = false) {
    fs::create_directories(content / name);
    if (campaign) write_file(content / name / kAshenVeilMarker, "");
  }
};

std::string json_of(const DlcState& s) { return ordered_json(s).dump(); }

TEST(Identify, AcceptsOnlyDownloadableContentOfTheGame) {
  struct Case {
    const char* what;
    Header header;
    std::string answer;  // an error text, or "=" + pack id ("=" alone: none)
  };
  const std::string bastion(kMapPacks[0].content_id);
  std::string upper = bastion;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // The three magics are all covered, "LIVE" through the default. The lengths sit on both sides of
  // the limit: one byte less than kHeaderSize is damaged, exactly kHeaderSize is enough.
  const Case cases[] = {
      {"three bytes", {.magic = "LIV", .size = 3}, "it is not an Xbox 360 content package"},
      {"other magic", {.magic = "XEX2"}, "it is not an Xbox 360 content package"},
      {"cut header", {.size = kHeaderSize - 1}, "the package is damaged: its header is cut short"},
      {"other game", {.title = title_id() + 1}, "it is not content for Dunmere 3"},
      {"title update", {.type = 1}, "it is not downloadable content (a Marketplace package)"},
      {"unknown content", {.magic = "CON "}, "="},
      {"map pack", {.magic = "PIRS", .content_id = bastion, .size = kHeaderSize}, "=ironBastion"},
  };
  for (const auto& c : cases) {
    auto got = identify(package_bytes(c.header).substr(0, c.header.size));
    if (c.answer.starts_with('=')) {
      ASSERT_TRUE(got) << c.what << ": " << got.error();
      // An accepted package without a known pack yields "=", matching the bare "=" in the table.
      // For "=ironBastion" the first character is dropped and the pack id compared.
      EXPECT_EQ(got->value_or("="), c.answer == "=" ? "=" : c.answer.substr(1)) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error(), c.answer) << c.what;
    }
  }
  TempDir dir;
  EXPECT_TRUE(read_header(dir / "missing").error().starts_with("cannot read " + (dir / "missing").string() + ": "));
  // Longer than a header, to show that the reading stops at kHeaderSize and does not take in the
  // whole package.
  write_file(dir / "long", std::string(2000, 'x'));
  EXPECT_EQ(read_header(dir / "long")->size(), kHeaderSize);
}

TEST(Registry, WritesSortedPrettyJsonWholeAndReadsBadFilesAsEmpty) {
  TempDir dir;
  EXPECT_TRUE(load_registry(dir.path()).empty());
  ASSERT_TRUE(save_registry(dir.path(), {}));
  EXPECT_EQ(read_file(dir / "dlc-packages.json"), "{}");
  // Given with tempestFields first, but written sorted by key.
  ASSERT_TRUE(save_registry(dir.path(), {{"tempestFields", "b"}, {"emberCrown", "a"}}));
  EXPECT_EQ(read_file(dir / "dlc-packages.json"), "{\n  \"emberCrown\": \"a\",\n  \"tempestFields\": \"b\"\n}");
  EXPECT_EQ(load_registry(dir.path()).at("emberCrown"), "a");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "nothing temporary is left beside it";
  // An array, a value that is not a string, text behind the object and a cut-off object. Each
  // makes the whole registry empty; no part of it is kept.
  for (const char* bad : {"[]", "{\"a\": 1}", "{\"a\":\"b\"} x", "{"}) {
    write_file(dir / "dlc-packages.json", bad);
    EXPECT_TRUE(load_registry(dir.path()).empty()) << bad;
  }
  // White space around the object is valid JSON and does no harm.
  write_file(dir / "dlc-packages.json", " {\"a\":\"b\"}\n");
  EXPECT_EQ(load_registry(dir.path()).size(), 1u);

  // Saving does not create the saves folder, so a missing one is an error the caller gets to see.
  auto failed = save_registry(dir / "no-such-folder", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot write dlc-packages.json: No such file or directory");
}

TEST(Install, AFolderInPlaceOfTheRegistryGivesAClearError) {
  World w;
  // load_registry takes only a regular file and reads this as empty. The trouble shows when the
  // install comes to write its record.
  fs::create_directories(w.saves / "dlc-packages.json");
  EXPECT_TRUE(load_registry(w.saves).empty());
  auto done = install(w.runtime, w.game, w.saves, w.package("first.pkg", pack_header("emberCrown")));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "cannot write dlc-packages.json: Is a directory");
  // The content page still reads: the package is there, only not recorded.
  EXPECT_EQ(state(w.runtime, w.game, w.saves, true).packages, std::vector<std::string>{"first.pkg"});
  // "first.pkg" does not start with the content id and no entry was saved, so neither way of
  // looking up the pack leads to it.
  EXPECT_FALSE(pack_folder(w.saves, "emberCrown"));
}

TEST(State, WithoutContentEverythingIsAbsent) {
  World w;
  // Compares the whole text, which pins the order of the keys and of the entries as well as the
  // values.
  EXPECT_EQ(json_of(state(w.runtime, w.game, w.saves, true)),
            R"({"entries":[{"id":"ashenVeil","status":"notInstalled"},{"id":"ironBastion","status":"notInstalled"},)"
            R"({"id":"emberCrown","status":"notInstalled"},{"id":"tempestFields","status":"notInstalled"},)"
            R"({"id":"arenaSurge","status":"notInstalled"}],"otherPackages":0,"packages":[],"ashenVeil":false,)"
            R"("ashenVeilPlayable":false})");
  EXPECT_TRUE(launch_arguments(w.runtime, w.game, w.saves).empty());
  EXPECT_TRUE(installed_pack_achievements(w.saves).empty());
  // With no package in place neither state nor launch_arguments has a reason to start the program.
  EXPECT_EQ(w.runs(), 0);
}

TEST(State, FindsPacksByRegistryOrContentIdAndCountsTheRest) {
  World w;
  // Upper case here, lower case in the table: the match must not depend on it.
  std::string upper(kMapPacks[1].content_id);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  w.installed(upper + "_pack");                                      // emberCrown by its id
  w.installed(std::string(kMapPacks[2].content_id) + "a");            // tempestFields, first in order
  w.installed(std::string(kMapPacks[2].content_id) + "b");            // a second one: another package
  w.installed("whatever");                                           // arenaSurge through the registry
  w.installed("zz-unknown");
  write_file(w.content / "plain-file", "not a package");
  // One accepted value and two refused ones: "whatever/" loses its separator, ".." and the nested
  // path are ignored. emberCrown is then still found by its content id, while ironBastion has no
  // such folder and stays absent.
  write_file(w.saves / "dlc-packages.json",
             R"({"arenaSurge":"whatever/","ironBastion":"..","emberCrown":"whatever/zz-unknown"})");

  EXPECT_EQ(pack_folder(w.saves, "arenaSurge"), w.content / "whatever");
  EXPECT_EQ(pack_folder(w.saves, "ironBastion"), std::nullopt);
  EXPECT_EQ(pack_folder(w.saves, "emberCrown"), w.content / (upper + "_pack"));
  EXPECT_EQ(pack_folder(w.saves, "tempestFields"), w.content / (std::string(kMapPacks[2].content_id) + "a"));

  auto s = state(w.runtime, w.game, w.saves, false);
  EXPECT_EQ(s.entries[0], (DlcEntry{"ashenVeil", DlcStatus::notInstalled}));
  EXPECT_EQ(s.entries[1], (DlcEntry{"ironBastion", DlcStatus::notInstalled}));
  EXPECT_EQ(s.entries[2], (DlcEntry{"emberCrown", DlcStatus::installed}));
  EXPECT_EQ(s.entries[3], (DlcEntry{"tempestFields", DlcStatus::installed}));
  EXPECT_EQ(s.entries[4], (DlcEntry{"arenaSurge", DlcStatus::installed}));
  // The second tempestFields folder and "zz-unknown". The plain file is no package and is not
  // counted.
  EXPECT_EQ(s.other_packages, 2u);
  ASSERT_EQ(s.packages.size(), 5u);
  // Names sort by their bytes, where "A" comes before "a", so the folder in upper case precedes
  // the two tempestFields ones.
  EXPECT_EQ(s.packages[0], upper + "_pack");
  EXPECT_EQ(s.packages[4], "zz-unknown");

  write_file(w.content / "whatever/spa.bin", "spa");
  auto packs = installed_pack_achievements(w.saves);
  EXPECT_TRUE(packs.empty());  // arenaSurge carries none, the others have no spa.bin
  // The same pack now has its spa.bin and appears with its range from the table, 66 to 72.
  write_file(w.content / (upper + "_pack") / "spa.bin", "spa");
  packs = installed_pack_achievements(w.saves);
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0], (PackAchievements{"emberCrown", w.content / (upper + "_pack") / "spa.bin", 66, 72}));
}

TEST(State, FinishesOrForgetsWhatAKilledInstallLeftAndNeverListsItsWorkFolders) {
  World w;
  // The largest process id there can be, far above those a system hands out, so that the owner of
  // these leftovers counts as ended.
  const std::string dead = std::to_string(std::numeric_limits<pid_t>::max());
  // Killed after the game program put the pack in place, before the registry named it.
  w.installed("Ember.pkg");
  // The folder named in this record is in place, so the install is finished: its registry entry is
  // expected below.
  write_file(w.saves / (".dlc-installing-" + dead + "-0"), R"({"id":"emberCrown","name":"Ember.pkg"})");
  // Killed before: nothing in place.
  write_file(w.saves / (".dlc-installing-" + dead + "-1"), R"({"id":"arenaSurge","name":"Arena.pkg"})");
  // A record naming a folder outside the content folder is forgotten.
  w.installed("../escape");
  // ".." leads to a folder that does exist, so being there must not be enough for a record to be
  // accepted.
  write_file(w.saves / (".dlc-installing-" + dead + "-2"), R"({"id":"ironBastion","name":".."})");
  // The game program's work folders, of ended installs and of older kinds.
  write_file(w.content / (".tolva-install-" + dead + "-0") / "name", "Tempest.pkg");
  // A half-copied package inside the work folder. It has to go with the folder and must not show
  // up as content.
  write_file(w.content / (".tolva-install-" + dead + "-0") / "new" / "spa.bin", "half");
  write_file(w.content / (".Old.pkg.installing-" + dead) / "spa.bin", "half");

  const auto s = state(w.runtime, w.game, w.saves, true);
  EXPECT_EQ(s.packages, (std::vector<std::string>{"Ember.pkg"}));
  EXPECT_EQ(s.other_packages, 0u);
  EXPECT_EQ(s.entries[2], (DlcEntry{"emberCrown", DlcStatus::installed}));
  // Of the three records only the first leaves an entry.
  EXPECT_EQ(load_registry(w.saves), (Registry{{"emberCrown", "Ember.pkg"}}));
  for (const auto& entry : fs::directory_iterator(w.saves))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".dlc-installing-")) << entry.path();
  // Only Ember.pkg is left; the work folders are really deleted and not just hidden from the list.
  EXPECT_EQ(std::distance(fs::directory_iterator(w.content), fs::directory_iterator()), 1);

  // A running install's work folder stays, and is still no package.
  const std::string running = ".tolva-install-" + std::to_string(::getppid()) + "-0";
  write_file(w.content / running / "name", "Next.pkg");
  EXPECT_EQ(state(w.runtime, w.game, w.saves, true).packages, (std::vector<std::string>{"Ember.pkg"}));
  EXPECT_TRUE(fs::exists(w.content / running));
}

TEST(Install, TakesOnlyRegularFilesAndAnswersAtOnce) {
  World w;
  const fs::path pipe = w.dir / "picked" / "Pipe.pkg";
  fs::create_directories(pipe.parent_path());
  // Opening a pipe that nobody writes to blocks. If install opened the file before checking its
  // kind, this test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directories(w.dir / "picked" / "Folder.pkg");
  // A link is judged by what it points to, so the message speaks of a pipe and not of a link.
  fs::create_symlink(pipe, w.dir / "picked" / "link-to-pipe.pkg");
  const std::pair<fs::path, std::string> cases[] = {
      {pipe, "a named pipe"},
      {w.dir / "picked" / "link-to-pipe.pkg", "a named pipe"},
      {"/dev/null", "a device"},
      {w.dir / "picked" / "Folder.pkg", "a folder"},
  };
  for (const auto& [path, what] : cases)
    EXPECT_EQ(install(w.runtime, w.game, w.saves, path).error(),
              path.string() + " is " + what + ", not a content package file");
  EXPECT_EQ(install(w.runtime, w.game, w.saves, w.dir / "absent.pkg").error(),
            "cannot read " + (w.dir / "absent.pkg").string() + ": No such file or directory");
  // The refusal comes before anything happens: the program has not run and the saves folder is
  // still empty.
  EXPECT_EQ(w.runs(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(w.saves), fs::directory_iterator()), 0);
}

TEST(State, TheCampaignIsPlayableOnlyWithARuntimeAGameFolderAndAPatch) {
  World w;
  w.installed("campaign", true);
  // A campaign that is installed but has no runtime: present, yet not playable.
  auto s = state(w.runtime, w.game, w.saves, false);
  EXPECT_EQ(s.entries[0].status, DlcStatus::needsRuntime);
  EXPECT_TRUE(s.ashen_veil);
  EXPECT_FALSE(s.ashen_veil_playable);
  EXPECT_EQ(state(w.runtime, std::nullopt, w.saves, true).entries[0].status, DlcStatus::unsupported);
  // Neither a missing runtime nor a missing game folder may lead to a patch run.
  EXPECT_EQ(w.runs(), 0);

  s = state(w.runtime, w.game, w.saves, true);
  EXPECT_EQ(s.entries[0].status, DlcStatus::ready);
  EXPECT_TRUE(s.ashen_veil_playable);
  EXPECT_EQ(s.other_packages, 0u);
  // This call to state made the patch, and launch_arguments below uses it without a second run.
  EXPECT_EQ(w.runs(), 1);
  const auto update = "--update_data_root=" + patch_dir(w.runtime).string();
  EXPECT_EQ(launch_arguments(w.runtime, w.game, w.saves), (std::vector<std::string>{update, "--dlc_campaign=true"}));
  EXPECT_EQ(w.runs(), 1);  // the patch is current
  EXPECT_TRUE(launch_arguments(w.runtime, std::nullopt, w.saves).empty());

  // No install follows in this test, so the install answer can stay empty. The new folder
  // "another" changes the set of packages, which makes the patch out of date, and the attempt to
  // make it again is refused.
  w.program({}, R"({"ok":false,"error":"no"})");
  w.installed("another");
  EXPECT_EQ(state(w.runtime, w.game, w.saves, true).entries[0].status, DlcStatus::unsupported);
  EXPECT_TRUE(launch_arguments(w.runtime, w.game, w.saves).empty());

  w.program({}, R"({"ok":true,"kind":"characters"})");
  // A patch for the characters is passed to the game without the campaign switch, even though the
  // campaign's folder is there.
  EXPECT_EQ(launch_arguments(w.runtime, w.game, w.saves), (std::vector<std::string>{update}));
}

TEST(ToolReport, ReadsTheLastAnswerLine) {
  struct Case {
    const char* output;
    std::optional<ToolReport> report;  // none: no answer
  };
  // Blank lines at the end are skipped, line ends may be \r\n, and of two answers the last counts.
  // Unknown keys are ignored and a null kind is the same as none. An unknown kind, a repeated key,
  // a missing or non-boolean "ok", or anything before or behind the object on its line means that
  // there is no answer.
  const Case cases[] = {
      {"log\n{\"ok\":true,\"display_name\":\"Ashen Veil\",\"folder\":\"f\",\"characters\":[\"a\"]}\n\n",
       ToolReport{true, "Ashen Veil", "", std::nullopt}},
      {"{\"ok\":true}\r\nlog\r\n{\"ok\":false}\r\n", ToolReport{false, "", "", std::nullopt}},
      {"{\"ok\":true,\"kind\":null}", ToolReport{true, "", "", std::nullopt}},
      {"[true,\"n\",\"e\",\"none\"]", std::nullopt},  // does not start with "{"
      {"{\"ok\":true,\"kind\":\"characters\",\"patch_size\":5}", ToolReport{true, "", "", PatchKind::characters}},
      {" {\"ok\":true}", std::nullopt},
      {"{\"ok\":true,\"kind\":\"maps\"}", std::nullopt},
      {"{\"ok\":true,\"ok\":true}", std::nullopt},
      {"{\"ok\":1}", std::nullopt},
      {"{\"error\":\"e\"}", std::nullopt},
      {"{\"ok\":true} trailing", std::nullopt},
      {"{\"ok\":true}\n\xff\xfe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = read_report(c.output);
    if (c.report) {
      ASSERT_TRUE(got) << c.output << ": " << got.error();
      EXPECT_EQ(*got, *c.report) << c.output;
    } else {
      ASSERT_FALSE(got) << c.output;
      // All refusals share one text, whatever was wrong with the line.
      EXPECT_EQ(got.error(), "the runtime gave no answer") << c.output;
    }
  }
}

TEST(ToolRuns, StartTheProgramAndJudgeItsAnswerNotItsExitStatus) {
  TempDir dir;
  const std::array<std::string, 3> args = {"--a=1", "--b=2", "--c=3"};
  EXPECT_EQ(run_tool(dir.path(), args, tolva::testing::Scaled(std::chrono::seconds(5))).error(), "the runtime is not installed");

  // The script records its working folder, its arguments and one environment variable, then
  // answers "ok" and exits with 3. The run must count as a success all the same.
  testing::write_program(dir / "tolva",
                         "pwd > \"" + (dir / "where").string() + "\"; echo \"$@ $SDL_MAC_BACKGROUND_APP\" > \"" +
                             (dir / "args").string() + "\"; echo '{\"ok\":true}'; exit 3");
  auto ok = run_tool(dir.path(), args, tolva::testing::Scaled(std::chrono::seconds(5)));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_TRUE(ok->ok);
  // The closing 1 is the value of SDL_MAC_BACKGROUND_APP, which run_tool has to set for the
  // program.
  EXPECT_EQ(read_file(dir / "args"), "--a=1 --b=2 --c=3 1\n");
  // Drops the line break that pwd adds. The temporary folder may itself be reached through a link,
  // hence the canonical path on the other side.
  EXPECT_EQ(fs::path(read_file(dir / "where").substr(0, read_file(dir / "where").size() - 1)), fs::canonical(dir.path()));

  testing::write_program(dir / "tolva", "echo '{\"ok\":false}'");
  // A refusal by the program is still an answer: run_tool succeeds, and a missing error text reads
  // as empty.
  EXPECT_EQ(run_tool(dir.path(), args, tolva::testing::Scaled(std::chrono::seconds(5)))->error, "");

  // Far more output than a pipe holds comes through before the answer.
  testing::write_program(dir / "tolva", "i=0; while [ $i -lt 3000 ]; do echo 'a line of log output that fills the pipe'; i=$((i+1)); done; echo '{\"ok\":true,\"error\":\"x\"}'");
  // 3000 lines of 41 bytes make 123,000 bytes, while a Linux pipe holds 65,536 by default. If the
  // output were read only after the program's end, both sides would wait for each other until the
  // time ran out.
  EXPECT_EQ(run_tool(dir.path(), args, tolva::testing::Scaled(std::chrono::seconds(20)))->error, "x");

  // exec makes sleep take the shell's place, so the process that was started is the one that
  // sleeps, with no child behind it.
  testing::write_program(dir / "tolva", "exec sleep 30");
  EXPECT_EQ(run_tool(dir.path(), args, std::chrono::milliseconds(200)).error(), "the runtime did not finish");
}

TEST(Patch, IsMadeAgainOnlyWhenItsSourcesChange) {
  World w;
  w.installed("campaign", true);
  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::ashen_veil);
  // The base for the counts below: each further run shows that something made the patch stale.
  EXPECT_EQ(w.runs(), 1);
  EXPECT_TRUE(read_file(w.dir / "runs.log").starts_with("--game_data_root=" + w.game.string() + " --user_data_root=" +
                                                        w.saves.string() + " --make_dlc_patch=" +
                                                        patch_dir(w.runtime).string()));
  const fs::path manifest = patch_dir(w.runtime) / "dlc_patch.json";
  auto written = parse_manifest(read_file(manifest));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->packages, std::vector<std::string>{"campaign"});
  EXPECT_EQ(written->game.size(), 64u);
  // Pins the layout of the manifest: the game's key first, an indent of two spaces and no line
  // break at the end.
  EXPECT_TRUE(read_file(manifest).starts_with("{\n  \"DunGame.xxx\": \""));
  EXPECT_FALSE(read_file(manifest).ends_with("\n"));

  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::ashen_veil);
  EXPECT_EQ(w.runs(), 1);
  // The manifest still matches, but the patch file it speaks of is gone, which is reason enough
  // for a new run.
  fs::remove(patch_dir(w.runtime) / "DunGame/Patches/ScriptPatch_DunGame.bin");
  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::ashen_veil);
  EXPECT_EQ(w.runs(), 2);
  // One more package folder no longer matches the list stored in the manifest.
  w.installed("other");
  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::ashen_veil);
  EXPECT_EQ(w.runs(), 3);

  // A null kind is stale; kind "none" stays current without a patch file.
  auto m = *parse_manifest(read_file(manifest));
  m.kind = std::nullopt;
  write_file(manifest, manifest_text(m));
  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::ashen_veil);
  EXPECT_EQ(w.runs(), 4);
  m.kind = PatchKind::none;
  write_file(manifest, manifest_text(m));
  fs::remove(patch_dir(w.runtime) / "DunGame/Patches/ScriptPatch_DunGame.bin");
  // "none" is returned from the manifest although no patch file exists, and the count stays at 4.
  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::none);
  EXPECT_EQ(w.runs(), 4);

  // An answer without a kind takes it from the installed folders.
  w.program({}, R"({"ok":true})");
  // Without a manifest the patch has to be made again, this time with an answer that names no
  // kind. The campaign's marker is still there and decides it.
  fs::remove(manifest);
  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::ashen_veil);
  // Only "other" remains, an empty folder, so the kind worked out from the folders becomes none.
  fs::remove_all(w.content / "campaign");
  ASSERT_EQ(prepare_patch(w.runtime, w.game, w.saves), PatchKind::none);
  EXPECT_EQ(parse_manifest(read_file(manifest))->kind, PatchKind::none);

  // No game files: nothing is run and the folder stays as it was.
  const int before = w.runs();
  // Now the game cannot be fingerprinted, so the call fails before the program starts and the old
  // manifest survives.
  fs::remove(w.game / "DunGame/CookedXbox360/DunGame.xxx");
  EXPECT_EQ(prepare_patch(w.runtime, w.game, w.saves).error(), "the game files or the runtime cannot be read");
  EXPECT_TRUE(fs::exists(manifest));
  EXPECT_EQ(w.runs(), before);

}

TEST(Patch, FingerprintsADiscImageBySizeAndTime) {
  TempDir dir;
  write_file(dir / "game.iso", "0123456789");
  // The first time is that of the last access, the second that of the last change. Both are fixed
  // so that the fingerprint can be compared exactly: 10 bytes and 1700000000 seconds.
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "game.iso").c_str(), times, 0), 0);
  EXPECT_EQ(game_fingerprint(dir / "game.iso"), "disc image 10:1700000000");
  // Same size, later change: the fingerprint must still differ.
  times[1].tv_sec = 1700000100;
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "game.iso").c_str(), times, 0), 0);
  EXPECT_EQ(game_fingerprint(dir / "game.iso"), "disc image 10:1700000100");
  EXPECT_EQ(runtime_fingerprint(dir.path()).error(), "the game files or the runtime cannot be read");

  // A manifest may also be a plain array, with its values in the order game, runtime, packages,
  // kind. In an object the game's key is required, a repeated key or an unknown kind is refused,
  // an extra key is ignored and missing packages mean an empty list.
  EXPECT_TRUE(parse_manifest(R"(["g","r",["a"],"characters"])"));
  EXPECT_FALSE(parse_manifest(R"({"runtime":"r"})"));
  EXPECT_FALSE(parse_manifest(R"({"DunGame.xxx":"g","runtime":"r","kind":"other"})"));
  EXPECT_FALSE(parse_manifest(R"({"DunGame.xxx":"g","DunGame.xxx":"g","runtime":"r"})"));
  EXPECT_EQ(parse_manifest(R"({"DunGame.xxx":"g","runtime":"r","x":1})")->packages.size(), 0u);
}

TEST(Install, RunsTheGameProgramAndRecordsTheMapPack) {
  World w;
  auto picked = w.package("first.pkg", pack_header("emberCrown"));
  auto done = install(w.runtime, w.game, w.saves, picked);
  ASSERT_TRUE(done) << done.error();
  // On success the caller gets the display name from the program's answer.
  EXPECT_EQ(*done, "Pack");
  EXPECT_EQ(w.runs(), 1);  // no campaign: no patch run
  EXPECT_TRUE(read_file(w.dir / "runs.log").ends_with("--install_content=" + picked.string() + "\n"));
  EXPECT_EQ(load_registry(w.saves).at("emberCrown"), "first.pkg");

  // Again from another file: the new folder is the pack's.
  auto again = w.package("second.pkg", pack_header("emberCrown"));
  // Both files carry the same content id. The registry entry moves on to the new folder, and
  // "first.pkg" stays on disk as one of the other packages.
  ASSERT_TRUE(install(w.runtime, w.game, w.saves, again));
  EXPECT_EQ(pack_folder(w.saves, "emberCrown"), w.content / "second.pkg");
  EXPECT_EQ(state(w.runtime, w.game, w.saves, true).other_packages, 1u);

  // With the campaign installed, every install brings the patch up to date.
  ASSERT_TRUE(install(w.runtime, w.game, w.saves, w.package("av.pkg", package_bytes({.tail = "ASHEN"}))));
  // Three installs and one patch run; the first two installs made no patch, because there was no
  // campaign yet.
  EXPECT_EQ(w.runs(), 4);
  w.program(R"({"ok":true,"display_name":"Maps"})", R"({"ok":false,"error":"the patch failed"})");
  EXPECT_EQ(install(w.runtime, w.game, w.saves, w.package("third.pkg", pack_header("arenaSurge"))).error(),
            "the patch failed");
  EXPECT_EQ(load_registry(w.saves).at("arenaSurge"), "third.pkg");  // installed and recorded all the same

  // The program refuses without giving a reason: the error text is empty, and no registry entry is
  // made.
  w.program(R"({"ok":false})");
  EXPECT_EQ(install(w.runtime, w.game, w.saves, w.package("x.pkg", pack_header("ironBastion"))).error(), "");
  EXPECT_FALSE(load_registry(w.saves).contains("ironBastion"));

  const int before = w.runs();
  // Wrong files are turned away by their header, before the program is started.
  EXPECT_EQ(install(w.runtime, w.game, w.saves, w.package("one", "P")).error(), "it is not an Xbox 360 content package");
  EXPECT_EQ(install(w.runtime, w.game, w.saves, w.package("tu", package_bytes({.type = 1}))).error(),
            "it is not downloadable content (a Marketplace package)");
  EXPECT_EQ(w.runs(), before);
  fs::remove(w.runtime / "tolva");
  EXPECT_EQ(install(w.runtime, w.game, w.saves, w.package("y.pkg", pack_header("ironBastion"))).error(),
            "the runtime is not installed");
}

TEST(Install, ANameThatIsNotUtf8IsInstalledAndRecordedUnderItsReadableForm) {
  World w;
  // A lone byte E9 is not valid UTF-8, and JSON could not store the name as it is. Each such byte
  // turns into U+FFFD in the registry.
  auto odd = w.package("Pack \xE9t\xE9.pkg", pack_header("tempestFields"));
  ASSERT_TRUE(install(w.runtime, w.game, w.saves, odd));
  EXPECT_EQ(load_registry(w.saves).at("tempestFields"), "Pack \uFFFDt\uFFFD.pkg");
  // The script names the folder after the path it is given, so the program must have received the
  // readable name too; the registry entry and the folder agree.
  EXPECT_EQ(pack_folder(w.saves, "tempestFields"), w.content / "Pack \uFFFDt\uFFFD.pkg");
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_FALSE(fs::exists(w.saves / kZipWorkFolder));
  // Removal finds the folder under the same readable name. It needs no run of the program, as the
  // count below shows.
  ASSERT_TRUE(remove(w.saves, "tempestFields"));
  EXPECT_FALSE(pack_folder(w.saves, "tempestFields"));
  EXPECT_EQ(w.runs(), 1);

}

TEST(Install, TakesTheFirstPackageOutOfAZipAndLeavesNoWorkFolder) {
  World w;
  const auto zip = w.dir / "picked/pack.zip";
  fs::create_directories(zip.parent_path());
  // What has to be passed over comes first: a folder, a text file and an entry shorter than a
  // magic. Then follow two packages, of which only the first may be taken.
  write_zip(zip, {{"readme/", "", true},
                  {"readme/notes.txt", "hello"},
                  {"tiny", "CO"},
                  {"../../escape/Ember.pkg", pack_header("emberCrown")},
                  {"second.pkg", pack_header("tempestFields")}});
  auto done = install(w.runtime, w.game, w.saves, zip);
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(fs::is_directory(w.content / "Ember.pkg"));
  EXPECT_FALSE(fs::exists(w.content / "second.pkg"));
  // Followed as written from a folder inside saves, "../../escape" would end up here. Only the
  // last part of the entry's name, "Ember.pkg", may be used.
  EXPECT_FALSE(fs::exists(w.dir / "escape"));
  EXPECT_EQ(load_registry(w.saves).at("emberCrown"), "Ember.pkg");
  EXPECT_FALSE(fs::exists(w.saves / kZipWorkFolder));

  struct Case {
    std::vector<ZipEntry> entries;
    std::string error;
  };
  // In the second case the content is a proper package, but ".." leaves no name to give it.
  const Case cases[] = {
      {{{"docs/", "", true}, {"docs/a.txt", "text"}}, "the .zip has no Xbox 360 content package"},
      {{{"..", pack_header("emberCrown")}}, "a package in the .zip has no name"},
  };
  for (const auto& c : cases) {
    write_zip(zip, c.entries);
    EXPECT_EQ(install(w.runtime, w.game, w.saves, zip).error(), c.error);
    EXPECT_FALSE(fs::exists(w.saves / kZipWorkFolder));
  }
  // The first four bytes are the signature of a zip entry, so the file is taken for a zip; the
  // rest is junk that cannot be read as one.
  write_file(zip, std::string("PK\x03\x04", 4) + std::string(40, '\x7f'));
  auto broken = install(w.runtime, w.game, w.saves, zip);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("the .zip cannot be read: ")) << broken.error();
  EXPECT_FALSE(fs::exists(w.saves / kZipWorkFolder));
}

TEST(Remove, DeletesTheInstalledFolderAndItsRegistryEntryOnly) {
  World w;
  // Found by its content id alone, with no registry entry, so its removal has nothing to change in
  // the registry file.
  w.installed(std::string(kMapPacks[0].content_id) + "-pack");
  w.installed("campaign-b", true);
  w.installed("campaign-c", true);
  w.installed("by-registry");
  // Written compact: any rewrite would come out pretty-printed.
  write_file(w.saves / kRegistryFile, R"({"emberCrown":"by-registry"})");

  // A known pack that is absent and an id that looks like a path get the same answer.
  EXPECT_EQ(remove(w.saves, "tempestFields").error(), "it is not installed");
  EXPECT_EQ(remove(w.saves, "../x").error(), "it is not installed");
  ASSERT_TRUE(remove(w.saves, "ironBastion"));
  EXPECT_FALSE(fs::exists(w.content / (std::string(kMapPacks[0].content_id) + "-pack")));
  EXPECT_EQ(read_file(w.saves / kRegistryFile), R"({"emberCrown":"by-registry"})");

  ASSERT_TRUE(remove(w.saves, "ashenVeil"));
  EXPECT_FALSE(fs::exists(w.content / "campaign-b"));
  // Two folders hold the campaign. One call removes only the first in name order, the one
  // ashen_veil returns.
  EXPECT_TRUE(fs::exists(w.content / "campaign-c"));

  ASSERT_TRUE(remove(w.saves, "emberCrown"));
  EXPECT_FALSE(fs::exists(w.content / "by-registry"));
  EXPECT_TRUE(load_registry(w.saves).empty());
  // With its last entry gone the registry is written as an empty object and not deleted.
  EXPECT_EQ(read_file(w.saves / kRegistryFile), "{}");
  EXPECT_EQ(remove(w.saves, "emberCrown").error(), "it is not installed");
}

TEST(Remove, FinishesARemovalCutShortAfterItsFolderWent) {
  World w;
  // Killed after the rename out of the content folder: the registry still names the pack.
  write_file(w.saves / kRegistryFile, R"({"emberCrown":"by-registry","tempestFields":"other"})");
  w.installed("other");
  // The folder is already missing, but the entry alone is enough for a removal to succeed; it
  // drops that entry and keeps the other.
  ASSERT_TRUE(remove(w.saves, "emberCrown"));
  EXPECT_EQ(load_registry(w.saves).count("emberCrown"), 0u);
  EXPECT_EQ(load_registry(w.saves).count("tempestFields"), 1u);
  // With folder and entry both gone there is nothing left to finish, so the next call is an error.
  EXPECT_EQ(remove(w.saves, "emberCrown").error(), "it is not installed");
}

TEST(Remove, LeavesAPackWholeWhenItCannotBeMoved) {
  World w;
  w.installed("campaign", true);
  // The content folder moves to another file system behind a link, where no
  // rename from the saves folder reaches it, for root as for anyone.
  const fs::path elsewhere = fs::path("/dev/shm") / ("tolva-dlc-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(elsewhere, ec);
  if (ec) GTEST_SKIP() << "no second file system at /dev/shm";
  // Clears the folder on every way out of the test, including the early return of a failed ASSERT,
  // since it lies outside the World's temporary folder.
  struct Gone {
    fs::path path;
    ~Gone() { fs::remove_all(path); }
  } gone{elsewhere};
  fs::copy(w.content, elsewhere / "content", fs::copy_options::recursive);
  fs::remove_all(w.content);
  // The path stays the same for the code under test, but a rename from there into the saves folder
  // now crosses file systems, which the system refuses.
  fs::create_directory_symlink(elsewhere / "content", w.content);
  auto failed = remove(w.saves, "ashenVeil");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("cannot remove " + (w.content / "campaign").string() + ": "));
  // The marker is still in its place: a failed removal must not leave half a package behind.
  EXPECT_TRUE(fs::exists(w.content / "campaign" / kAshenVeilMarker));
}

}  // namespace
}  // namespace tolva::dlc
