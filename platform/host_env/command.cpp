#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolva::os {
namespace {

// The first executable file of that name in the environment's PATH (the
// system's default one when it has none), as execvp would find it.
std::optional<std::string> on_search_path(const std::string& name, const std::vector<std::string>& env) {
  std::string_view path = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& e : env)
    if (e.starts_with("PATH=")) path = std::string_view(e).substr(5);
  while (true) {
    auto colon = path.find(':');
    std::string dir(path.substr(0, colon));
    if (dir.empty()) dir = ".";  // an empty entry is the working folder
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends close on exec; the child's copies are made by dup2 in the file
// actions, so children started at the same time by other threads never hold
// each other's pipes open.
bool make_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

ExitStatus decode(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) s.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
  return s;
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Child::Child(Child&& o) noexcept
    : pid_(o.pid_), in_(o.in_), out_(o.out_), err_(o.err_), reaped_(o.reaped_) {
  o.pid_ = -1;
  o.in_ = o.out_ = o.err_ = -1;
  o.reaped_ = true;
}

Child::~Child() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  if (!reaped_ && pid_ > 0) {
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void Child::close_stdin() { close_fd(in_); }

void Child::kill() {
  if (!reaped_ && pid_ > 0) ::kill(pid_, SIGKILL);
}

std::expected<ExitStatus, std::string> Child::wait() {
  close_stdin();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(os_error_text(errno));
  }
  reaped_ = true;
  return decode(status);
}

std::expected<Output, std::string> Child::wait_with_output(std::optional<std::chrono::milliseconds> limit) {
  using Clock = std::chrono::steady_clock;
  close_stdin();
  Output result;
  char buffer[65536];
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int* owned[2] = {&out_, &err_};
  const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
  for (;;) {
    int open = 0;
    for (auto& p : fds) open += p.fd >= 0;
    if (open == 0) break;
    int timeout = -1;
    if (limit) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        // A grandchild may hold the pipes open after the kill: stop reading.
        kill();
        close_fd(out_);
        close_fd(err_);
        result.timed_out = true;
        break;
      }
      timeout = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(*owned[i]);
        fds[i].fd = -1;
      }
    }
  }
  auto status = wait();
  if (!status) return std::unexpected(status.error());
  result.status = *status;
  return result;
}

Command& Command::env(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::env_remove(std::string name) {
  env_.emplace_back(std::move(name), std::nullopt);
  return *this;
}

std::vector<std::string> Command::environment() const {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  for (const auto& [name, value] : env_) {
    std::erase_if(entries, [&](const std::string& entry) { return name_of(entry) == name; });
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

std::expected<Child, std::string> Command::spawn() const {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto fail = [&](int e) {
    for (int* p : {in, out, err}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
    return std::unexpected(os_error_text(e));
  };
  if ((in_ == Stdio::pipe && !make_pipe(in)) || (out_ == Stdio::pipe && !make_pipe(out)) ||
      (err_ == Stdio::pipe && !make_pipe(err)))
    return fail(errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  auto wire = [&](Stdio how, int target, int pipe_end, int flags) {
    if (how == Stdio::null) posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
    if (how == Stdio::pipe) posix_spawn_file_actions_adddup2(&actions, pipe_end, target);
  };
  wire(in_, 0, in[0], O_RDONLY);
  wire(out_, 1, out[1], O_WRONLY);
  wire(err_, 2, err[1], O_WRONLY);
  if (dir_) posix_spawn_file_actions_addchdir_np(&actions, dir_->c_str());
  // A dup2 onto itself clears close-on-exec for the child only.
  for (int fd : kept_) posix_spawn_file_actions_adddup2(&actions, fd, fd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (group_ > 0) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, group_);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto env_entries = environment();
  std::vector<char*> envp;
  for (auto& e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A program word without a slash is looked up on the child's own search
  // path, which may differ from the launcher's (a bundle's host environment).
  pid_t pid = -1;
  std::string program = program_;
  if (program.find('/') == std::string::npos) {
    auto found = on_search_path(program, env_entries);
    if (!found) {
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attributes);
      return fail(ENOENT);
    }
    program = std::move(*found);
  }
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return fail(rc);
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  return Child(pid, in[1], out[0], err[0]);
}

std::expected<Output, std::string> Command::output() const {
  Command c = *this;
  c.stdin_to(Stdio::null).stdout_to(Stdio::pipe).stderr_to(Stdio::pipe);
  auto child = c.spawn();
  if (!child) return std::unexpected(child.error());
  return child->wait_with_output();
}

std::expected<ChildGroup, std::string> ChildGroup::make() {
  int lifeline[2];
  if (::pipe2(lifeline, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(lifeline[0]);
    ::close(lifeline[1]);
    return std::unexpected(os_error_text(error));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here: the maker may have threads.
    ::setpgid(0, 0);
    ::dup2(lifeline[0], 0);
    // Nothing of the maker's stays open here (its locks above all), and the
    // pipe's writing end is the maker's alone.
    ::close_range(1, ~0U, 0);
    char byte;
    while (::read(0, &byte, 1) < 0 && errno == EINTR) {
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
  }
  ::close(lifeline[0]);
  // Either side may run first; the group must exist before a child joins it.
  ::setpgid(pid, pid);
  return ChildGroup(pid, lifeline[1]);
}

ChildGroup::ChildGroup(ChildGroup&& other) noexcept
    : leader_(std::exchange(other.leader_, -1)), lifeline_(std::exchange(other.lifeline_, -1)) {}

ChildGroup::~ChildGroup() {
  if (lifeline_ >= 0) ::close(lifeline_);
  if (leader_ > 0) {
    int status;
    while (::waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace tolva::os
