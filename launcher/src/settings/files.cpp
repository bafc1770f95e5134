#include "settings/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "settings/text.h"

namespace tolva::settings {
namespace {

namespace fs = std::filesystem;

std::string failure(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Closes the descriptor and removes the temporary file unless released.
class TempFile {
 public:
  TempFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }
  void release() { path_.clear(); }

 private:
  int fd_;
  fs::path path_;
};

// Opens a new, uniquely named file beside `path`. A unique name per write
// keeps two writers of the same file (the launcher and the game's settings
// menu) from truncating each other's temporary file.
std::expected<int, int> open_temp(const fs::path& path, fs::path& temp) {
  constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".tmp.";
    for (int i = 0; i < 8; ++i) suffix.push_back(kChars[random() % kChars.size()]);
    temp = path;
    temp += suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<std::string, std::string> read_optional(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return std::unexpected(failure("cannot read", path, errno));
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(failure("cannot read", path, error));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!is_utf8(text)) return std::unexpected("cannot read " + path.string() + ": the file is not UTF-8 text");
  return text;
}

std::expected<void, std::string> write_atomically(const fs::path& path, std::string_view bytes) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected("cannot create the folder " + parent.string() + ": " + ec.message());
  }

  fs::path temp_path;
  const auto fd = open_temp(path, temp_path);
  if (!fd) return std::unexpected(failure("cannot write", temp_path, fd.error()));
  TempFile temp(*fd, temp_path);
  // The new file keeps the permissions the player gave the old one.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(temp.fd(), old.st_mode & 07777) != 0)
    return std::unexpected(failure("cannot write", temp.path(), errno));

  if (!write_all(temp.fd(), bytes) || ::fsync(temp.fd()) != 0)
    return std::unexpected(failure("cannot write", temp.path(), errno));
  if (temp.close() != 0) return std::unexpected(failure("cannot write", temp.path(), errno));
  if (::rename(temp.path().c_str(), path.c_str()) != 0)
    return std::unexpected(failure("cannot replace", path, errno));
  temp.release();

  // Make the rename itself durable; the new file is already in place, so a
  // failure here is not worth reporting.
  const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace tolva::settings
