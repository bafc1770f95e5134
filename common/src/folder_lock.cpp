#include "common/folder_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::common {
namespace {

namespace fs = std::filesystem;

std::string failed(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

// The user's own folder for the stand-in locks: the session's runtime folder,
// else one in /tmp that must be a folder of this user's (not a link someone
// else left there). Where neither can be had, the /tmp one, which then fails.
fs::path stand_in_folder() {
  const fs::path in_tmp = fs::path("/tmp") / ("tolva-" + std::to_string(::getuid()));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  for (const fs::path& base : {runtime && runtime[0] == '/' ? fs::path(runtime) / "tolva" : in_tmp, in_tmp}) {
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) continue;
    struct stat st {};
    if (::lstat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return base;
  }
  return in_tmp;
}

bool same_file(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::expected<HeldLock, LockRefusal> lock_open(int fd, const fs::path& file, bool exclusive) {
  int locked;
  do locked = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0) return HeldLock(fd);
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return std::unexpected(LockRefusal{true, {}});
  return std::unexpected(LockRefusal{false, failed(file, error), error});
}

int open_lock(const fs::path& file, bool create) {
  // Close-on-exec: a program started meanwhile must not keep it.
  int fd;
  do fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The lock on `file`, through the handed open file when it is that file.
std::expected<HeldLock, LockRefusal> lock_with(const fs::path& file, int inherited, bool& adopted) {
  const int fd = open_lock(file, true);
  if (fd < 0) return std::unexpected(LockRefusal{false, failed(file, errno), errno});
  if (inherited >= 0 && same_file(fd, inherited)) {
    // The launcher's copy stays open, so this only confirms the lock is ours.
    const int own = ::fcntl(inherited, F_DUPFD_CLOEXEC, 3);
    if (own >= 0) {
      ::close(fd);
      adopted = true;
      return lock_open(own, file, true);
    }
  }
  return lock_open(fd, file, true);
}

}  // namespace

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

HeldLock::~HeldLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<HeldLock, LockRefusal> lock_file(const fs::path& file, bool exclusive, bool create) {
  const int fd = open_lock(file, create);
  if (fd < 0) {
    if (errno == ENOENT && !create) return std::unexpected(LockRefusal{false, "missing", ENOENT});
    return std::unexpected(LockRefusal{false, failed(file, errno), errno});
  }
  return lock_open(fd, file, exclusive);
}

fs::path stand_in_lock_file(const fs::path& folder) {
  std::error_code ec;
  fs::path resolved = fs::canonical(folder, ec);
  if (ec) resolved = fs::absolute(folder, ec).lexically_normal();
  // FNV-1a: a name per folder; two folders sharing one only refuse a game needlessly.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : resolved.native()) hash = (hash ^ c) * 1099511628211ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "saves-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
  return stand_in_folder() / (name + ".lock");
}

std::expected<SavesLock, LockRefusal> take_saves_lock(const fs::path& folder, int inherited) {
  bool adopted = false;
  auto own = lock_with(folder / kSavesLockName, inherited, adopted);
  if (own) return SavesLock{*std::move(own), std::nullopt, adopted};
  if (own.error().busy) return std::unexpected(own.error());
  const fs::path stand_in = stand_in_lock_file(folder);
  auto other = lock_with(stand_in, inherited, adopted);
  if (other)
    return SavesLock{*std::move(other), own.error().text + "; locked " + stand_in.string() + " instead", adopted};
  if (other.error().busy) return std::unexpected(other.error());
  return std::unexpected(LockRefusal{false, own.error().text + "; " + other.error().text});
}

}  // namespace tolva::common
