/*
 * Tests where the launcher takes its runtime from. runtime_source() chooses between a build and a
 * kit using variables, the resources folder and the executable's place, and find_build() handles
 * the build side alone. The tests leave earlier candidates on disk while changing the inputs, so
 * each check shows which one wins and not just which one exists.
 */
#include "runtime_status/source.h"

#include <gtest/gtest.h>

#include "runtime_status/tests/helpers.h"

namespace tolva::runtime {
namespace {

using testing::kit_json;
using testing::Launcher;
using testing::TempDir;
using testing::read;
using testing::write;

TEST(RuntimeSource, PrefersTheRightPlace) {
  Launcher l;
  const auto exe = l.root / "tree" / "bin" / "launcher";
  write(exe, "");
  const auto build = l.root / "tree" / "runtime/out/build/linux-amd64-sdk-source/Release";
  write(build / "tolva", "program");
  const auto kit = l.root / "kit";
  write(kit / "kit.json", kit_json("b", "l"));

  using K = RuntimeSource::Kind;
  EXPECT_EQ(runtime_source(l.where(std::nullopt, exe)), (RuntimeSource{K::build, build}));
  l.vars["TOLVA_KIT"] = kit.string();
  EXPECT_EQ(runtime_source(l.where(std::nullopt, exe)), (RuntimeSource{K::kit, kit})) << "the build is ignored";
  // The kit variable stays set, so the two compete here and the build has to win.
  l.vars["TOLVA_RUNTIME_BUILD"] = build.string();
  EXPECT_EQ(runtime_source(l.where(std::nullopt, exe)), (RuntimeSource{K::build, build}));
  l.vars.erase("TOLVA_RUNTIME_BUILD");
  l.vars.erase("TOLVA_KIT");
  write(l.root / "resources" / "kit" / "kit.json", kit_json("b", "l"));
  EXPECT_EQ(runtime_source(l.where(l.root / "resources")), (RuntimeSource{K::kit, l.root / "resources" / "kit"}));
  // Without variables, resources or an executable nothing leads to the folders made above, so the
  // default source comes back.
  EXPECT_EQ(runtime_source(l.where()), RuntimeSource{});
}

TEST(FindBuild, TheVariableAloneOrTheDevelopmentTreeAboveTheProgram) {
  TempDir t;
  const auto exe = t / "a" / "b" / "bin" / "launcher";
  write(exe, "");
  const auto release = t / "a" / "runtime/out/build/linux-amd64-sdk-source/Release";
  write(release / "tolva", "program");
  EXPECT_EQ(find_build(std::nullopt, exe), release);
  // A nearer, better candidate of the same folder wins over Release.
  write(t / "a" / "runtime/out/build/linux-amd64-sdk-source/RelWithDebInfo" / "tolva", "program");
  EXPECT_EQ(find_build(std::nullopt, exe), t / "a" / "runtime/out/build/linux-amd64-sdk-source/RelWithDebInfo");

  write(t / "var" / "readme", "");
  // exe still leads to good builds, yet they are not used: a given folder is the only one
  // considered.
  EXPECT_EQ(find_build(t / "var", exe), std::nullopt) << "the variable's folder has no program";
  write(t / "var" / "tolva", "program");
  EXPECT_EQ(find_build(t / "var", exe), t / "var");
  EXPECT_EQ(find_build(std::nullopt, std::nullopt), std::nullopt);
}

TEST(FindBuild, SkipsABuildOthersCouldHavePlanted) {
  TempDir t;
  const auto exe = t / "a" / "bin" / "launcher";
  write(exe, "");
  const auto release = t / "a" / "runtime/out/build/linux-amd64-sdk-source/Release";
  write(release / "tolva", "program");
  // Release itself keeps its permissions. Write access for others on a folder further up is enough
  // to rule the build out.
  fs::permissions(t / "a" / "runtime" / "out", fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(find_build(std::nullopt, exe), std::nullopt);
}

}  // namespace
}  // namespace tolva::runtime
