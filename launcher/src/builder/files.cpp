/*
 * Writes small files and clears away large folders without holding up the build. remove_later
 * renames a folder to a hidden sibling and queues it for the one background thread, which deletes
 * it and any leftovers with the same prefix. The queue, the pending count and the thread's start
 * are guarded by one mutex, which is released while files are being deleted.
 */
#include "builder/files.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "common/files.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;

// Call it straight after the failed call, before another one can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

// What remove_later names a folder it takes away: ".<name>.removed-XXXXXX".
std::string removed_prefix(const fs::path& folder) { return "." + folder.filename().string() + ".removed-"; }

// One thread that removes the folders handed to it, in turn. At exit it stops
// after the entry at hand; what is left goes with the next folder of that name.
class Sweeper {
 public:
  struct Job {
    fs::path folder;  // empty when only leftovers are looked for
    fs::path parent;
    std::string prefix;
  };

  ~Sweeper() {
    {
      // Set under the mutex so that the thread cannot miss the wake-up between testing stop_ and
      // going to sleep.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void add(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
          // No thread to be had: the build waits for the removal instead.
        }
      }
      if (thread_.joinable()) {
        queue_.push_back(std::move(job));
        // Counts the job being swept as well as those queued. An empty queue alone would let
        // finish() return during a removal.
        ++pending_;
        wake_.notify_all();
        return;
      }
    }
    sweep(job);
  }

  void finish() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      sweep(job);
      lock.lock();
      --pending_;
      done_.notify_all();
    }
  }

  void sweep(const Job& job) {
    if (!job.folder.empty()) remove_tree(job.folder);
    std::error_code ec;
    // Collected first, so that the folder is not changed while it is being iterated. This may also
    // take a folder whose own job is still queued; that job then finds nothing to remove.
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(job.parent, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().native().starts_with(job.prefix)) leftovers.push_back(it->path());
    for (const auto& p : leftovers) remove_tree(p);
  }

  // Never follows a symbolic link; every error is ignored.
  void remove_tree(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(p, ec)))
      for (fs::directory_iterator it(p, ec), end; !ec && it != end && !stop_; it.increment(ec)) remove_tree(it->path());
    if (!stop_) fs::remove(p, ec);
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> queue_;
  std::size_t pending_ = 0;
  // Atomic because remove_tree reads it without the mutex, between entries of a large folder.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

Sweeper& sweeper() {
  static Sweeper s;
  return s;
}

}  // namespace

void remove_later(const fs::path& folder) {
  const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  const std::string prefix = removed_prefix(folder);
  // For work/obj the template is work/.obj.removed-XXXXXX; mkdtemp replaces the six X in place and
  // creates the folder.
  std::string hidden = (parent / (prefix + "XXXXXX")).native();
  std::error_code ec;
  // A directory renames onto an empty one: the hidden name is made unique first.
  if (::mkdtemp(hidden.data())) {
    fs::rename(folder, hidden, ec);
    if (ec) {
      fs::remove(hidden, ec);
      hidden.clear();
    }
  } else {
    hidden.clear();
  }
  // Also reached when the folder does not exist, where remove_all does nothing. The job added
  // below then has an empty folder and only looks for leftovers.
  if (hidden.empty()) fs::remove_all(folder, ec);
  sweeper().add({hidden, parent, prefix});
}

void finish_removals() { sweeper().finish(); }

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  auto failed = common::write_all(fd, bytes);
  // Cuts off the rest of a longer old file: 10 bytes written over 64 leave 10.
  if (!failed && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) failed = last_error();
  // The descriptor is closed in either case, but an earlier error takes precedence over one from
  // close.
  if (::close(fd) != 0 && !failed) return std::unexpected(last_error());
  if (failed) return std::unexpected(failed);
  return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  auto written = common::write_atomically(path, bytes, {.mode = 0644});
  if (!written) return std::unexpected(written.error().error);
  return {};
}

bool trusted(const std::filesystem::path& p) {
  struct stat st;
  // lstat judges a symbolic link itself, not its target. On Linux links carry mode 0777, so they
  // are refused.
  if (::lstat(p.c_str(), &st) != 0) return false;
  return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// `base` itself is not checked: with /a and b/c it looks at /a/b and then /a/b/c. An empty
// `relative` gives true.
bool trusted_below(const std::filesystem::path& base, const std::filesystem::path& relative) {
  std::filesystem::path at = base;
  for (const auto& part : relative) {
    at /= part;
    if (!trusted(at)) return false;
  }
  return true;
}

}  // namespace tolva::builder
