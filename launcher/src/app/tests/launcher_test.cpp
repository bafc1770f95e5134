/*
 * Checks the launcher's start: the renderer variable it leaves in the environment, the thread that
 * builds the application context, and the exit with status 101 when a step fails. The renderer
 * cases change the environment of the test process itself, so their fixture puts the old value
 * back afterwards. The failure cases end the process, so they run as death tests in a child, where
 * an exit or an unset variable cannot disturb the other tests.
 */
#include "app/launcher.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include "app/context.h"
#include "host_env/command.h"

namespace tolva::app {
namespace {

class RendererVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv(kRendererVariable.data())) saved_ = v;
  }
  void TearDown() override {
    if (saved_) setenv(kRendererVariable.data(), saved_->c_str(), 1);
    else unsetenv(kRendererVariable.data());
  }
  // Empty means the variable was not set, which differs from set to an empty string; TearDown
  // restores either state.
  std::optional<std::string> saved_;
};

TEST_F(RendererVariable, IsSetOnlyWhenAbsentAndReachesChildren) {
  struct Case {
    std::optional<std::string> before;
    std::string want;
  };
  // An empty value counts as given: only the unset case becomes "1", while "0" and "" stay as they
  // are.
  const Case cases[] = {{std::nullopt, "1"}, {"0", "0"}, {"", ""}, {"1", "1"}};
  for (const auto& c : cases) {
    if (c.before) setenv(kRendererVariable.data(), c.before->c_str(), 1);
    else unsetenv(kRendererVariable.data());
    set_renderer_variable();
    const char* now = std::getenv(kRendererVariable.data());
    ASSERT_TRUE(now);
    EXPECT_EQ(now, c.want);
    // The shell form with "-" and no colon falls back to "absent" only for an unset variable, so
    // an empty one prints nothing and the two stay distinct.
    auto child = os::Command("/bin/sh")
                     .arg("-c")
                     .arg("printf %s \"${WEBKIT_DISABLE_DMABUF_RENDERER-absent}\"")
                     .output();
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->out, c.want);
  }
}

TEST(MakeContext, BuildsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  // Linux limits a thread name to 16 bytes with its terminator; "create-context" needs 15.
  char name[16] = {};
  auto context = make_context([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return build_context();
  });
  EXPECT_EQ(context.package.version, "0.6.14");
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "create-context");
}

using LauncherExit = ::testing::Test;

TEST_F(LauncherExit, EndsWith101WhenTheContextFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(make_context([] { return build_context("0.6"); }), ::testing::ExitedWithCode(101),
              "^the generated application context failed during its creation: invalid version \"0.6\"\n$");
  // A thrown exception must end the same way as a returned error. The text after the colon is left
  // open, since the wording of bad_alloc depends on the standard library.
  EXPECT_EXIT(make_context([]() -> shell::Result<shell::Context> { throw std::bad_alloc(); }),
              ::testing::ExitedWithCode(101), "^the generated application context failed during its creation: ");
}

TEST_F(LauncherExit, EndsWith101WhenTheContextThreadCannotStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No system gives a thread a stack of a quarter of the address space.
  EXPECT_EXIT(make_context([] { return build_context(); }, std::size_t(1) << 62), ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: .*\\(os error [0-9]+\\)\n$");
}

TEST_F(LauncherExit, EndsWith101WhenTheShellCannotStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern has no "^", so other output may come before the launcher's own last line.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        run();
      },
      ::testing::ExitedWithCode(101), "error while running the Tolva launcher: [^\n]+\n$");
}

}  // namespace
}  // namespace tolva::app
