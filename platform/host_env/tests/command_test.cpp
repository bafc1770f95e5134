/*
 * Runs real programs, mostly small shell scripts, and compares what they print and how they end
 * with what Command reports. Both ways of running are covered: output(), which starts the program
 * and collects everything, and spawn() followed by wait_with_output() with a time limit. Tests
 * that change this process's own environment put it back, since later tests in the same process
 * would see it.
 */
#include "host_env/command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/deadline.h"

namespace tolva::os {
namespace {

TEST(Command, CapturesBothStreamsTheExitCodeAndTheSignal) {
  auto out = Command("/bin/sh").arg("-c").arg("printf out; printf err >&2; exit 3").output();
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "out");
  EXPECT_EQ(out->err, "err");
  EXPECT_EQ(out->status.code, 3);
  EXPECT_FALSE(out->status.success());

  // "$$" is the shell itself, so it dies by a signal; there is then no exit code, only the
  // signal's number.
  auto killed = Command("/bin/sh").arg("-c").arg("kill -9 $$").output();
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->status.code, std::nullopt);
  EXPECT_EQ(killed->status.signal, 9);
}

// A reader that emptied one pipe to its end before turning to the other would block here: the
// child would be stuck writing to the full second pipe and never close the first. Both streams
// must be drained together. Four rounds of 3000000 bytes make 12000000 on each.
TEST(Command, NeverStallsOnAChildThatFillsBothPipes) {
  // Far past a pipe's 64 KiB buffer on both streams, interleaved.
  auto out = Command("/bin/sh")
                 .arg("-c")
                 .arg("for i in 1 2 3 4; do head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; done")
                 .output();
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out.size(), 12000000u);
  EXPECT_EQ(out->err.size(), 12000000u);
}

TEST(Command, RunsInTheWorkingFolderWithStandardInputFromTheNullDevice) {
  auto dir = std::filesystem::temp_directory_path();
  // cat ends at once only when its input is at its end, so an inherited terminal would leave it
  // waiting.
  auto out = Command("/bin/sh").arg("-c").arg("pwd; cat").current_dir(dir).output();
  ASSERT_TRUE(out);
  // The temporary folder may be reached through a link, so the expected path is resolved first.
  EXPECT_EQ(out->out, std::filesystem::canonical(dir).string() + "\n");
}

// "${NAME-unset}" prints "unset" only for a variable that doesn't exist; one merely set to nothing
// would print as empty. That tells removal from blanking.
TEST(Command, AppliesEnvironmentChangesToTheChildOnly) {
  ::setenv("TOLVA_TEST_GONE", "x", 1);
  auto out = Command("/bin/sh")
                 .arg("-c")
                 .arg("echo \"${TOLVA_TEST_GONE-unset} $TOLVA_TEST_NEW\"")
                 .env_remove("TOLVA_TEST_GONE")
                 .env("TOLVA_TEST_NEW", "y")
                 .output();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "unset y\n");
  EXPECT_STREQ(std::getenv("TOLVA_TEST_GONE"), "x");
  ::unsetenv("TOLVA_TEST_GONE");
}

TEST(Command, KillsAChildPastTheTimeLimitAndKeepsItsOutputSoFar) {
  // The exec makes the sleep take the shell's place, so killing that one process also closes the
  // output pipe. A separate sleep would keep the pipe open after the shell's death.
  auto child = Command("/bin/sh")
                   .arg("-c")
                   .arg("echo started; exec sleep 100")
                   .stdin_to(Stdio::null)
                   .stdout_to(Stdio::pipe)
                   .stderr_to(Stdio::pipe)
                   .spawn();
  ASSERT_TRUE(child) << child.error();
  auto out = child->wait_with_output(std::chrono::milliseconds(300));
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->timed_out);
  EXPECT_EQ(out->status.signal, 9);
  EXPECT_EQ(out->out, "started\n");

  // The other side of the limit: a program that ends well inside it is not marked as timed out.
  auto quick = Command("/bin/sh").arg("-c").arg("echo done").stdout_to(Stdio::pipe).spawn();
  ASSERT_TRUE(quick);
  auto done = quick->wait_with_output(tolva::testing::Scaled(std::chrono::seconds(60)));
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->timed_out);
  EXPECT_EQ(done->out, "done\n");
}

// A failed start comes back as an error of output() itself, not as an exit status of a child.
TEST(Command, AProgramThatCannotStartGivesTheSystemsText) {
  auto out = Command("/nonexistent/tolva-nothing").output();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "No such file or directory (os error 2)");
}

TEST(Command, FindsAProgramWordOnTheChildsSearchPathNotTheLaunchers) {
  namespace fs = std::filesystem;
  // The process number in the name keeps test runs going on at the same time apart.
  const fs::path root = fs::temp_directory_path() / ("tolva-search-" + std::to_string(::getpid()));
  for (const char* dir : {"host", "bundle"}) {
    fs::create_directories(root / dir);
    // Each script prints its folder's name, so the output tells which one was found. The stream is
    // a temporary, closed at the end of the statement; Linux refuses to run a file still open for
    // writing.
    std::ofstream(root / dir / "tolva-opener") << "#!/bin/sh\necho " << dir << "\n";
    fs::permissions(root / dir / "tolva-opener", fs::perms::owner_all);
  }
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  const std::string launcher_path = std::getenv("PATH");
  ::setenv("PATH", ((root / "bundle").string() + ":" + launcher_path).c_str(), 1);
  auto out = Command("tolva-opener").env("PATH", (root / "host").string() + ":/usr/bin:/bin").output();
  auto inherited = Command("tolva-opener").output();
  // The launcher's PATH still leads to a tolva-opener at this point, so the failure shows that it
  // is not used as a fallback.
  auto missing = Command("tolva-opener").env("PATH", "/nonexistent").output();
  ::setenv("PATH", launcher_path.c_str(), 1);
  // PATH is restored and the folder removed before the first assertion, which could leave the test
  // early.
  fs::remove_all(root);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "host\n");
  ASSERT_TRUE(inherited) << inherited.error();
  EXPECT_EQ(inherited->out, "bundle\n");  // the child's PATH is the launcher's own
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tolva::os
