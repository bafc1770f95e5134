// The build log: every external command of a build runs through it, so its
// command line and output land in "build.log".
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::os {
class ChildGroup;
}

namespace tolva::builder {

class Log {
 public:
  // Creates or truncates the file (0666 before the umask). Errors are the
  // system's text.
  static std::expected<std::unique_ptr<Log>, std::string> create(const std::filesystem::path& path);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Appends in one locked write; write errors are ignored.
  void write(std::string_view text);
  // Runs one command (program first, no shell) in `dir` in the host
  // environment and logs it. The commands of one log are one process group
  // that ends with this process, so a killed build takes its compilers with
  // it. Failure: the summary of its output, or
  // "cannot run <program>: <reason>".
  std::expected<void, std::string> run(const std::vector<std::string>& command, const std::filesystem::path& dir);

 private:
  Log(std::filesystem::path path, int fd);
  // The commands' group, made at the first command; 0 when none could be made.
  int group();
  std::filesystem::path path_;
  int fd_;
  std::mutex mutex_;
  std::mutex group_mutex_;
  std::unique_ptr<os::ChildGroup> group_;
  bool group_tried_ = false;
};

// What a failed command's output says: its first five lines that contain
// "error", else its last five lines, last line first.
std::string failure_summary(std::string_view output);

}  // namespace tolva::builder
