/*
 * Runs commands and records each one, with its output, in one log file. run writes the command
 * line, starts the command in the shared process group, collects its output and, on failure,
 * returns the short text made by failure_summary. Log owns the descriptor from create until its
 * destructor closes it, and separate mutexes guard the writes and the group.
 */
#include "builder/log.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "builder/text.h"
#include "host_env/command.h"
#include "host_env/host_env.h"

namespace tolva::builder {

std::expected<std::unique_ptr<Log>, std::string> Log::create(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, 0666);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()).message());
  return std::unique_ptr<Log>(new Log(path, fd));
}

Log::Log(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

Log::~Log() { ::close(fd_); }

int Log::group() {
  std::lock_guard lock(group_mutex_);
  // One attempt only: after a failure, later calls return 0 without trying or logging again. write
  // takes mutex_ while group_mutex_ is held, so write must never call group.
  if (!group_tried_) {
    group_tried_ = true;
    auto made = os::ChildGroup::make();
    if (made) group_ = std::make_unique<os::ChildGroup>(*std::move(made));
    else write("The commands cannot be tied to the build (" + made.error() + "): a killed build may leave them running\n");
  }
  return group_ ? group_->id() : 0;
}

void Log::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // The rest of the text is dropped without a report, so a full disk does not fail the command.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::expected<void, std::string> Log::run(const std::vector<std::string>& command, const std::filesystem::path& dir) {
  write("$ " + join(command, " ") + "\n");
  if (command.empty()) return std::unexpected("cannot run an empty command");
  os::Command c(command.front());
  c.args(std::vector<std::string>(command.begin() + 1, command.end())).current_dir(dir).process_group(group());
  auto result = host_env::use_host_env(c).output();
  if (!result) return std::unexpected("cannot run " + command.front() + ": " + result.error());
  // Standard output comes first, then standard error, whatever order the command wrote them in.
  auto output = lossy_utf8(result->out + result->err);
  write(output);
  if (result->status.success()) return {};
  return std::unexpected(failure_summary(output));
}

std::string failure_summary(std::string_view output) {
  auto all = lines(output);
  std::vector<std::string> picked;
  for (auto line : all) {
    if (line.find("error") != std::string_view::npos) picked.emplace_back(line);
    if (picked.size() == 5) break;
  }
  // Without an "error" line the last five lines stand in, last one first.
  if (picked.empty())
    for (auto it = all.rbegin(); it != all.rend() && picked.size() < 5; ++it) picked.emplace_back(*it);
  return join(picked, "\n");
}

}  // namespace tolva::builder
