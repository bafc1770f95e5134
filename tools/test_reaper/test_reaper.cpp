// Runs one test so that nothing it starts outlives it.
//
//   tolva-test-reaper [--limit SECONDS] COMMAND [ARG...]
//
// The reaper is the subreaper of everything the command starts: a process
// orphaned on the way (a game whose launcher was killed, a helper started in
// the background) becomes its child, not init's, and is reaped at once, so a
// test that waits for it to end sees it end. When the command ends, what is
// left of its descendants is ended (SIGTERM, then SIGKILL) and named on
// standard error; a SIGTERM, SIGINT or SIGHUP to the reaper, or the limit
// passing, does the same at once. Give a limit below ctest's TIMEOUT, whose
// kill leaves the reaper no time to name what it ends.
// The command runs with TMPDIR set to a fresh folder of its own, removed at
// the end, so what it or the programs it runs leave there goes with it.
// The exit status is the command's (124 past the limit, 128 + N on signal N);
// a command ended by a signal ends the reaper by the same signal, so ctest
// reports a crash as a crash. The command finds the reaper's own path in
// TOLVA_TEST_REAPER, to run a part of itself under one of its own.
// ctest runs this once per test: it is small and starts in a millisecond.
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "testing/proc.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGraceMs = 3000;  // between SIGTERM and SIGKILL

// Every live process below `root`, read from the process table. Zombies are
// left out: they have ended and only wait to be reaped.
std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return {};
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const std::string stat = tolva::testing::ReadProcFile("/proc/" + std::string(entry->d_name) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    if (stat[close + 2] == 'Z') continue;
    children.emplace(static_cast<pid_t>(std::atol(stat.c_str() + close + 4)), static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  std::vector<pid_t> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    for (auto [it, last] = children.equal_range(parent); it != last; ++it) {
      found.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return found;
}

std::string command_line(pid_t pid) {
  std::string text = tolva::testing::ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > 200) text.resize(200);
  return text.empty() ? "?" : text;
}

// Reaps every child that has ended; true once `command` is among them.
bool reap(pid_t command, int& status) {
  bool ended = false;
  for (;;) {
    int raw = 0;
    const pid_t pid = ::waitpid(-1, &raw, WNOHANG);
    if (pid <= 0) return ended;
    if (pid == command) {
      status = raw;
      ended = true;
    }
  }
}

// Waits at most `ms` for a SIGCHLD (the signals it takes are blocked).
void wait_child(int ms) {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  const timespec limit{ms / 1000, (ms % 1000) * 1'000'000L};
  (void)::sigtimedwait(&child, nullptr, &limit);
}

void end_all(const std::string& why) {
  const pid_t self = ::getpid();
  auto left = descendants(self);
  if (left.empty()) return;
  std::string names;
  for (pid_t pid : left) names += "\n  " + std::to_string(pid) + " " + command_line(pid);
  std::fprintf(stderr, "tolva-test-reaper: ending %zu processes %s:%s\n", left.size(), why.c_str(), names.c_str());
  int ignored = 0;
  for (int sig : {SIGTERM, SIGKILL}) {
    for (pid_t pid : descendants(self)) ::kill(pid, sig);
    for (int waited = 0; waited < kGraceMs; waited += 50) {
      reap(0, ignored);
      if (descendants(self).empty()) return;
      wait_child(50);
    }
  }
  reap(0, ignored);
}

// Removes the command's temporary folder, opening folders a test left
// without write or search permission on the way.
void remove_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::remove_all(folder, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && !it->is_symlink(kind))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, kind);
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  ec.clear();
  fs::remove_all(folder, ec);
  if (ec) std::fprintf(stderr, "tolva-test-reaper: cannot remove %s: %s\n", folder.c_str(), ec.message().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  double limit = 0;
  if (argc > 2 && std::strcmp(argv[1], "--limit") == 0) {
    char* end = nullptr;
    limit = std::strtod(argv[2], &end);
    if (*end || !(limit > 0)) limit = -1;
    argc -= 2;
    argv += 2;
  }
  if (argc < 2 || limit < 0) {
    std::fprintf(stderr, "usage: tolva-test-reaper [--limit SECONDS] COMMAND [ARG...]\n");
    return 2;
  }
  (void)::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolva-run-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "tolva-test-reaper: cannot make a temporary folder %s: %s\n", pattern.c_str(),
                 std::strerror(errno));
    return 126;
  }
  const fs::path folder = pattern;

  sigset_t taken, before;
  sigemptyset(&taken);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&taken, sig);
  ::sigprocmask(SIG_BLOCK, &taken, &before);

  const pid_t command = ::fork();
  if (command < 0) {
    std::fprintf(stderr, "tolva-test-reaper: cannot start %s: %s\n", argv[1], std::strerror(errno));
    remove_folder(folder);
    return 126;
  }
  if (command == 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::setenv("TMPDIR", folder.c_str(), 1);
    char self[PATH_MAX];
    if (const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0) {
      self[n] = '\0';
      ::setenv("TOLVA_TEST_REAPER", self, 1);
    }
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "tolva-test-reaper: cannot run %s: %s\n", argv[1], std::strerror(errno));
    std::_Exit(127);
  }

  int status = 0;
  std::string why;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const long long limit_ns = static_cast<long long>(limit * 1e9);
  for (;;) {
    int sig;
    if (limit > 0) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const long long left =
          limit_ns - ((now.tv_sec - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec));
      if (left <= 0) {
        std::fprintf(stderr, "tolva-test-reaper: %s ran past its limit of %g s\n", argv[1], limit);
        why = "past the limit";
        status = W_EXITCODE(124, 0);
        break;
      }
      const timespec wait{static_cast<time_t>(left / 1'000'000'000LL), static_cast<long>(left % 1'000'000'000LL)};
      sig = ::sigtimedwait(&taken, nullptr, &wait);
    } else {
      sig = ::sigwaitinfo(&taken, nullptr);
    }
    if (sig == SIGCHLD) {
      if (reap(command, status)) {
        why = std::string("that ") + fs::path(argv[1]).filename().string() + " left running";
        break;
      }
    } else if (sig > 0) {
      why = "on signal " + std::to_string(sig);
      status = W_EXITCODE(128 + sig, 0);
      break;
    }
  }
  end_all(why);
  remove_folder(folder);

  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    std::signal(sig, SIG_DFL);
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);  // the command has dumped its own
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    return 128 + sig;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
