// Taking the content package out of a .zip the player picked.
#include "dlc/zip_package.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace tolva::dlc {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kPackageMagics = {"CON ", "LIVE", "PIRS"};

using Archive = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::string archive_text(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// Reads up to `n` bytes of the current entry; fewer only at its end.
std::expected<std::string, std::string> read_some(struct archive* a, std::size_t n) {
  std::string bytes(n, '\0');
  std::size_t have = 0;
  while (have < n) {
    auto got = archive_read_data(a, bytes.data() + have, n - have);
    if (got < 0) return std::unexpected(archive_text(a));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    auto n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The zip reader gives entry names in the thread's locale: a UTF-8 one for
// this thread while it reads, so a name reads the same whatever the player's
// locale is.
class Utf8Names {
 public:
  Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)), old_(utf8_ ? uselocale(utf8_) : nullptr) {}
  ~Utf8Names() {
    if (!utf8_) return;
    uselocale(old_);
    freelocale(utf8_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t old_;
};

}  // namespace

std::expected<fs::path, std::string> extract_package_from_zip(const fs::path& zip, const fs::path& work) {
  {
    std::ifstream probe(zip, std::ios::binary);
    if (!probe) return std::unexpected("cannot open " + zip.string() + ": " + std::strerror(errno));
  }
  Utf8Names names;
  Archive a(archive_read_new(), &archive_read_free);
  archive_read_support_format_zip(a.get());
  // Names without the zip's UTF-8 flag are in the old DOS code page.
  archive_read_set_format_option(a.get(), "zip", "hdrcharset", "CP437");
  // Why a package the player sees in the .zip was not taken, when none is.
  std::string unreadable;
  if (archive_read_open_filename(a.get(), zip.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected("the .zip cannot be read: " + archive_text(a.get()));
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::unexpected("the .zip cannot be read: " + archive_text(a.get()));
    const char* stored = archive_entry_pathname(entry);
    const std::string name = stored ? stored : "";
    if (name.ends_with('/') || archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (archive_entry_is_encrypted(entry)) {
      if (unreadable.empty()) unreadable = "the .zip cannot be read: " + name + " is encrypted with a password";
      continue;
    }
    auto head = read_some(a.get(), 4);
    if (!head) {
      if (unreadable.empty()) unreadable = "the .zip cannot be read: " + name + ": " + head.error();
      continue;
    }
    if (head->size() < 4 || std::ranges::find(kPackageMagics, *head) == kPackageMagics.end()) continue;

    // Only the stored name's last component is used, so nothing lands
    // outside the work folder.
    const fs::path leaf = fs::path(name).filename();
    if (leaf.empty() || leaf == "." || leaf == "..")
      return std::unexpected(std::string("a package in the .zip has no name"));
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) return std::unexpected("cannot create " + work.string() + ": " + ec.message());
    const fs::path target = work / leaf;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected("cannot write " + target.string() + ": " + std::strerror(errno));
    auto fail = [&](std::string why) {
      ::close(fd);
      return std::unexpected("cannot extract the package from the .zip: " + why);
    };
    if (!write_all(fd, head->data(), head->size())) return fail(std::strerror(errno));
    std::string buffer(1 << 20, '\0');
    for (;;) {
      auto got = archive_read_data(a.get(), buffer.data(), buffer.size());
      if (got < 0) return fail(archive_text(a.get()));
      if (got == 0) break;
      if (!write_all(fd, buffer.data(), static_cast<std::size_t>(got))) return fail(std::strerror(errno));
    }
    if (::close(fd) != 0) return std::unexpected("cannot extract the package from the .zip: " + std::string(std::strerror(errno)));
    return target;
  }
  if (!unreadable.empty()) return std::unexpected(unreadable);
  return std::unexpected(std::string("the .zip has no Xbox 360 content package"));
}

}  // namespace tolva::dlc
