// Ends, as a test does, the games it started that still run: the launcher's
// start path keeps no handle on its game a test could end it with, and a
// test that fails half-way would leave its games playing their scripts on.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/proc.h"

namespace tolva::kit_testing {

class EndsGames {
 public:
  // The games are this process's children whose program lies under `root`.
  explicit EndsGames(const std::filesystem::path& root) : root_(std::filesystem::weakly_canonical(root)) {}
  ~EndsGames() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (parent_of(entry.path()) != ::getpid()) continue;
      const auto program = std::filesystem::read_symlink(entry.path() / "exe", ec).string();
      if (!ec && program.starts_with(root_.string() + "/")) ::kill(std::stoi(name), SIGKILL);
    }
  }
  EndsGames(const EndsGames&) = delete;
  EndsGames& operator=(const EndsGames&) = delete;

 private:
  // The parent's pid in /proc/<pid>/stat, after the parenthesised name; 0 when
  // the process has gone.
  static pid_t parent_of(const std::filesystem::path& proc) {
    const std::string stat = tolva::testing::ReadProcFile(proc / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
  }

  std::filesystem::path root_;
};

}  // namespace tolva::kit_testing
