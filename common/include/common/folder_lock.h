// Locks that say a folder is in use across processes: the game program holds
// its saves folder's for as long as it runs, and whatever changes the saves
// takes it for the change. They are `flock` locks, so the kernel drops them
// when the last process holding them ends, however it ends, and every
// spelling of a folder (a symbolic link, a bind mount) is the one folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::common {

// The saves folder's lock file: ours, never one of the player's saves.
inline constexpr std::string_view kSavesLockName = ".tolva-game.lock";
// The launcher hands the game the saves lock it took, so that no other game
// can start between its check and the game's own: this names the open file.
inline constexpr const char* kSavesLockFdVariable = "TOLVA_SAVES_LOCK_FD";

// One held lock; released when the last copy of its open file is closed.
class HeldLock {
 public:
  HeldLock() = default;
  explicit HeldLock(int fd) : fd_(fd) {}
  HeldLock(HeldLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HeldLock& operator=(HeldLock&& other) noexcept;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock();

  bool held() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct LockRefusal {
  bool busy = false;  // someone else holds it; else `text` says what failed
  std::string text;
  int error = 0;  // the system's error number of a failure
};

// `flock` on `file`, never waiting. Without `create` a missing file is a
// refusal with `busy` false and the text "missing".
std::expected<HeldLock, LockRefusal> lock_file(const std::filesystem::path& file, bool exclusive, bool create);

struct SavesLock {
  HeldLock lock;
  // Set when the folder could not hold the lock and a stand-in in the user's
  // runtime folder did: says why, for the log.
  std::optional<std::string> stand_in;
  bool adopted = false;  // the handed open file was this lock's
};

// The saves folder's exclusive lock. `inherited` is an open file of the lock
// that the caller was handed (-1: none): when it is the folder's lock file it
// is used, so a lock the launcher took passes to the game without a gap.
// Where the folder cannot hold a lock file (read only, a file system without
// locks), a lock named after the folder's resolved path in the user's runtime
// folder stands in, so two games are still refused; only when that fails too
// is the answer a refusal that is not `busy`.
std::expected<SavesLock, LockRefusal> take_saves_lock(const std::filesystem::path& folder, int inherited = -1);

// The stand-in lock file of a folder (resolved first).
std::filesystem::path stand_in_lock_file(const std::filesystem::path& folder);

}  // namespace tolva::common
