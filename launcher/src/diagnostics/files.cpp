/*
 * Reads a file into memory, whole or as its first and last bytes, and returns errno as an error
 * code when a call fails. Both readers share one loop that appends until a byte count or the end
 * of the file is reached. A guard closes the descriptor on every return, after the error was
 * taken.
 */
#include "diagnostics/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::diagnostics {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Appends up to `n` bytes (all that is left when n is -1).
std::expected<void, std::error_code> read_into(int fd, std::string& out, std::uint64_t n) {
  char buffer[65536];
  while (n > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof buffer));
    ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      // A signal came before any byte was read, so the same read is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
    n -= static_cast<std::uint64_t>(got);
  }
  return {};
}

}  // namespace

std::expected<std::string, std::error_code> read_all(const std::filesystem::path& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return std::unexpected(last_error());
  std::string text;
  if (auto r = read_into(f.fd, text, UINT64_MAX); !r) return std::unexpected(r.error());
  return text;
}

std::expected<HeadAndTail, std::error_code> read_head_and_tail(const std::filesystem::path& path,
                                                               std::uint64_t head_bytes, std::uint64_t limit) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return std::unexpected(last_error());
  HeadAndTail out;
  out.size = static_cast<std::uint64_t>(st.st_size);
  // A file of exactly `limit` bytes still goes whole into `head`, and `tail` stays empty.
  if (out.size <= limit) {
    if (auto r = read_into(f.fd, out.head, UINT64_MAX); !r) return std::unexpected(r.error());
    return out;
  }
  if (auto r = read_into(f.fd, out.head, head_bytes); !r) return std::unexpected(r.error());
  // With size 100, limit 30 and head_bytes 10 the tail starts at byte 80; head_bytes must not
  // exceed limit, or the unsigned subtraction wraps.
  const auto from = static_cast<off_t>(out.size - (limit - head_bytes));
  if (::lseek(f.fd, from, SEEK_SET) < 0) return std::unexpected(last_error());
  if (auto r = read_into(f.fd, out.tail, UINT64_MAX); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace tolva::diagnostics
