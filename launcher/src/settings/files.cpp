#include "settings/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "settings/text.h"

namespace tolva::settings {
namespace {

namespace fs = std::filesystem;

std::string failure(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// The file as the player named it, and where a link of theirs leads.
std::string named(const fs::path& path) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(path, ec);
  return ec ? path.string() : path.string() + " (a link to " + target.string() + ")";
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
  // A linked settings file (a dotfile manager's) is replaced where the link leads.
  auto written = common::write_atomically(path, bytes, {.make_folders = true, .through_link = true});
  if (written) return {};
  // Named as the player named the file, not by the temporary file beside it.
  const auto& e = written.error();
  switch (e.step) {
    case common::WriteError::Step::folder:
      return std::unexpected("cannot create the folder " + e.path.string() + " for " + named(path) + ": " +
                             e.error.message());
    case common::WriteError::Step::replace:
      return std::unexpected("cannot replace " + named(path) + ": " + std::strerror(e.error.value()));
    default:
      return std::unexpected("cannot write " + named(path) + ": " + std::strerror(e.error.value()));
  }
}

}  // namespace tolva::settings
