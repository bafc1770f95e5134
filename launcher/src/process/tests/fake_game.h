// Fake game programs for the tests: shell scripts standing in for "tolva".
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolva::testing {

// Written through a temporary file closed before the rename, so no writer
// holds the program open when it starts ("text file busy"), and a running
// script is never rewritten under itself.
inline void write_program(const std::filesystem::path& path, std::string_view body, mode_t mode = 0755) {
  std::filesystem::create_directories(path.parent_path());
  const std::string text = "#!/bin/sh\n" + std::string(body) + "\n";
  const auto temp = path.string() + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0)
    throw std::runtime_error("cannot write " + temp);
  std::filesystem::permissions(temp, static_cast<std::filesystem::perms>(mode));
  std::filesystem::rename(temp, path);
}

// Sets or removes a variable of the test process for one scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tolva::testing
