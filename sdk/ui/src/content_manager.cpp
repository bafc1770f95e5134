#include "rex/system/xam/content_manager.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rex/filesystem/stfs_container_device.h"
#include "rex/logging.h"
#include "rex/system/kernel_state.h"

namespace rex::system::xam {
namespace {

namespace fs = std::filesystem;

// One plain name: no separator, no "." or "..", nothing the host would read
// as a path of its own.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool CopyOut(filesystem::Entry* entry, const fs::path& to) {
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (entry->size() == 0) return static_cast<bool>(out);
  filesystem::File* file = nullptr;
  if (entry->Open(filesystem::FileAccess::kFileReadData, &file) != 0 || !file) return false;
  std::vector<char> buffer(1 << 20);
  std::uint64_t offset = 0;
  bool ok = true;
  while (ok && offset < entry->size()) {
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry->size() - offset));
    ok = file->ReadSync(buffer.data(), want, offset, &got) == 0 && got == want;
    if (ok) ok = static_cast<bool>(out.write(buffer.data(), static_cast<std::streamsize>(got)));
    offset += got;
  }
  file->Release();
  out.close();
  return ok && out;
}

// Folders nest at most this deep; a deeper tree is no package of a game.
constexpr int kMaxDepth = 32;

bool Extract(filesystem::Entry* folder, const fs::path& to, int depth, std::string& why) {
  if (!folder || depth > kMaxDepth) {
    why = "its folders nest too deep";
    return false;
  }
  std::error_code ec;
  for (filesystem::Entry* entry : folder->children()) {
    if (!PlainName(entry->name())) {
      why = fmt::format("the stored name {:?} is not allowed", entry->name());
      return false;
    }
    const fs::path path = to / entry->name();
    // Two entries of one name would write over each other.
    if (fs::exists(fs::symlink_status(path, ec))) {
      why = fmt::format("{} is stored twice", entry->name());
      return false;
    }
    if (entry->is_directory()) {
      if (!fs::create_directory(path, ec) || !Extract(entry, path, depth + 1, why)) {
        if (why.empty()) why = fmt::format("{}: {}", path.string(), ec.message());
        return false;
      }
    } else if (!CopyOut(entry, path)) {
      why = fmt::format("{} cannot be extracted", entry->name());
      return false;
    }
  }
  return true;
}

// What an install of `name` killed mid-way left: its work folder goes, and an
// earlier install it had set aside comes back when nothing took its place.
// Only a process that has ended leaves them; a running install keeps its own.
void RecoverInstall(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  std::vector<std::pair<fs::path, bool>> left;  // and whether it is an earlier install set aside
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    for (const std::string_view kind : {".installing-", ".old-"}) {
      const std::string prefix = "." + name + std::string(kind);
      if (!entry.starts_with(prefix)) continue;
      const std::string_view digits = std::string_view(entry).substr(prefix.size());
      pid_t pid = 0;
      const auto [end_of, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      if (error != std::errc() || end_of != digits.data() + digits.size() || pid <= 0) continue;
      if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
      left.emplace_back(it->path(), kind == ".old-");
    }
  }
  const fs::path target = folder / name;
  for (const auto& [path, set_aside] : left) {
    std::error_code ignored;
    if (set_aside && !fs::exists(fs::symlink_status(target, ignored)))
      fs::rename(path, target, ignored);
    else
      fs::remove_all(path, ignored);
  }
}

}  // namespace

ContentManager::ContentManager(KernelState* kernel_state, std::filesystem::path user_data_root)
    : kernel_state_(kernel_state), user_data_root_(std::move(user_data_root)) {}

fs::path ContentManager::ContentFolder(std::uint32_t content_type) const {
  const std::uint32_t title = kernel_state_ ? kernel_state_->title_id() : 0;
  return user_data_root_ / "0000000000000000" / fmt::format("{:08X}", title) / fmt::format("{:08X}", content_type);
}

X_RESULT ContentManager::InstallContent(const fs::path& package) {
  if (user_data_root_.empty() || !kernel_state_ || kernel_state_->title_id() == 0) return X_ERROR_FUNCTION_FAILED;
  const fs::path name = package.filename();
  if (!PlainName(name.string())) return X_ERROR_FILE_NOT_FOUND;
  filesystem::StfsContainerDevice device("", package);
  std::error_code ec;
  if (!fs::is_regular_file(package, ec)) return X_ERROR_FILE_NOT_FOUND;
  if (!device.Initialize()) return X_ERROR_INVALID_DATA;

  const fs::path folder = ContentFolder(device.metadata().content_type);
  const fs::path target = folder / name;
  const fs::path work = folder / fmt::format(".{}.installing-{}", name.string(), ::getpid());
  fs::create_directories(folder, ec);
  RecoverInstall(folder, name.string());
  fs::remove_all(work, ec);
  if (!fs::create_directory(work, ec)) return X_ERROR_FUNCTION_FAILED;

  auto fail = [&](X_RESULT result, const std::string& why) {
    log::core()->error("Installing {}: {}", package.string(), why);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return result;
  };
  std::string why;
  if (!Extract(device.ResolvePath(""), work, 0, why)) return fail(X_ERROR_INVALID_DATA, why);
  // Into place only once whole; an earlier install of that name goes then.
  const fs::path old = folder / fmt::format(".{}.old-{}", name.string(), ::getpid());
  const bool had = fs::exists(fs::symlink_status(target, ec));
  if (had) {
    fs::rename(target, old, ec);
    if (ec) return fail(X_ERROR_FUNCTION_FAILED, ec.message());
  }
  fs::rename(work, target, ec);
  if (ec) {
    std::error_code ignored;
    if (had) fs::rename(old, target, ignored);
    return fail(X_ERROR_FUNCTION_FAILED, ec.message());
  }
  if (had) fs::remove_all(old, ec);
  return 0;
}

}  // namespace rex::system::xam
