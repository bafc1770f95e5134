/*
 * Tests the launcher's commands against temporary launcher folders, comparing the exact JSON they
 * answer. Installs run with an injected registry, and where the flag matters with a busy flag of
 * their own, so they do not touch the builder's shared one. The shader tests drive the readdir
 * wrapper below through two counters, which must be set before a listing and cleared after it.
 */
#include "runtime_status/launch.h"
#include "runtime_status/runtime_install.h"
#include "runtime_status/shaders.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "builder/tests/fixture_kit.h"
#include "runtime_status/tests/helpers.h"

// The test program links with --wrap=readdir: these readdir calls of the
// launcher's own code fail when armed, one listing step each.
extern "C" dirent* __real_readdir(DIR* dir);
namespace {
int g_failing_readdirs = 0;  // how many of the next calls fail
int g_readdir_calls = 0;     // counted down to the first failure
}  // namespace
extern "C" dirent* __wrap_readdir(DIR* dir) {
  // The countdown runs only while failures are armed. With 3 calls before and 1 failure, the
  // counter goes 2, 1, 0 on three real calls, the fourth makes it -1 and fails, and later calls
  // are real again.
  if (g_failing_readdirs > 0 && --g_readdir_calls < 0) {
    --g_failing_readdirs;
    // Set so that the caller sees an error; a null with errno still 0 would read as the end of the
    // folder.
    errno = EIO;
    return nullptr;
  }
  return __real_readdir(dir);
}

namespace tolva::runtime::commands {
namespace {

using testing::Launcher;
using testing::write;
using Json = nlohmann::ordered_json;

struct NoEvents : builder::BuildEvents {
  void progress(const builder::Progress&) override {}
};

// A call that wrongly succeeds gives a text that matches no expected error, so the test fails
// cleanly instead of reading an error that is not there.
Json error_of(const Answer& a) { return a ? Json("no error") : a.error(); }

TEST(InstallRuntime, RefusesWhileTheGameRunsAndWithoutASource) {
  Launcher l;
  NoEvents events;
  BuildServices services{testing::fixture_registry()};
  // An installed program must survive both refusals, which the read further down checks.
  write(l.runtime() / "tolva", "program");
  EXPECT_EQ(error_of(install_runtime(l.where(), true, events, services)).dump(), R"({"kind":"alreadyRunning"})");
  EXPECT_EQ(error_of(install_runtime(l.where(), false, events, services)).dump(), R"({"kind":"noKit"})");
  EXPECT_EQ(testing::read(l.runtime() / "tolva"), "program");

  l.vars["TOLVA_KIT"] = (l.root / "kit").string();
  // This file is enough for the kit to be chosen as the source, so the refusal moves on from noKit
  // to the game, which the settings do not name.
  write(l.root / "kit" / "kit.json", "{}");
  EXPECT_EQ(error_of(install_runtime(l.where(), false, events, services)).dump(), R"({"kind":"unsupportedGame"})");
}

TEST(InstallRuntime, CopiesARuntimeBuildUnderTheBuildersFlag) {
  Launcher l;
  NoEvents events;
  std::atomic<bool> busy{false};
  BuildServices services{testing::fixture_registry(), builder::default_host(), &busy};
  write(l.root / "build" / "tolva", "built program");
  l.vars["TOLVA_RUNTIME_BUILD"] = (l.root / "build").string();

  // Stands in for a build already under way. The refusal must come before the copy, so no program
  // may appear in the runtime folder.
  busy = true;
  EXPECT_EQ(error_of(install_runtime(l.where(), false, events, services)).dump(), R"({"kind":"alreadyRunning"})");
  EXPECT_FALSE(fs::exists(l.runtime() / "tolva"));
  busy = false;
  auto answer = install_runtime(l.where(), false, events, services);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ((*answer)["installed"], true);
  EXPECT_EQ((*answer)["source"], "build");
  EXPECT_EQ(testing::read(l.runtime() / "tolva"), "built program");
  // The flag is free again after a successful copy too, not only after a throw.
  EXPECT_FALSE(busy);

  fs::remove(l.root / "build" / "tolva");
  write(l.root / "build" / "assets" / "a", "");
  // The variable now names a folder without a program. Nothing else is searched for a build then,
  // and with no kit either the answer is noKit.
  l.vars["TOLVA_RUNTIME_BUILD"] = (l.root / "other").string();
  EXPECT_EQ(error_of(install_runtime(l.where(), false, events, services)).dump(), R"({"kind":"noKit"})");
}

TEST(InstallRuntime, ACopyThatThrowsReleasesTheBuildersFlag) {
  Launcher l;
  NoEvents events;
  std::atomic<bool> busy{false};
  BuildServices services{testing::fixture_registry(), builder::default_host(), &busy};
  write(l.root / "build" / "tolva", "built program");
  l.vars["TOLVA_RUNTIME_BUILD"] = (l.root / "build").string();
  services.copy = [](const fs::path&, const fs::path&) -> std::expected<void, std::string> {
    throw std::runtime_error("the disk went away");
  };
  // The exception passes through install_runtime uncaught, so only a destructor can clear the flag
  // on the way out.
  EXPECT_THROW((void)install_runtime(l.where(), false, events, services), std::runtime_error);
  EXPECT_FALSE(busy);
  // A second install with the real copy shows that the throw left nothing held that would block
  // it.
  services.copy = install::install;
  auto answer = install_runtime(l.where(), false, events, services);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ((*answer)["installed"], true);
}

// The whole road with the builder's fixture kit and the real clang.
TEST(InstallRuntime, BuildsFromTheKitAndAnswersTheNewStatus) {
  if (!builder::testing::have_clang()) GTEST_SKIP() << "clang++-19 is not installed";
  Launcher l;
  auto fixture = builder::testing::make_fixture(l.root / "fixture");
  const auto game = l.make_game();
  l.set_game_folder(game);
  auto registry = testing::fixture_registry();
  registry.versions[0].manifest = std::string("elsewhere/") + builder::testing::kManifest;
  l.vars["TOLVA_KIT"] = fixture.kit.string();
  builder::testing::RecordingEvents events;
  std::atomic<bool> busy{false};
  BuildServices services{registry, builder::testing::test_host(2), &busy};

  auto before = get_runtime_status(l.where(), registry);
  ASSERT_TRUE(before);
  // Nothing has been built in this fresh launcher, so a full build is due, not just a link.
  EXPECT_EQ((*before)["updateKind"], "build");
  auto answer = install_runtime(l.where(), false, events, services);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ((*answer)["installed"], true) << answer->dump();
  EXPECT_EQ((*answer)["source"], "kit");
  // Runs the installed program to show that the link gave a working one; only the first six
  // characters of its output are compared.
  EXPECT_EQ(builder::testing::run_program(l.runtime() / "tolva").substr(0, 6), "tolva ");
  auto seen = events.events();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().phase, builder::Phase::installing);
  EXPECT_TRUE(fs::exists(l.work("world") / "build.log"));
}

TEST(ShowBuildLog, OpensOnlyABuildLogInsideTheBuildsFolder) {
  Launcher l;
  const auto log = l.work("world") / "build.log";
  write(log, "log");
  write(l.work("world") / "state.json", "{}");
  write(l.root / "outside" / "build.log", "log");
  // A second way into the builds folder, used below to show that the resolved place counts, not
  // the spelling of the path.
  fs::create_directory_symlink(l.data() / "build", l.root / "link");
  std::vector<fs::path> shown;
  auto reveal = [&](const fs::path& p) -> std::expected<void, std::string> {
    shown.push_back(p);
    return {};
  };
  // Each path breaks one condition: the first has the right name outside the builds folder, the
  // second lies inside it under another name.
  for (auto p : {(l.root / "outside" / "build.log").string(), (l.work("world") / "state.json").string()})
    EXPECT_EQ(error_of(show_build_log(l.where().env, p, reveal)), Json("not a build log: " + p));
  // A path that does not exist fails while it is being resolved, before the name or folder is
  // looked at.
  EXPECT_FALSE(show_build_log(l.where().env, (l.root / "absent.log").string(), reveal));
  EXPECT_TRUE(shown.empty());
  auto via_link = (l.root / "link" / "world" / "build.log").string();
  EXPECT_EQ(show_build_log(l.where().env, via_link, reveal), Json(nullptr));
  // reveal receives the resolved path, not the one through the link.
  EXPECT_EQ(shown, std::vector<fs::path>{fs::canonical(log)});
}

TEST(ShaderStorageBytes, CountsStoredShaderFilesOnly) {
  Launcher l;
  EXPECT_EQ(shader_storage_bytes(l.where().env), Json(0)) << "no folder yet";
  const auto store = l.data() / "cache" / "shaders" / "shareable";
  // Only the first of these three counts: the second differs in case and the third does not end in
  // the suffix, so the sum is 10 and not 60.
  write(store / "a.xpso", std::string(10, 'a'));
  write(store / "b.XPSO", std::string(20, 'b'));
  write(store / "c.xpso.tmp", std::string(30, 'c'));
  EXPECT_EQ(shader_storage_bytes(l.where().env), Json(10));
  // Both names end in ".xpso", and the count goes by name without asking for a regular file.
  fs::create_directory(store / "d.xpso");
  fs::create_symlink(store / "c.xpso.tmp", store / "e.xpso");
  // The folder and the link add their own sizes, not their contents'.
  struct stat d, e;
  ::lstat((store / "d.xpso").c_str(), &d);
  ::lstat((store / "e.xpso").c_str(), &e);
  // lstat does not follow the link, just as the count does not, so its 30-byte target adds
  // nothing.
  const auto expected = static_cast<std::uint64_t>(10 + d.st_size + e.st_size);
  EXPECT_EQ(shader_storage_bytes(l.where().env), Json(expected));
}

// A listing step that fails leaves out no more than it could not read: the
// walk goes on past it. Failures without end stop the count, never the answer.
TEST(ShaderStorageBytes, CountsPastAListingErrorAndEndsAtAFolderGoneBad) {
  Launcher l;
  const auto store = l.data() / "cache" / "shaders" / "shareable";
  // Six files of 10 bytes make the 60 expected below; with "." and ".." a full listing has eight
  // entries.
  for (int i = 0; i < 6; ++i) write(store / (std::to_string(i) + ".xpso"), std::string(10, 'x'));
  struct Case {
    int calls_before, failures;
    std::optional<std::uint64_t> bytes;  // none: any count up to all
  };
  // Seven failures in a row stay below the limit of eight, so {2, 7} still reaches 60. In {8, 1}
  // the failure replaces the end of the listing after all eight entries, and the next call finds
  // the end. In {1, 1000} the walk stops after eight failures with at most one entry read.
  const Case cases[] = {{0, 0, 60}, {0, 1, 60}, {3, 1, 60}, {2, 7, 60}, {8, 1, 60}, {1, 1000, std::nullopt}};
  for (const Case& c : cases) {
    g_readdir_calls = c.calls_before;
    g_failing_readdirs = c.failures;
    const Json answer = shader_storage_bytes(l.where().env).value();
    if (c.bytes) EXPECT_EQ(answer, Json(*c.bytes)) << c.calls_before << " then " << c.failures << " failures";
    else EXPECT_LE(answer.get<std::uint64_t>(), 60u);
    // The endless case leaves 992 failures armed, which would spill into the next listing.
    g_failing_readdirs = 0;
  }
}

TEST(LaunchGame, RefusesABadRoomCodeWithoutStarting) {
  Launcher l;
  GameProcess process;
  LaunchServices services;
  services.env = l.where().env;
  // Each code is refused while the arguments are made, so the null app is never put to use.
  for (std::string code : {"ABCD-12", "ABCDEFGH12345678X", "ABCD_1234", "ABCD 1234"})
    EXPECT_EQ(error_of(launch_game(nullptr, process, code, false, services)).dump(),
              Json({{"kind", "startFailed"}, {"detail", "not a room code: " + code}}).dump());
  // No code at all is valid, so this call gets past the arguments and fails on the missing program
  // instead.
  EXPECT_EQ(error_of(launch_game(nullptr, process, std::nullopt, true, services)).dump(),
            R"({"kind":"runtimeMissing"})");
  EXPECT_EQ(error_of(prepare_shaders(nullptr, process, services)).dump(), R"({"kind":"runtimeMissing"})");
}

}  // namespace
}  // namespace tolva::runtime::commands
