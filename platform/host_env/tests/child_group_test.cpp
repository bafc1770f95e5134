// The programs of a child group end with the process that made it, however
// it ends, and an open file handed to a child stays the child's.
#include "host_env/command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/deadline.h"

namespace tolva::os {
namespace {

// Gone, or only a zombie waiting for whoever adopted it.
bool ended(pid_t pid) {
  // A process that has vanished has no stat file, so the failed read counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The state letter follows the program name, which stands in parentheses and may itself hold
  // spaces or ")", hence the search from the end. In "42 (sh) Z 1" the last ")" is at 6 and the
  // state at 8.
  const auto close = text.rfind(')');
  return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

// Forks a maker that owns the group, learns the process numbers of a child and a grandchild
// through a pipe, then kills the maker with SIGKILL. No destructor can run in the maker, so the
// programs must end without its help.
TEST(ChildGroup, EndsItsProgramsAndTheirsWhenItsMakerIsKilled) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t maker = ::fork();
  ASSERT_GE(maker, 0);
  if (maker == 0) {
    ::close(report[0]);
    auto group = ChildGroup::make();
    // The forked copy leaves through _exit, so it never returns into the test runner. The codes 2,
    // 3 and 4 tell which step failed; in the raw wait status printed below, 2 shows as 512.
    if (!group) ::_exit(2);
    // A program that starts one of its own, as a compiler driver does.
    auto child = Command("/bin/sh")
                     .arg("-c")
                     .arg("sleep 1000 & echo $! $$; exec sleep 1000")
                     .stdout_to(Stdio::pipe)
                     .process_group(group->id())
                     .spawn();
    if (!child) ::_exit(3);
    char buffer[64];
    // The child's output pipe ends in the maker, so the maker passes the line on to the test
    // through the report pipe.
    const ssize_t n = ::read(child->stdout_fd(), buffer, sizeof buffer);
    if (n <= 0 || ::write(report[1], buffer, static_cast<std::size_t>(n)) != n) ::_exit(4);
    // The maker stays alive, still holding the group, until the test kills it.
    for (;;) ::pause();
  }
  ::close(report[1]);
  char buffer[64] = {};
  const ssize_t n = ::read(report[0], buffer, sizeof buffer - 1);
  ::close(report[0]);
  // The shell prints "$! $$", so the background program's number comes first and its own second.
  // The exec keeps the shell's number for the second sleep.
  std::istringstream in(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
  pid_t grandchild = 0, child = 0;
  in >> grandchild >> child;
  ::kill(maker, SIGKILL);
  int status = 0;
  ::waitpid(maker, &status, 0);
  ASSERT_GT(child, 0) << "the maker reported nothing, status " << status;
  // Neither program is a child of the test process, so waitpid can't be used on them; their state
  // is polled instead.
  const bool both = tolva::testing::WaitUntil([&] { return ended(child) && ended(grandchild); }, std::chrono::seconds(10));
  if (!both) {
    ::kill(child, SIGKILL);
    ::kill(grandchild, SIGKILL);
  }
  EXPECT_TRUE(both) << "waited for " << child << " and " << grandchild << " to end; alive: " << !ended(child) << " "
                    << !ended(grandchild);
}

// Covers the ordinary end of a group, its destructor. The optional lets the test choose that
// moment with reset().
TEST(ChildGroup, EndsWhatStillRunsInItWhenItGoes) {
  auto made = ChildGroup::make();
  ASSERT_TRUE(made) << made.error();
  std::optional<ChildGroup> group(std::move(*made));
  // A program that finishes by itself keeps its own exit code while in a group.
  auto done = Command("/bin/sh").arg("-c").arg("exit 7").process_group(group->id()).output();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->status.code, 7);
  auto sleeper = Command("/bin/sh").arg("-c").arg("exec sleep 1000").process_group(group->id()).spawn();
  ASSERT_TRUE(sleeper) << sleeper.error();
  group.reset();
  // The sleeper is this process's own child and not yet waited for, so it stays a zombie after its
  // death; ended() counts that as gone.
  const bool gone = tolva::testing::WaitUntil([&] { return ended(sleeper->pid()); }, std::chrono::seconds(10));
  if (!gone) sleeper->kill();
  EXPECT_TRUE(gone) << "waited for the group's program to end";
  // Waiting comes after the fallback kill, so a failure doesn't hold the test up for the 1000
  // seconds of sleep.
  auto status = sleeper->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
}

// Marks the file close-on-exec, then runs the same script with and without keep_fd. Only the first
// child may find the file under that number.
TEST(Command, HandsAnOpenFileToTheChildUnderItsNumber) {
  char name[] = "/tmp/tolva-kept-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  const std::string script = "readlink /proc/self/fd/" + std::to_string(fd);
  auto kept = Command("/bin/sh").arg("-c").arg(script).keep_fd(fd).output();
  auto not_kept = Command("/bin/sh").arg("-c").arg(script).output();
  ::close(fd);
  ::unlink(name);
  ASSERT_TRUE(kept && not_kept);
  EXPECT_EQ(kept->out, std::string(name) + "\n");
  // Without the descriptor readlink has no link to read and prints nothing to standard output.
  EXPECT_EQ(not_kept->out, "");
}

}  // namespace
}  // namespace tolva::os
