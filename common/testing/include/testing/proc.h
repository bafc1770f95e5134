// Reading another process's /proc files in tests. The process may end under
// the read, which then fails with ESRCH: a file stream throws from inside its
// buffer there, so these read with read(2) and give "" for a process gone.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tolva::testing {

inline std::string ReadProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace tolva::testing
