/*
 * Follows the launcher's decision from start to end: runtime_source() picks a build or a kit,
 * game_build() finds the game in the settings, and runtime_status() says whether the program is
 * installed and what an update would have to redo. All of them see the world through the Launcher
 * helper, whose variables and files the tests change between calls. The order of steps inside a
 * test matters, since later checks reuse what earlier ones left on disk.
 */
#include "runtime_status/runtime_status.h"

#include <gtest/gtest.h>

#include "builder/state.h"
#include "disc_image/testing/image_writer.h"
#include "runtime_status/tests/helpers.h"

namespace tolva::runtime {
namespace {

using testing::Launcher;
using testing::write;

std::string kit_json(const std::string& build_key, const std::string& link_key) {
  return R"({"format": 1, "platform": "linux-amd64", "revision": "r1", "keys": {"build": ")" + build_key +
         R"(", "link": ")" + link_key +
         R"("}, "codegen": {"generator": "bin/codegen", "manifests": "manifests"},
  "compile": {"precompile": [], "command": []}, "link": {"command": [], "host_objects": []}, "stage": []})";
}

TEST(RuntimeSource, PrefersTheRightPlace) {
  Launcher l;
  const auto exe = l.root / "tree" / "bin" / "launcher";
  write(exe, "");
  const auto build = l.root / "tree" / "runtime/out/build/linux-amd64-sdk-source/Release";
  write(build / "tolva", "program");
  const auto kit = l.root / "kit";
  write(kit / "kit.json", kit_json("b", "l"));

  using K = RuntimeSource::Kind;
  // With no variable set, the build is found by climbing from tree/bin to tree.
  EXPECT_EQ(runtime_source(l.where(std::nullopt, exe)), (RuntimeSource{K::build, build}));
  l.vars["TOLVA_KIT"] = kit.string();
  EXPECT_EQ(runtime_source(l.where(std::nullopt, exe)), (RuntimeSource{K::kit, kit})) << "the build is ignored";
  // Both variables are set now, so this shows that the build variable beats the kit variable.
  l.vars["TOLVA_RUNTIME_BUILD"] = build.string();
  EXPECT_EQ(runtime_source(l.where(std::nullopt, exe)), (RuntimeSource{K::build, build}));
  l.vars.erase("TOLVA_RUNTIME_BUILD");
  l.vars.erase("TOLVA_KIT");
  write(l.root / "resources" / "kit" / "kit.json", kit_json("b", "l"));
  // No executable is passed, so the build tree cannot be found and the kit under the resources
  // folder is what remains.
  EXPECT_EQ(runtime_source(l.where(l.root / "resources")), (RuntimeSource{K::kit, l.root / "resources" / "kit"}));
  // The kits and the build are still on disk, but nothing points to them, so the result is the
  // default source.
  EXPECT_EQ(runtime_source(l.where()), RuntimeSource{});
}

TEST(GameBuild, NeedsAKnownGameInTheSettings) {
  Launcher l;
  const auto registry = testing::fixture_registry();
  using K = builder::BuildError::Kind;
  EXPECT_EQ(game_build(l.where().env, registry).error().kind, K::unsupportedGame) << "no game folder";

  const auto other = l.root / "other";
  // A well-formed program with a title the registry does not list, so the refusal comes from the
  // lookup and not from a broken file.
  write(other / "default.xex", disc_image::fixture::xex_bytes({.title_id = 0x12345678}));
  l.set_game_folder(other);
  EXPECT_EQ(game_build(l.where().env, registry).error().kind, K::unsupportedGame) << "another game";

  const auto game = l.make_game();
  l.set_game_folder(game);
  auto found = game_build(l.where().env, registry);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, game.string());
  EXPECT_EQ(found->second.id, "world");

  // Two versions with the same id: the first.
  auto twice = registry;
  twice.versions.push_back(registry.versions[0]);
  twice.versions[1].name = "second";
  EXPECT_EQ(game_build(l.where().env, twice)->second.name, registry.versions[0].name);

  l.vars.erase("XDG_DATA_HOME");
  l.vars.erase("HOME");
  EXPECT_EQ(game_build(l.where().env, registry).error().kind, K::io);
}

TEST(RuntimeStatus, WithAKitComparesTheBuildRecord) {
  Launcher l;
  const auto registry = testing::fixture_registry();
  const auto& version = registry.versions[0];
  const auto kit = l.root / "kit";
  l.vars["TOLVA_KIT"] = kit.string();
  // PATH names just this folder, so the script below is the clang++ to be found, whatever the
  // machine has installed.
  l.vars["PATH"] = (l.root / "bin").string();
  // The printed version has to agree with "clang 19.1.7" in the record below. Otherwise even the
  // "current" row would ask for a build.
  write(l.root / "bin" / "clang++", "#!/bin/sh\necho 'clang version 19.1.7'\n");
  fs::permissions(l.root / "bin" / "clang++", fs::perms::owner_all);
  l.set_game_folder(l.make_game());
  const auto work = l.work("world");
  // What a finished build would have left behind: keys b and l, the game's hash, the compiler and
  // one object file. Each row below breaks one part of this match.
  const builder::BuildState record{"r1", builder::KitKeys{"b", "l"}, version.xex_sha256, "clang 19.1.7",
                                   {"obj/a.cpp.o"}};

  struct Case {
    std::string what;
    std::string kit;        // kit.json text
    bool record = true;
    bool object = true;
    bool program = true;
    // Not the same as program: without a build record, a program on disk still counts as not
    // installed.
    bool installed;
    std::optional<std::string> kind;
  };
  // A changed build key, b2 against the recorded b, asks for a full build, while l2 against l, or
  // just a missing program, needs only a link. The row without a program must stay last, because
  // the check after the loop relies on what it leaves.
  const Case cases[] = {
      {"current", kit_json("b", "l"), true, true, true, true, std::nullopt},
      {"an unreadable kit", "{", true, true, true, true, "build"},
      {"no build record", kit_json("b", "l"), false, true, true, false, "build"},
      {"a missing object", kit_json("b", "l"), true, false, true, true, "build"},
      {"a new build key", kit_json("b2", "l"), true, true, true, true, "build"},
      {"a new link key", kit_json("b", "l2"), true, true, true, true, "link"},
      {"no program", kit_json("b", "l"), true, true, false, false, "link"},
  };
  for (const auto& c : cases) {
    // Leftovers of the previous row would hide what this row is meant to lack.
    fs::remove_all(work);
    fs::remove(l.runtime() / "tolva");
    write(kit / "kit.json", c.kit);
    if (c.record) {
      fs::create_directories(work);
      ASSERT_TRUE(builder::write_state(work, record));
    }
    // Without a record this call makes the work folder itself, so that row has an object but no
    // build state.
    if (c.object) write(work / "obj" / "a.cpp.o", "object");
    if (c.program) write(l.runtime() / "tolva", "program");
    auto s = runtime_status(l.where(), registry);
    ASSERT_TRUE(s) << c.what << ": " << s.error();
    // The second true holds for every row: even a kit that cannot be parsed counts as a found
    // source. An update is expected exactly when the row names a kind.
    EXPECT_EQ(nlohmann::ordered_json(*s).dump(),
              nlohmann::ordered_json(install::RuntimeStatus{c.installed, true, c.kind.has_value(),
                                                            (l.runtime() / "tolva").string(), "kit", c.kind})
                  .dump())
        << c.what;
  }
  EXPECT_FALSE(runtime_current(l.where())) << "no program";
}

TEST(RuntimeStatus, WithoutASource) {
  Launcher l;
  auto s = runtime_status(l.where(), testing::fixture_registry());
  ASSERT_TRUE(s);
  // Having no source is a normal answer with nothing to update, not an error.
  EXPECT_EQ(*s, (install::RuntimeStatus{false, false, false, (l.runtime() / "tolva").string(), "none", std::nullopt}));
  l.vars.erase("XDG_DATA_HOME");
  l.vars.erase("HOME");
  // With no data folder there is no runtime path to report, so here the call does fail.
  EXPECT_FALSE(runtime_status(l.where(), testing::fixture_registry()));
  EXPECT_FALSE(runtime_current(l.where()));
}

}  // namespace
}  // namespace tolva::runtime
