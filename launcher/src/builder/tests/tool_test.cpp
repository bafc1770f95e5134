#include <gtest/gtest.h>

#include "builder/tests/fixture_kit.h"
#include "builder/text.h"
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
  ASSERT_GE(printed.size(), 12u) << out->out;
  EXPECT_EQ(printed[0], "preparing");
  EXPECT_EQ(printed[1], "translating");
  EXPECT_EQ(printed[2], "compiling 0/7");
  EXPECT_EQ(printed[printed.size() - 3], "linking");
  EXPECT_EQ(printed[printed.size() - 2], "installing");
  EXPECT_EQ(printed.back(), "built " + (f.runtime / "tolva").string());
  EXPECT_EQ(run_program(f.runtime / "tolva"), "tolva 21\n");

  auto refused = os::Command(TOLVA_BUILD_TOOL)
                     .args(std::vector<std::string>{"--kit", f.game, "--game", f.game, "--work", f.work, "--runtime",
                                                    f.runtime, "--manifest", "x.toml", "--cxx", TOLVA_TEST_CLANG})
                     .output();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status.code, 1);
  EXPECT_EQ(refused->err, "tolva-build: {\"kind\":\"noKit\"}\n");
}

}  // namespace
}  // namespace tolva::builder
