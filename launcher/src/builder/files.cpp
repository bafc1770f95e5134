#include "builder/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/files.h"

namespace tolva::builder {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  auto failed = common::write_all(fd, bytes);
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
  if (::lstat(p.c_str(), &st) != 0) return false;
  return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool trusted_below(const std::filesystem::path& base, const std::filesystem::path& relative) {
  std::filesystem::path at = base;
  for (const auto& part : relative) {
    at /= part;
    if (!trusted(at)) return false;
  }
  return true;
}

}  // namespace tolva::builder
