/*
 * Installs a folder by filling a work folder beside the target and then renaming. begin() first
 * clears up after ended processes, then creates the work folder and records the target's name; the
 * caller fills contents() and calls commit(). The process id in the work folder's name tells
 * recovery whether its owner still runs, and the recorded name tells it where a set-aside folder
 * belongs. The done_ flag decides whether the destructor still has a work folder to remove.
 */
#include "common/install_area.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>

#include "common/files.h"

namespace tolva::common {
namespace {

namespace fs = std::filesystem;

// Looks at the entry itself, so a dangling link counts as present. An entry that cannot be
// examined counts as absent.
bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// "<digits>" or "<digits>-<digits>": the pid of the install's process.
std::optional<pid_t> pid_in(std::string_view text, bool counted) {
  pid_t pid = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, pid);
  if (error != std::errc() || pid <= 0) return std::nullopt;
  // With `counted`, "4242-3" gives 4242; "4242-" and "4242-3x" give none, as the whole text must
  // match.
  if (at == end) return pid;
  if (!counted || *at != '-') return std::nullopt;
  unsigned n = 0;
  const auto [rest, bad] = std::from_chars(at + 1, end, n);
  if (bad != std::errc() || rest != end || at + 1 == end) return std::nullopt;
  return pid;
}

// An earlier kind of work folder: ".<name>.installing-<pid>" or ".<name>.old-<pid>",
// with the name it was for and whether it holds the earlier install.
struct OlderWork {
  std::string name;
  pid_t pid;
  bool set_aside;
};
std::optional<OlderWork> older_work(std::string_view entry) {
  if (!entry.starts_with('.')) return std::nullopt;
  for (const std::string_view kind : {".installing-", ".old-"}) {
    const auto at = entry.rfind(kind);
    // Below 2 there is no room for a name after the leading dot. ".maps.old-77" matches at 5,
    // giving the name "maps" and pid 77.
    if (at == std::string_view::npos || at < 2) continue;
    const auto pid = pid_in(entry.substr(at + kind.size()), false);
    if (!pid) continue;
    return OlderWork{std::string(entry.substr(1, at - 1)), *pid, kind == ".old-"};
  }
  return std::nullopt;
}

// A recorded name is joined to the folder during recovery, so it must be a single entry name: a
// slash or ".." would lead elsewhere.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Puts the earlier folder back when nothing took its place.
void put_back(const fs::path& set_aside, const fs::path& target) {
  std::error_code ec;
  if (exists_here(set_aside) && !exists_here(target)) fs::rename(set_aside, target, ec);
}

}  // namespace

// Signal 0 delivers nothing and only tests for the process. A refusal for lack of permission
// (EPERM) means it exists, so only ESRCH counts as ended.
bool process_ended(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

bool is_install_work(std::string_view name) {
  if (name.starts_with(kInstallAreaPrefix)) return true;
  return older_work(name).has_value();
}

std::string InstallStep::text() const { return "cannot " + step + " " + path.string() + ": " + error.message(); }

void recover_installs(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const std::string entry = path.filename().string();
    std::error_code ignored;
    if (entry.starts_with(kInstallAreaPrefix)) {
      const auto pid = pid_in(std::string_view(entry).substr(kInstallAreaPrefix.size()), true);
      // A work folder whose name holds no readable pid is treated as left over. This process's own
      // pid is running, so its other installs are kept.
      if (pid && !process_ended(*pid)) continue;
      // Must come before the removal, which would otherwise delete the earlier folder along with
      // the work folder.
      if (auto name = read_file(path / "name"); name && plain_name(*name)) put_back(path / "old", folder / *name);
      fs::remove_all(path, ignored);
    } else if (const auto older = older_work(entry); older && process_ended(older->pid)) {
      if (older->set_aside) put_back(path, folder / older->name);
      // After a successful put_back nothing is left at this path; if the target was already there,
      // the set-aside folder is surplus and goes.
      if (exists_here(path)) fs::remove_all(path, ignored);
    }
  }
}

std::expected<InstallArea, InstallStep> InstallArea::begin(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(InstallStep{"create", folder, ec});
  recover_installs(folder);
  // Tells apart several installs of one process: ".tolva-install-4242-0", then
  // ".tolva-install-4242-1".
  static std::atomic<unsigned> count{0};
  const fs::path root =
      folder / (std::string(kInstallAreaPrefix) + std::to_string(::getpid()) + "-" + std::to_string(count++));
  // An ended process may have had the same pid; recovery kept its folder because that pid is now
  // ours and running.
  fs::remove_all(root, ec);
  if (!fs::create_directory(root, ec)) return std::unexpected(InstallStep{"create", root, ec});
  // From here on, each early return lets the destructor remove the work folder.
  InstallArea area(folder, name, root);
  // Recorded before anything is set aside: recovery must know whose folder "old" is.
  if (auto written = write_atomically(root / "name", name); !written)
    return std::unexpected(InstallStep{"create", written.error().path, written.error().error});
  if (!fs::create_directory(area.contents(), ec)) return std::unexpected(InstallStep{"create", area.contents(), ec});
  return area;
}

InstallArea::InstallArea(InstallArea&& other) noexcept
    : folder_(std::move(other.folder_)), name_(std::move(other.name_)), root_(std::move(other.root_)),
      done_(other.done_) {
  // Leaves the work folder to the new object; otherwise the moved-from one would delete it when
  // destroyed.
  other.done_ = true;
}

InstallArea::~InstallArea() {
  if (done_) return;
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::expected<void, InstallStep> InstallArea::commit() {
  const fs::path target = this->target(), old = root_ / "old";
  std::error_code ec;
  const bool had = exists_here(target);
  if (had) {
    // A kill between this rename and the next leaves no target, but "old" and "name" are in the
    // work folder, so the next recovery puts the earlier folder back.
    fs::rename(target, old, ec);
    if (ec) return std::unexpected(InstallStep{"set aside", target, ec});
  }
  fs::rename(contents(), target, ec);
  if (ec) {
    if (had) put_back(old, target);
    return std::unexpected(InstallStep{"put in place", target, ec});
  }
  // The new folder is in place, so failing to remove the work folder is no error; a later recovery
  // can take what remains once this process has ended.
  done_ = true;
  fs::remove_all(root_, ec);
  return {};
}

}  // namespace tolva::common
