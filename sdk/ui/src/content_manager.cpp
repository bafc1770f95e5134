#include "rex/system/xam/content_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/files.h"
#include "common/install_area.h"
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

// The entry's bytes into a new file; why not, when it fails.
std::string CopyOut(filesystem::Entry* entry, const fs::path& to) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fmt::format("{}: {}", to.string(), std::strerror(errno));
  std::string why;
  filesystem::File* file = nullptr;
  if (entry->size() > 0 && (entry->Open(filesystem::FileAccess::kFileReadData, &file) != 0 || !file))
    why = fmt::format("{} cannot be read from the package", entry->name());
  std::vector<char> buffer(entry->size() > 0 ? 1 << 20 : 0);
  for (std::uint64_t offset = 0; why.empty() && offset < entry->size();) {
    std::size_t got = 0;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), entry->size() - offset));
    if (file->ReadSync(buffer.data(), want, offset, &got) != 0 || got != want) {
      why = fmt::format("{} is cut short in the package", entry->name());
      break;
    }
    if (auto failed = tolva::common::write_all(fd, std::string_view(buffer.data(), got)))
      why = fmt::format("{}: {}", to.string(), failed.message());
    offset += got;
  }
  if (file) file->Release();
  if (::close(fd) != 0 && why.empty()) why = fmt::format("{}: {}", to.string(), std::strerror(errno));
  return why;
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
    } else if (why = CopyOut(entry, path); !why.empty()) {
      return false;
    }
  }
  return true;
}

}  // namespace

ContentManager::ContentManager(KernelState* kernel_state, std::filesystem::path user_data_root)
    : kernel_state_(kernel_state), user_data_root_(std::move(user_data_root)) {}

fs::path ContentManager::ContentFolder(std::uint32_t content_type) const {
  const std::uint32_t title = kernel_state_ ? kernel_state_->title_id() : 0;
  return user_data_root_ / "0000000000000000" / fmt::format("{:08X}", title) / fmt::format("{:08X}", content_type);
}

X_RESULT ContentManager::InstallContent(const fs::path& package) {
  last_error_.clear();
  auto fail = [&](X_RESULT result, std::string why) {
    log::core()->error("Installing {}: {}", package.string(), why);
    last_error_ = std::move(why);
    return result;
  };
  if (user_data_root_.empty() || !kernel_state_ || kernel_state_->title_id() == 0)
    return fail(X_ERROR_FUNCTION_FAILED, "no saves folder or no title");
  const fs::path name = package.filename();
  if (!PlainName(name.string())) return fail(X_ERROR_FILE_NOT_FOUND, "the package has no plain file name");
  std::error_code ec;
  if (!fs::is_regular_file(package, ec)) return fail(X_ERROR_FILE_NOT_FOUND, "the package is not a regular file");
  filesystem::StfsContainerDevice device("", package);
  if (!device.Initialize()) return fail(X_ERROR_INVALID_DATA, "the package cannot be read");

  // The work folder's name is short whatever the package's, so a name at the
  // file system's limit installs too; a kill at any step leaves the earlier
  // install or this one (what it left is finished at the next install or by
  // the launcher).
  auto area = tolva::common::InstallArea::begin(ContentFolder(device.metadata().content_type), name.string());
  if (!area) return fail(X_ERROR_FUNCTION_FAILED, area.error().text());
  std::string why;
  if (!Extract(device.ResolvePath(""), area->contents(), 0, why)) return fail(X_ERROR_INVALID_DATA, why);
  if (auto placed = area->commit(); !placed) return fail(X_ERROR_FUNCTION_FAILED, placed.error().text());
  return 0;
}

}  // namespace rex::system::xam
