#include "builder/guard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "builder/build.h"
#include "builder/text.h"

namespace tolva::builder {

namespace fs = std::filesystem;

std::expected<RuntimeGuard, RuntimeGuard::Refusal> RuntimeGuard::take(const fs::path& runtime, bool shared) {
  const fs::path file = lock_file(runtime);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // Close-on-exec: a compiler or game started meanwhile must not keep it.
  int fd;
  do fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(Refusal{false, false, lossy_utf8(file.string()) + ": " + std::strerror(errno)});
  int locked;
  do locked = ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    // Games alone let a share be taken: the answer can tell them from a build.
    const bool game = error == EWOULDBLOCK && !shared && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::unexpected(Refusal{true, game, {}});
    return std::unexpected(Refusal{false, false, lossy_utf8(file.string()) + ": " + std::strerror(error)});
  }
  return RuntimeGuard(fd);
}

RuntimeGuard& RuntimeGuard::operator=(RuntimeGuard&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

RuntimeGuard::~RuntimeGuard() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tolva::builder
