#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace tolva::common {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// A unique name per write keeps two writers of one file (the launcher and the
// game both write the settings) from truncating each other's temporary file.
int open_temporary(const fs::path& path, mode_t mode, fs::path& temporary) {
  constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".tmp.";
    for (int i = 0; i < 8; ++i) suffix.push_back(kChars[random() % kChars.size()]);
    temporary = path;
    temporary += suffix;
    // O_EXCL also refuses a link planted at the name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::unexpected<WriteError> failed(WriteError::Step step, const fs::path& path, std::error_code error) {
  return std::unexpected(WriteError{step, path, error});
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, WriteError> write_atomically(const fs::path& path, std::string_view bytes,
                                                 const WriteOptions& options) {
  return write_atomically(path, [bytes](int fd) { return write_all(fd, bytes); }, options);
}

std::expected<fs::path, std::error_code> link_target(const fs::path& path) {
  fs::path at = path;
  // As many hops as the kernel follows before it calls the chain a loop.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::error_code ec;
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return std::unexpected(ec);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

std::expected<void, WriteError> write_atomically(const fs::path& link, const FillFile& fill,
                                                 const WriteOptions& options) {
  using Step = WriteError::Step;
  fs::path path = link;
  if (options.through_link) {
    auto target = link_target(link);
    if (!target) return failed(Step::replace, link, target.error());
    path = std::move(*target);
  }
  const fs::path parent = path.parent_path();
  if (options.make_folders && !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return failed(Step::folder, parent, ec);
  }

  fs::path temporary;
  const int fd = open_temporary(path, options.mode.value_or(0666), temporary);
  if (fd < 0) return failed(Step::create, temporary, last_error());
  std::error_code error;
  Step step = Step::write;
  if (options.mode) {
    // The umask narrowed the mode at creation; the caller asked for exactly this one.
    if (::fchmod(fd, *options.mode) != 0) error = last_error();
  } else if (struct stat old {}; options.keep_mode && ::stat(path.c_str(), &old) == 0) {
    // The new file keeps the permissions the player gave the old one.
    if (::fchmod(fd, old.st_mode & 07777) != 0) error = last_error();
  }
  if (!error) error = fill(fd);
  if (!error && options.durable && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = last_error();
    step = Step::replace;
  }
  if (error) {
    ::unlink(temporary.c_str());
    return failed(step, step == Step::replace ? path : temporary, error);
  }

  if (options.durable) {
    // The new file is in place already; a failure to make the rename durable is not worth reporting.
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return {};
}

std::expected<std::string, std::error_code> read_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::string out;
  char buffer[65536];
  for (;;) {
    auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto err = last_error();
      ::close(fd);
      return std::unexpected(err);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace tolva::common
