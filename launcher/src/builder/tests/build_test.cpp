/*
 * Runs whole builds of a small fixture kit with a real clang and checks what is installed, what is
 * recompiled and what is reported. Each test gets its own temporary folder through the Build
 * fixture, changes the kit, the game or the host, and builds again. Work done is counted through
 * the fixture: codegen_runs adds up over the builds of a test, while compiled covers the latest
 * build alone. The hash passed to a build need not match the game file, so a different string is
 * enough to stand for another game version.
 */
#include "builder/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <thread>

#include "builder/files.h"
#include "builder/guard.h"
#include "builder/keys.h"
#include "builder/state.h"
#include "builder/tests/fixture_kit.h"
#include "disc_image/testing/image_writer.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The fixture folders live under `temp`, and `events` gathers the progress of the builds run
// through this class.
class Build : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test sees an empty fixture.
    if (!have_clang()) GTEST_SKIP() << "clang++-19 is not installed";
    fixture = make_fixture(temp.path);
  }
  std::expected<void, BuildError> run(const Host& host, std::string_view sha = kXexSha,
                                      const fs::path& manifest = kManifest) {
    // A fresh flag per call, so calls through this helper cannot refuse each other; tests about
    // the flag call build() themselves.
    std::atomic<bool> busy{false};
    return build(fixture.paths(), manifest, sha, events, busy, host);
  }
  std::expected<void, BuildError> run() { return run(test_host()); }

  TempDir temp;
  Fixture fixture;
  RecordingEvents events;
};

// 6 parts: sum of i + 1 for i in 0..5.
constexpr const char* kProgramOutput = "tolva 21\n";

TEST_F(Build, AFullBuildInstallsARunnableProgramAndASecondBuildOnlyRelinks) {
  ASSERT_TRUE(run());
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), kProgramOutput);
  EXPECT_EQ(read_text(fixture.runtime / "README.txt"), "Dunmere 3 for Linux\n");
  EXPECT_EQ(read_text(fixture.runtime / "data/assets/fonts/glyphs.bin"), "glyphs");
  EXPECT_FALSE(fs::exists(fixture.work / "generated/default"));
  EXPECT_FALSE(fs::exists(next_folder(fixture.runtime)));
  // The generated sources have already left their place, but deleting them may still be under way;
  // this lets it finish before the disk is checked.
  finish_removals();
  EXPECT_TRUE(fs::is_empty(fixture.work / "generated")) << "the generated sources are gone from the disk too";
  EXPECT_TRUE(fs::is_regular_file(fixture.work / "obj/sub/part_1.cpp.o"));
  EXPECT_EQ(fixture.compiled().size(), 7u);  // entry.cpp and six parts
  EXPECT_EQ(fixture.codegen_runs(), 1);

  auto log = fixture.log();
  EXPECT_TRUE(log.starts_with("Kit fixture-1 (linux-amd64), clang 19 (fixture)\nBuilding the generated code\n"));
  EXPECT_TRUE(log.ends_with("Installed.\n"));

  auto state = read_state(fixture.work);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->kitRevision, "fixture-1");
  EXPECT_EQ(state->keys, (KitKeys{"build-1", "link-1"}));
  EXPECT_EQ(state->xexSha256, kXexSha);
  // The record keeps an order, with the entry object first; the second build below must leave the
  // same list.
  EXPECT_EQ(state->objects.front(), "obj/entry.cpp.o");
  EXPECT_EQ(state->objects.size(), 7u);

  auto seen = events.events();
  // Only the first three and last two events are pinned. What lies between them is progress while
  // compiling, which is not checked one by one.
  ASSERT_GE(seen.size(), 11u);
  EXPECT_EQ(seen.front(), (Progress{Phase::preparing, 0, 0}));
  EXPECT_EQ(seen[1], (Progress{Phase::translating, 0, 0}));
  EXPECT_EQ(seen[2], (Progress{Phase::compiling, 0, 7}));
  EXPECT_EQ(seen[seen.size() - 2], (Progress{Phase::linking, 0, 0}));
  EXPECT_EQ(seen.back(), (Progress{Phase::installing, 0, 0}));

  // Nothing has changed since, yet a requested build still links and installs. The generator count
  // stays at 1 and nothing is compiled.
  ASSERT_TRUE(run());
  EXPECT_EQ(fixture.codegen_runs(), 1);
  EXPECT_TRUE(fixture.compiled().empty());
  EXPECT_NE(fixture.log().find("Linking the kept objects again\n"), std::string::npos);
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), kProgramOutput);
  EXPECT_EQ(read_state(fixture.work)->objects, state->objects);
}

TEST_F(Build, ALinkPastTheCommandLineLimitTakesItsObjectsFromAResponseFile) {
  // Folders whose names need the response file's escapes.
  const auto awkward = make_fixture(temp.path / "a \"quoted\" game's folder\\x");
  auto host = test_host();
  // No command fits in a limit of 1, so the link has to use the response file.
  host.command_line_limit = 1;
  std::atomic<bool> busy{false};
  auto built = build(awkward.paths(), kManifest, kXexSha, events, busy, host);
  ASSERT_TRUE(built) << built.error().text << awkward.log();
  EXPECT_EQ(run_program(awkward.runtime / "tolva"), kProgramOutput);
  const auto file = awkward.work / "link.rsp";
  // Shows that the linker was handed the file; the next check shows that the objects are listed in
  // it, one to a line.
  EXPECT_NE(awkward.log().find(" @" + file.string() + " "), std::string::npos) << awkward.log();
  EXPECT_NE(read_text(file).find("obj/sub/part_1.cpp.o\n"), std::string::npos);
  ASSERT_TRUE(build(awkward.paths(), kManifest, kXexSha, events, busy, host));  // the relink too
  EXPECT_EQ(run_program(awkward.runtime / "tolva"), kProgramOutput);
}

TEST_F(Build, AKitThatStagesThePlayersFilesBuildsAgainAndAgainAndKeepsThePlayers) {
  write_text(fixture.kit / "files/tolva.toml", "shipped\n");
  write_text(fixture.kit / "files/logs/kit.txt", "shipped\n");
  auto kit = read_text(fixture.kit / "kit.json");
  const std::string readme = R"({"kind": "file", "from": "files/README.txt", "to": "README.txt"})";
  // Adds two entries behind the README one by editing the text, which leaves the rest of the kit's
  // description as it was. They are the kinds of files a player changes: settings and logs.
  kit.replace(kit.find(readme), readme.size(),
              readme + R"(, {"kind": "file", "from": "files/tolva.toml", "to": "tolva.toml"},)" +
                  R"( {"kind": "directory", "from": "files/logs", "to": "logs"})");
  write_text(fixture.kit / "kit.json", kit);
  ASSERT_TRUE(run());
  EXPECT_EQ(read_text(fixture.runtime / "tolva.toml"), "shipped\n");  // a first install keeps the kit's
  // From here on the files belong to the player, and a later install must not put the kit's
  // versions back.
  write_text(fixture.runtime / "tolva.toml", "language = \"fr\"\n");
  write_text(fixture.runtime / "logs/tolva.log", "last run\n");
  // The second round starts from a folder that was itself installed over a player's files, which
  // the first round does not cover.
  for (int i = 0; i < 2; ++i) {
    auto built = run();
    ASSERT_TRUE(built) << built.error().text;
    EXPECT_EQ(read_text(fixture.runtime / "tolva.toml"), "language = \"fr\"\n");
    EXPECT_EQ(read_text(fixture.runtime / "logs/tolva.log"), "last run\n");
    EXPECT_FALSE(fs::exists(next_folder(fixture.runtime)));
    EXPECT_FALSE(fs::exists(old_folder(fixture.runtime)));
  }
}

TEST_F(Build, FoldersGivenWithATrailingSlashAreTheSameFolders) {
  BuildPaths slashed = fixture.paths();
  slashed.work += "/";
  slashed.runtime += "/";
  std::atomic<bool> busy{false};
  ASSERT_TRUE(build(slashed, kManifest, kXexSha, events, busy, test_host()));
  // Appending ".next" to a path that ends in a slash would name a file inside the runtime folder
  // instead of a folder beside it.
  EXPECT_FALSE(fs::exists(fixture.runtime / ".next"));
  EXPECT_EQ(read_state(fixture.work)->objects.size(), 7u);
  ASSERT_TRUE(build(slashed, kManifest, kXexSha, events, busy, test_host()));
  EXPECT_TRUE(fixture.compiled().empty());  // the second build only relinks
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), kProgramOutput);
}

TEST_F(Build, DeletingOneObjectRecompilesExactlyThatSource) {
  ASSERT_TRUE(run());
  // A missing object makes objects_kept false, so the build is a full one and the generator runs
  // again. The other six objects are still accepted, which leaves one source to compile.
  fs::remove(fixture.work / "obj/sub/part_3.cpp.o");
  ASSERT_TRUE(run());
  EXPECT_EQ(fixture.codegen_runs(), 2);
  auto compiled = fixture.compiled();
  ASSERT_EQ(compiled.size(), 1u);
  EXPECT_NE(compiled[0].find("sub/part_3.cpp -o"), std::string::npos);
  // The regenerated common header is the same, so its precompiled form is kept and still accepted.
  EXPECT_EQ(fixture.log().find("c++-header"), std::string::npos);
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), kProgramOutput);
}

TEST_F(Build, AChangedGeneratedHeaderRecompilesTheSourcesThatIncludeIt) {
  ASSERT_TRUE(run());
  fixture.set_manifest({.shared = 2});
  // With the old hash the record would still match and the kept objects would just be linked
  // again, without a look at the new manifest.
  ASSERT_TRUE(run(test_host(), "another-sha"));  // another game version: a full build
  EXPECT_EQ(fixture.compiled().size(), 6u);     // every part, not entry.cpp
  // The shared value goes from 1 to 2 and each of the six parts adds one more: 21 + 6 = 27.
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), "tolva 27\n");
}

TEST_F(Build, AChangedBuildKeyEmptiesTheObjectFolder) {
  ASSERT_TRUE(run());
  // A file that no source accounts for shows that the folder is emptied as a whole, not object by
  // object.
  write_text(fixture.work / "obj/leftover.o", "old");
  fixture.set_keys("build-2", "link-1");
  ASSERT_TRUE(run());
  EXPECT_FALSE(fs::exists(fixture.work / "obj/leftover.o"));
  EXPECT_EQ(read_text(fixture.work / "obj/kit-build-key"), "build-2");
  EXPECT_EQ(fixture.compiled().size(), 7u);
  EXPECT_EQ(fixture.codegen_runs(), 2);
  // The old folder's deletion must be over before the listing, or what is left of it could appear
  // among the names.
  finish_removals();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fixture.work)) names.push_back(e.path().filename());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"build.log", "codegen-runs", "game", "generated", "obj", "state.json",
                                             "tolva_manifest.toml"}))
      << "the old objects are gone from the disk too";
}

// lld copies its output into place when the rename of its temporary fails,
// and leaves the temporary, as big as the program, beside it.
TEST_F(Build, InstallsNoFileTheLinkerLeftBesideTheProgram) {
  const fs::path wrapper = fixture.kit / "bin/link-leaving-temp";
  // The script runs the real link command given as its arguments, then shifts through them to `-o`
  // and creates an empty file named after the output with a temporary suffix. A failed link ends
  // the script before that.
  write_text(wrapper, "#!/bin/sh\n\"$@\" || exit 1\nwhile [ \"$1\" != -o ]; do shift; done\n: > \"$2.tmp5a1e9c0\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  auto kit = read_text(fixture.kit / "kit.json");
  const std::string link = "\"command\": [\"{cxx}\", \"-fuse-ld=lld\"";
  // Makes sure the text to replace is there; the find below is used as a position without another
  // check.
  ASSERT_NE(kit.find(link), std::string::npos) << kit;
  write_text(fixture.kit / "kit.json", kit.replace(kit.find(link), link.size(),
                                                   "\"command\": [\"{kit}/bin/link-leaving-temp\", \"{cxx}\", \"-fuse-ld=lld\""));
  ASSERT_TRUE(run());
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), kProgramOutput);
  // The link writes to "tolva.linked", so the leftover carries that name plus the suffix. Neither
  // may reach the installed folder.
  EXPECT_FALSE(fs::exists(fixture.runtime / "tolva.linked.tmp5a1e9c0"));
  EXPECT_FALSE(fs::exists(fixture.runtime / "tolva.linked"));
}

// A first build whose staging is cut short (its assets missing here; a kill
// in the launcher) leaves a next folder the next start does not install.
TEST_F(Build, NamesTheProgramOnlyOnceItsFolderIsWhole) {
  // The README is staged before the assets, so the build stops with a folder that is partly
  // filled.
  fs::remove_all(fixture.kit / "files/assets");
  auto failed = run();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(fs::exists(next_folder(fixture.runtime) / "README.txt"));
  // The program's name in the next folder marks it as complete; without it recover() does not turn
  // the folder into the runtime.
  EXPECT_FALSE(fs::exists(next_folder(fixture.runtime) / "tolva"));
  recover(fixture.runtime);
  EXPECT_FALSE(fs::exists(fixture.runtime));
}

TEST_F(Build, AChangedLinkKeyRelinksTheKeptObjects) {
  ASSERT_TRUE(run());
  // The build key stays the same, so update_kind asks for a relink and not a full build.
  fixture.set_keys("build-1", "link-2");
  ASSERT_TRUE(run());
  EXPECT_EQ(fixture.codegen_runs(), 1);
  EXPECT_TRUE(fixture.compiled().empty());
  EXPECT_EQ(read_state(fixture.work)->keys, (KitKeys{"build-1", "link-2"}));
}

TEST_F(Build, AFailingSourceStopsTheBuildAndTheOthersAreKeptForTheNextOne) {
  fixture.set_manifest({.broken = 4});
  // Two workers, so other sources can be under way when the broken one fails.
  auto failed = run(test_host(2));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, BuildError::Kind::stepFailed);
  EXPECT_EQ(failed.error().phase, Phase::compiling);
  EXPECT_NE(failed.error().text.find("error: broken source"), std::string::npos) << failed.error().text;
  EXPECT_EQ(failed.error().log, (fixture.work / "build.log").string());
  EXPECT_NE(fixture.log().find("error: broken source"), std::string::npos);
  EXPECT_FALSE(fs::exists(fixture.runtime));
  // Without a record the next build is a full one; what it can reuse is decided by the key file
  // beside each object.
  EXPECT_FALSE(fs::exists(fixture.work / "state.json"));

  // How many sources finish before the stop depends on timing, so they are counted here. The
  // broken one gets no key, which keeps the count below seven.
  std::size_t keyed = 0;
  for (const auto& e : fs::recursive_directory_iterator(fixture.work / "obj"))
    keyed += e.path().string().ends_with(".cpp.o.key");
  EXPECT_LT(keyed, 7u);

  fixture.set_manifest({});
  ASSERT_TRUE(run());
  // Only what had not compiled before is compiled now.
  EXPECT_EQ(fixture.compiled().size(), 7u - keyed);
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), kProgramOutput);
}

TEST_F(Build, TwoBuildsAtOnceRunOneAndAnswerTheOtherAlreadyRunning) {
  // The first build to claim the flag waits in its first event until the
  // other one has answered.
  struct Gate : BuildEvents {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // Blocks the build that holds the flag in its first event, so it cannot finish before the
    // other has been refused.
    void progress(const Progress&) override {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return open; });
    }
    void release() {
      std::lock_guard lock(m);
      open = true;
      cv.notify_all();
    }
  } gate;
  // One flag shared by both builds; it is what makes one of them answer alreadyRunning.
  std::atomic<bool> busy{false};
  auto host = test_host();
  auto start = [&] { return std::async(std::launch::async, [&] { return build(fixture.paths(), kManifest, kXexSha, gate, busy, host); }); };
  auto a = start();
  auto b = start();
  // Whichever did not claim the flag answers at once, without events.
  std::future<std::expected<void, BuildError>>* waiting = nullptr;
  std::expected<void, BuildError> first{};
  // Either build may win the flag, so both are polled without blocking. This ends only because the
  // refused build sends no event: one sent while the gate is closed would hold it too.
  for (;;) {
    if (a.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) { first = a.get(); waiting = &b; break; }
    if (b.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) { first = b.get(); waiting = &a; break; }
    std::this_thread::yield();
  }
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), BuildError::of(BuildError::Kind::alreadyRunning));
  // Must come before the get() below, which would otherwise wait for a build that is itself
  // waiting at the gate.
  gate.release();
  EXPECT_TRUE(waiting->get());
  // The flag is cleared once the build ends, so a later build can start.
  EXPECT_FALSE(busy.load());
}

TEST_F(Build, WhileAnotherProcessHoldsTheRuntimeFolderAnswersAlreadyRunningAndTouchesNothing) {
  ASSERT_TRUE(run());
  const std::string program = read_text(fixture.runtime / "tolva");
  const auto log = read_text(fixture.work / "build.log");
  {
    // A game or install of another launcher process, as the guard of this one sees it.
    auto other = RuntimeGuard::take(fixture.runtime);
    ASSERT_TRUE(other);
    RecordingEvents refused_events;
    // A flag of its own that is clear, so the refusal can only come from the guard on the folder.
    std::atomic<bool> busy{false};
    auto refused = build(fixture.paths(), kManifest, kXexSha, refused_events, busy, test_host());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), BuildError::of(BuildError::Kind::alreadyRunning));
    EXPECT_TRUE(refused_events.events().empty());
    EXPECT_FALSE(busy.load());
    // Log::create truncates its file, so an unchanged log shows that the build was refused before
    // opening it.
    EXPECT_EQ(read_text(fixture.work / "build.log"), log);
    EXPECT_EQ(read_text(fixture.runtime / "tolva"), program);
    EXPECT_FALSE(fs::exists(next_folder(fixture.runtime)));
  }
  // The guard went out of scope with the block above, and the folder can be built into again.
  EXPECT_TRUE(run());
}

TEST_F(Build, NeedsOneGibibyteFreeInTheWorkFolder) {
  struct Case {
    std::uint64_t free;
    bool enough;
  };
  // The exact limit is enough and one byte less is not. That is 1073741823 bytes, a little under
  // 1024 MiB, and the error reports it rounded down as 1023.
  for (auto c : {Case{kNeededSpace, true}, Case{kNeededSpace - 1, false}}) {
    auto host = test_host();
    // Replaces the real disk query, and checks that the space is asked for where the objects go.
    host.free_space = [&](const fs::path& dir) {
      EXPECT_EQ(dir, fixture.work);
      return std::optional(c.free);
    };
    auto result = run(host);
    if (c.enough) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), BuildError::not_enough_space(1023));
    }
  }
}

TEST_F(Build, FailsEarlyWithoutACompilerKitOrManifest) {
  auto host = test_host();
  host.compiler = [] { return std::optional<toolchain::Compiler>(); };
  auto none = run(host);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), BuildError::of(BuildError::Kind::noCompiler));
  // The compiler is looked for before anything is created, so a failure leaves no work folder
  // behind.
  EXPECT_FALSE(fs::exists(fixture.work));

  auto unknown = run(test_host(), kXexSha, "other.toml");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), BuildError::of(BuildError::Kind::unsupportedGame));
  auto nothing = run(test_host(), kXexSha, "");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), BuildError::of(BuildError::Kind::unsupportedGame));

  // Only the last component of the manifest name picks the kit's manifest.
  EXPECT_TRUE(run(test_host(), kXexSha, fs::path("registry/editions") / kManifest));
}

TEST_F(Build, AGameGivenAsADiscImageGetsAFolderWithItsExecutable) {
  // The image holds a single file whose text differs from the fixture's game, so the check below
  // can tell where the executable came from.
  disc_image::fixture::ImageWriter(0).file("default.xex", "XEX2 from the image").write(temp.path / "dunmere3.iso");
  auto image_paths = fixture.paths();
  image_paths.game = temp.path / "dunmere3.iso";
  std::atomic<bool> busy{false};
  ASSERT_TRUE(build(image_paths, kManifest, kXexSha, events, busy, test_host()));
  auto game = fixture.work / "game";
  // symlink_status tells a real folder from a link to one; is_directory on the path alone would
  // accept both.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(game)));
  EXPECT_EQ(read_text(game / "default.xex"), "XEX2 from the image");
  EXPECT_EQ(std::distance(fs::directory_iterator(game), fs::directory_iterator()), 1);

  // Back to the game folder under another hash, which forces a full build. The extracted folder
  // must give way to a link to the game.
  ASSERT_TRUE(run(test_host(), "folder-sha"));
  EXPECT_TRUE(fs::is_symlink(game));
  EXPECT_EQ(fs::read_symlink(game), fixture.game);
  EXPECT_TRUE(fixture.compiled().empty());  // the same sources: every object reused

  disc_image::fixture::ImageWriter(0).file("readme.txt", "no game").write(temp.path / "dunmere3.iso");
  // A hash the record does not hold makes the build full again, so the image is read; a relink
  // would not need it.
  auto failed = build(image_paths, kManifest, "image-sha", events, busy, test_host());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), step_failed(Phase::translating, "could not read the disc image: the disc image has no default.xex",
                                        fixture.work / "build.log"));
}

TEST_F(Build, AFailingGeneratorOrLinkerReportsItsPhase) {
  // The generator reads the executable through the work folder's "game", which is why its error
  // names that path.
  fs::remove(fixture.game / "default.xex");
  auto translate = run();
  ASSERT_FALSE(translate);
  EXPECT_EQ(translate.error(), step_failed(Phase::translating, "error: no game/default.xex", fixture.work / "build.log"));

  // Puts the executable back so that the second build gets past translation and fails at the link,
  // whose inputs lack a kit object.
  write_text(fixture.game / "default.xex", "XEX2");
  fs::remove(fixture.kit / "lib/host_main.o");
  auto link = run();
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().kind, BuildError::Kind::stepFailed);
  EXPECT_EQ(link.error().phase, Phase::linking);
  EXPECT_NE(link.error().text.find("host_main.o"), std::string::npos) << link.error().text;
  // Neither failure got as far as installing, so no runtime folder exists.
  EXPECT_FALSE(fs::exists(fixture.runtime));
}

TEST_F(Build, AGeneratorThatListsNoSourcesFailsTheTranslation) {
  // The generator itself succeeds here; its empty list of sources is what counts as the failure,
  // reported under the same phase.
  fixture.set_manifest({.unlisted = true});
  auto failed = run();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), step_failed(Phase::translating, "codegen listed no sources", fixture.work / "build.log"));
}

TEST_F(Build, OneWorkerCompilesEverySourceToo) {
  // One worker has to go through the whole list alone, so the program's output would show a part
  // that was left out.
  ASSERT_TRUE(run(test_host(1)));
  EXPECT_EQ(run_program(fixture.runtime / "tolva"), kProgramOutput);
}

}  // namespace
}  // namespace tolva::builder
