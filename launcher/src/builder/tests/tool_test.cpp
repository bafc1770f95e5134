/*
 * Runs the tolva-build program as a child process and checks its output, its exit code and the
 * game program it leaves in the runtime folder. Each test that builds makes its own fixture kit
 * and game in a temporary folder and is skipped without the needed compiler. Within a test the
 * runs share the work and runtime folders, so the order of steps matters: later runs rely on the
 * state, objects and program left by earlier ones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "builder/kit.h"
#include "builder/tests/fixture_kit.h"
#include "builder/text.h"
#include "disc_image/testing/image_writer.h"
#include "host_env/command.h"

namespace tolva::builder {
namespace {

using namespace testing;

TEST(TolvaBuild, BuildsTheFixtureAndPrintsItsProgress) {
  if (!have_clang()) GTEST_SKIP() << "clang++-19 is not installed";
  TempDir dir;
  auto f = make_fixture(dir.path);
  auto out = os::Command(TOLVA_BUILD_TOOL)
                 .args(std::vector<std::string>{"--kit", f.kit, "--game", f.game, "--work", f.work, "--runtime",
                                                f.runtime, "--cxx", TOLVA_TEST_CLANG})
                 .output();
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->status.success()) << out->err;
  auto printed = lines(out->out);
  // This stops the test on short output; otherwise size() - 3 below could wrap round and index far
  // outside the list.
  ASSERT_GE(printed.size(), 12u) << out->out;
  EXPECT_EQ(printed[0], "preparing");
  EXPECT_EQ(printed[1], "translating");
  // The counts are printed just when a phase has a total, which is why "preparing" and
  // "translating" stand alone. The total is there from the first event, before anything is
  // compiled.
  EXPECT_EQ(printed[2], "compiling 0/7");
  EXPECT_EQ(printed[printed.size() - 3], "linking");
  EXPECT_EQ(printed[printed.size() - 2], "installing");
  EXPECT_EQ(printed.back(), "built " + (f.runtime / "tolva").string());
  EXPECT_EQ(run_program(f.runtime / "tolva"), "tolva 21\n");

  // Again from the folder above, with relative folders and the generator's calls list beside the one manifest.
  auto kit = read_kit(f.kit);
  ASSERT_TRUE(kit);
  // No --manifest is passed, so the tool must pick the one manifest itself. It looks at .toml
  // files alone; if this file counted too, there would be two candidates and no choice.
  std::ofstream(f.kit / kit->codegen.manifests / "tolva_fixture.calls") << "";
  // The tool makes these paths absolute from its own current folder, which `run` sets to dir.path,
  // so they lead to the same folders as before.
  auto relative = [&](const std::filesystem::path& p) { return p.lexically_relative(dir.path).string(); };
  const std::vector<std::string> relative_args{"--kit",     relative(f.kit),     "--game", relative(f.game),
                                               "--work",    relative(f.work),    "--runtime", relative(f.runtime),
                                               "--cxx",     TOLVA_TEST_CLANG};
  auto run = [&](std::vector<std::string> extra) {
    // The shared arguments go in front, so `extra` ends up as the tail of the command line.
    extra.insert(extra.begin(), relative_args.begin(), relative_args.end());
    return os::Command(TOLVA_BUILD_TOOL).args(extra).current_dir(dir.path).output();
  };
  auto again = run({"--always"});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->status.success()) << again->err;
  EXPECT_EQ(lines(again->out).back(), "built " + (f.runtime / "tolva").string());
  // --always skips the check for an up-to-date program, but not the reuse of objects: with nothing
  // changed the build just links them again.
  EXPECT_NE(read_text(f.work / "build.log").find("Linking the kept objects again"), std::string::npos);

  // Nothing changed: as the launcher's Play, it leaves the program and the work folder as they are.
  const auto linked = std::filesystem::last_write_time(f.runtime / "tolva");
  // Marker text in place of the log. It must still be there after the next run, which shows that
  // no build touched it.
  std::ofstream(f.work / "build.log") << "the last build's log\n";
  auto current = run({});
  ASSERT_TRUE(current) << current.error();
  EXPECT_TRUE(current->status.success()) << current->err;
  // The whole output is this one line, since the tool returns before the build starts and so
  // before any progress event.
  EXPECT_EQ(current->out, "up to date " + (f.runtime / "tolva").string() + "\n");
  EXPECT_EQ(std::filesystem::last_write_time(f.runtime / "tolva"), linked);
  EXPECT_EQ(read_text(f.work / "build.log"), "the last build's log\n");

  // A program gone from the runtime folder is linked again from the kept objects.
  std::filesystem::remove(f.runtime / "tolva");
  auto missing = run({});
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(lines(missing->out).back(), "built " + (f.runtime / "tolva").string()) << missing->err;
  // The log held the marker text before this run, so finding the message now shows that this run
  // wrote it.
  EXPECT_NE(read_text(f.work / "build.log").find("Linking the kept objects again"), std::string::npos);
  EXPECT_EQ(run_program(f.runtime / "tolva"), "tolva 21\n");

  // A manifest the kit lacks is never current, whatever the record says.
  auto other = run({"--manifest", "other.toml"});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status.code, 1);
  EXPECT_EQ(other->err, "tolva-build: {\"kind\":\"unsupportedGame\"}\n");

  // The game folder serves as the kit: it exists but has no kit.json. The digest can still be read
  // from --game, so the failure comes from the kit.
  auto refused = os::Command(TOLVA_BUILD_TOOL)
                     .args(std::vector<std::string>{"--kit", f.game, "--game", f.game, "--work", f.work, "--runtime",
                                                    f.runtime, "--manifest", "x.toml", "--cxx", TOLVA_TEST_CLANG})
                     .output();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status.code, 1);
  EXPECT_EQ(refused->err, "tolva-build: {\"kind\":\"noKit\"}\n");
}

TEST(TolvaBuild, TwoAtOnceOnOneRuntimeFolderBuildOnceAndTheOtherSaysABuildIsRunning) {
  if (!have_clang()) GTEST_SKIP() << "clang++-19 is not installed";
  TempDir dir;
  auto f = make_fixture(dir.path);
  // The generator waits for the test, so the first build is still at work
  // when the second process asks.
  const auto release = dir.path / "release";
  // A script takes the generator's place and, once released, replaces itself with the real one
  // through "$0.real", passing its arguments on. The real file must be moved aside before the
  // script is written.
  std::filesystem::rename(f.kit / "bin/codegen", f.kit / "bin/codegen.real");
  // It also ends once the test's folder is gone, on every way out of the test.
  write_text(f.kit / "bin/codegen", "#!/bin/sh\nwhile [ ! -e '" + release.string() + "' ]; do [ -d '" +
                                        dir.path.string() + "' ] || exit 1; sleep 0.01; done\nexec \"$0.real\" \"$@\"\n");
  std::filesystem::permissions(f.kit / "bin/codegen", std::filesystem::perms::owner_all);
  const std::vector<std::string> args{"--kit", f.kit, "--game", f.game, "--work", f.work, "--runtime", f.runtime,
                                      "--cxx", TOLVA_TEST_CLANG, "--always"};
  // The process is started here, before the function returns, and just the waiting happens on
  // another thread. Both builds are thus running before the test begins to poll. If the wait
  // fails, a default Output is returned, which the checks on the text then reject.
  auto start = [&] {
    auto child = os::Command(TOLVA_BUILD_TOOL).args(args).stdout_to(os::Stdio::pipe).stderr_to(os::Stdio::pipe).spawn();
    EXPECT_TRUE(child) << child.error();
    return std::async(std::launch::async, [c = std::make_shared<os::Child>(*std::move(child))] {
      auto out = c->wait_with_output(std::chrono::seconds(60));
      return out ? *out : os::Output{};
    });
  };
  // Either process may get the runtime folder first, so the race is run several times.
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Left over from the round before, this file would let the generator through at once, and the
    // first build might end before the second asks.
    std::filesystem::remove(release);
    std::filesystem::remove(f.work / "state.json");  // the generator runs again
    std::future<os::Output> runs[] = {start(), start()};
    int refused = -1;
    // The build that got the folder can't finish while `release` is absent, so the first run to
    // end is the refused one, whichever index it has.
    while (refused < 0)
      for (int i = 0; i < 2 && refused < 0; ++i)
        if (runs[i].wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) refused = i;
    auto no = runs[refused].get();
    EXPECT_EQ(no.status.code, 1);
    // The refused process reports no progress at all, not even "preparing".
    EXPECT_EQ(no.out, "");
    EXPECT_EQ(no.err, "tolva-build: a build is already running\n");
    // Written after the refusal has been checked, so the two builds did overlap. The other run, at
    // index 1 - refused, can now complete.
    write_text(release, "");
    auto yes = runs[1 - refused].get();
    EXPECT_EQ(yes.status.code, 0) << yes.err;
    EXPECT_EQ(lines(yes.out).back(), "built " + (f.runtime / "tolva").string());
    EXPECT_EQ(run_program(f.runtime / "tolva"), "tolva 21\n");
    EXPECT_FALSE(std::filesystem::exists(next_folder(f.runtime)));
  }
}

// The game may be a disc image, as for the launcher: the executable's digest
// is read out of the image's file system, so no --xex-sha256 is needed.
TEST(TolvaBuild, BuildsFromADiscImageWithoutBeingGivenTheDigest) {
  if (!have_clang()) GTEST_SKIP() << "clang++-19 is not installed";
  TempDir dir;
  auto f = make_fixture(dir.path);
  disc_image::fixture::ImageWriter writer;
  // Every file of the game folder goes into the image under its path relative to that folder, with
  // forward slashes, so default.xex lies at the image's root, where the tool looks for it.
  for (const auto& e : std::filesystem::recursive_directory_iterator(f.game))
    if (e.is_regular_file())
      writer.file(e.path().lexically_relative(f.game).generic_string(), read_text(e.path()));
  const auto image = dir.path / "Dunmere 3.iso";
  writer.write(image);
  auto build = [&](const std::filesystem::path& game, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--kit", f.kit, "--game", game, "--work", f.work, "--runtime", f.runtime,
                                  "--cxx", TOLVA_TEST_CLANG};
    args.insert(args.end(), extra.begin(), extra.end());
    return os::Command(TOLVA_BUILD_TOOL).args(args).output();
  };
  // With neither --xex-sha256 nor --always, the tool works out the digest from the image first and
  // then finds no earlier build to call current.
  auto out = build(image);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->status.success()) << out->err;
  EXPECT_EQ(lines(out->out).back(), "built " + (f.runtime / "tolva").string()) << out->out;
  EXPECT_EQ(run_program(f.runtime / "tolva"), "tolva 21\n");

  // The image's executable is the folder's: the build is current for either.
  auto again = build(f.game);
  ASSERT_TRUE(again) << again.error();
  // The digest from the folder equals the one from the image, and the path of the game takes no
  // part in the comparison.
  EXPECT_EQ(again->out, "up to date " + (f.runtime / "tolva").string() + "\n") << again->err;

  // A file that is no disc image, and an image without the executable, say so.
  std::ofstream(dir.path / "notes.iso") << "not an image";
  // Both failures below come while the digest is being read, before any build step, so they are
  // plain text with the path and not a JSON error.
  auto not_image = build(dir.path / "notes.iso");
  ASSERT_TRUE(not_image);
  EXPECT_EQ(not_image->status.code, 1);
  EXPECT_EQ(not_image->err, "tolva-build: " + (dir.path / "notes.iso").string() +
                                ": not a game folder or an Xbox 360 disc image\n");
  disc_image::fixture::ImageWriter().file("readme.txt", "x").write(dir.path / "empty.iso");
  auto no_xex = build(dir.path / "empty.iso");
  ASSERT_TRUE(no_xex);
  EXPECT_EQ(no_xex->status.code, 1);
  EXPECT_EQ(no_xex->err, "tolva-build: " + (dir.path / "empty.iso").string() + ": the disc image has no default.xex\n");
}

// Help goes to stdout with code 0, and a wrong option to stderr with code 2, apart from the 1 of a
// failed build. Option names must match in full: --kits is not taken for --kit. It is refused
// before the required folders are asked for.
TEST(TolvaBuild, AnswersHelpWithItsUsageAndRefusesAnUnknownOption) {
  auto help = os::Command(TOLVA_BUILD_TOOL).arg("--help").output();
  ASSERT_TRUE(help) << help.error();
  EXPECT_EQ(help->status.code, 0);
  EXPECT_TRUE(help->out.starts_with("usage: tolva-build --kit DIR")) << help->out;
  auto unknown = os::Command(TOLVA_BUILD_TOOL).args(std::vector<std::string>{"--kits", "k"}).output();
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_EQ(unknown->status.code, 2);
  EXPECT_TRUE(unknown->err.starts_with("tolva-build: unknown option --kits\nusage:")) << unknown->err;
}

}  // namespace
}  // namespace tolva::builder
