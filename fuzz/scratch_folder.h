// The scratch folder of one fuzzer process, in /dev/shm where there is one,
// removed when the process exits. libFuzzer ends a run on a fault or a
// timeout with _Exit, past every destructor, so each process holds a lock on
// its folder and, on starting, removes the folders of the same target whose
// lock no process holds: those of processes that are gone.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tolva::fuzz {

namespace scratch_detail {

namespace fs = std::filesystem;

// Removes the folders under base named prefix* that no live process locks.
inline void RemoveAbandoned(const fs::path& base, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    if (!entry.path().filename().string().starts_with(prefix) || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(entry.path(), ec);
    ::close(fd);
  }
}

class Folder {
 public:
  explicit Folder(std::string_view name) {
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    const std::string prefix = "tolva-" + std::string(name) + "-fuzz-";
    RemoveAbandoned(base, prefix);
    path_ = base / (prefix + std::to_string(::getpid()));
    // Another process's sweep may remove the folder between its making and
    // its locking: then it is made again.
    for (;;) {
      fs::create_directories(path_);
      const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT) continue;
        throw fs::filesystem_error("cannot open the scratch folder", path_, std::error_code(errno, std::generic_category()));
      }
      struct stat held{}, named{};
      if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        lock_ = fd;
        return;
      }
      ::close(fd);
    }
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    ::close(lock_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int lock_ = -1;
};

}  // namespace scratch_detail

// The folder of this process for the target called name (e.g. "zip-names").
inline const std::filesystem::path& ScratchFolder(std::string_view name) {
  static const scratch_detail::Folder folder(name);
  return folder.path();
}

}  // namespace tolva::fuzz
