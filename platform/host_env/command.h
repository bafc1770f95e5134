// Child processes: a program with its arguments (never a shell), working
// folder, environment changes for the child only and its standard streams.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tolva::os {

enum class Stdio { null, pipe, inherit };

// How a child ended: an exit code (0-255) or the signal that killed it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  bool success() const { return code == 0; }
};

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed at the time limit
};

// A started child. Pipe ends not asked for are -1; the owner closes the rest.
class Child {
 public:
  Child(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }
  void close_stdin();
  // Hands a pipe end to the caller, who closes it; -1 when there is none.
  int release_stdout() { return std::exchange(out_, -1); }
  int release_stderr() { return std::exchange(err_, -1); }

  // Reads both output pipes while waiting, so a child never blocks on a full
  // pipe, then reaps it. Past `limit` the child is killed and reaped, and
  // the output so far comes back with `timed_out` set.
  std::expected<Output, std::string> wait_with_output(
      std::optional<std::chrono::milliseconds> limit = std::nullopt);
  std::expected<ExitStatus, std::string> wait();
  void kill();

 private:
  pid_t pid_;
  int in_, out_, err_;
  bool reaped_ = false;
};

class Command {
 public:
  explicit Command(std::string program) : program_(std::move(program)) {}

  Command& arg(std::string a) { args_.push_back(std::move(a)); return *this; }
  template <class Range> Command& args(const Range& r) {
    for (const auto& a : r) args_.emplace_back(a);
    return *this;
  }
  Command& current_dir(std::filesystem::path dir) { dir_ = std::move(dir); return *this; }
  Command& env(std::string name, std::string value);
  Command& env_remove(std::string name);
  Command& stdin_to(Stdio s) { in_ = s; return *this; }
  Command& stdout_to(Stdio s) { out_ = s; return *this; }
  Command& stderr_to(Stdio s) { err_ = s; return *this; }
  // The child gets this open file under the same number (it stays the
  // caller's too): a lock handed on, say.
  Command& keep_fd(int fd) { kept_.push_back(fd); return *this; }
  // The child joins this process group (a `ChildGroup`'s).
  Command& process_group(pid_t group) { group_ = group; return *this; }

  const std::string& program() const { return program_; }
  const std::vector<std::string>& arguments() const { return args_; }
  // The environment the child gets: the launcher's own with this command's
  // changes applied, as NAME=value entries.
  std::vector<std::string> environment() const;

  // Errors read "description (os error N)".
  std::expected<Child, std::string> spawn() const;
  // Standard input from the null device, both outputs captured.
  std::expected<Output, std::string> output() const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::optional<std::filesystem::path> dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> env_;
  Stdio in_ = Stdio::inherit, out_ = Stdio::inherit, err_ = Stdio::inherit;
  std::vector<int> kept_;
  pid_t group_ = 0;
};

// A process group whose programs end with the process that made it, however
// it ends (SIGKILL included): a small watcher process leads the group and
// kills all of it once the last end of its pipe, held only by the maker, is
// closed. Programs they start stay in the group. Ending the group object
// ends what is still running in it.
class ChildGroup {
 public:
  static std::expected<ChildGroup, std::string> make();
  ChildGroup(ChildGroup&& other) noexcept;
  ChildGroup& operator=(ChildGroup&&) = delete;
  ~ChildGroup();

  pid_t id() const { return leader_; }

 private:
  ChildGroup(pid_t leader, int lifeline) : leader_(leader), lifeline_(lifeline) {}
  pid_t leader_ = -1;
  int lifeline_ = -1;
};

// "description (os error N)" for an errno value.
std::string os_error_text(int err);

}  // namespace tolva::os
